// SPDX-License-Identifier: MIT
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace mantelix::bench {

// Starts `args` (the program first) with its standard output on /dev/null, so its lines
// do not get between the benchmark's, and waits for it. `usage` is what it used; false
// unless it ended with status 0.
bool RunQuietly(std::vector<std::string> args, rusage& usage);

// Seconds of a time the system counts.
inline double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

} // namespace mantelix::bench
