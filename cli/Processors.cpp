// SPDX-License-Identifier: MIT
#include "cli/Processors.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>
#include <vector>

namespace mantelix::cli {

namespace {

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Processors for `quota` microseconds in every `period`, rounded up; 0 for none.
int fromQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>(std::max(1LL, (quota + period - 1) / period));
}

// The tightest of the limits on the way from `folder` up to `root`.
template <class Limit> int tightest(const std::string& root, std::string folder, Limit limit) {
    int found = 0;
    for (;;) {
        const int here = limit(root + folder);
        if (here > 0)
            found = found == 0 ? here : std::min(found, here);
        if (folder.empty() || folder == "/")
            return found;
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos || slash == 0 ? std::string() : folder.substr(0, slash);
    }
}

} // namespace

int CgroupProcessorLimit(const std::string& cgroupRoot, const std::string& selfCgroup) {
    std::string lines;
    if (!readFile(selfCgroup, lines))
        return 0;
    std::istringstream in(lines);
    std::string line;
    int found = 0;
    auto take = [&](int limit) {
        if (limit > 0)
            found = found == 0 ? limit : std::min(found, limit);
    };
    while (std::getline(in, line)) {
        // "0::/user.slice/..." (version 2) or "4:cpu,cpuacct:/docker/..." (version 1).
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            take(tightest(cgroupRoot, path, [](const std::string& folder) {
                std::string text;
                if (!readFile(folder + "/cpu.max", text))
                    return 0;
                std::istringstream max(text);
                std::string quota;
                long long period = 0;
                max >> quota >> period;
                return quota == "max" ? 0 : fromQuota(std::atoll(quota.c_str()), period);
            }));
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        bool cpu = false;
        while (std::getline(names, name, ','))
            cpu = cpu || name == "cpu";
        if (!cpu)
            continue;
        for (const std::string& mount : {cgroupRoot + "/cpu,cpuacct", cgroupRoot + "/cpu"}) {
            take(tightest(mount, path, [](const std::string& folder) {
                std::string quota, period;
                if (!readFile(folder + "/cpu.cfs_quota_us", quota) || !readFile(folder + "/cpu.cfs_period_us", period))
                    return 0;
                return fromQuota(std::atoll(quota.c_str()), std::atoll(period.c_str()));
            }));
        }
    }
    return found;
}

int UsableProcessors(const std::string& cgroupRoot, const std::string& selfCgroup) {
    int count = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0)
        count = static_cast<int>(std::thread::hardware_concurrency());
    if (const int quota = CgroupProcessorLimit(cgroupRoot, selfCgroup); quota > 0)
        count = std::min(count, quota);
    return std::max(count, 1);
}

} // namespace mantelix::cli
