#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mantelix {

// The whole command line front end; main() only forwards to it, so tests can run it.
// Returns the exit status: 0 nothing reported, 1 a file was reported, 2 a usage error.
int RunCli(const std::vector<std::string>& args, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace mantelix
