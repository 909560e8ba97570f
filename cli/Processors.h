// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix::cli {

// How many processors this process may run on: those of its affinity mask, fewer
// where a cgroup quota (cpu.max, or cpu.cfs_quota_us of the first version) allows
// less, at least 1. `cgroupRoot` and `selfCgroup` are where the system keeps them.
int UsableProcessors(const std::string& cgroupRoot = "/sys/fs/cgroup", const std::string& selfCgroup = "/proc/self/cgroup");

// The processors a cgroup quota allows, rounded up: "50000 100000" in cpu.max is 1;
// 0 when there is no quota. `cgroupRoot` and `selfCgroup` as above.
int CgroupProcessorLimit(const std::string& cgroupRoot, const std::string& selfCgroup);

} // namespace mantelix::cli
