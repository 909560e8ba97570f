// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace mantelix {

// Where the command line front end reads and writes, and when a run on a terminal
// starts to show its progress.
struct CliStreams {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::chrono::milliseconds progressAfter{1000};
};

// The whole command line front end; main() only forwards to it, so tests can run it.
// Returns the exit status: 0 nothing reported, 1 a file was reported, 2 a usage error.
int RunCli(const std::vector<std::string>& args, const CliStreams& streams);
int RunCli(const std::vector<std::string>& args, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace mantelix
