// SPDX-License-Identifier: MIT
#include "encoding/SimdTargets.h"

#include <hwy/targets.h>

namespace mantelix::testing {

std::vector<std::string> SimdTargetNames() {
    std::vector<std::string> names;
    // While one target is forced, the others do not count as supported.
    const std::int64_t forced = hwy::SupportedTargets();
    hwy::SetSupportedTargetsForTest(0);
    const std::int64_t all = hwy::SupportedTargets();
    // Lower bits are the better targets.
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
        names.emplace_back(hwy::TargetName(target));
    if (forced != all)
        hwy::SetSupportedTargetsForTest(forced);
    return names;
}

bool UseSimdTarget(const std::string& name) {
    hwy::SetSupportedTargetsForTest(0);
    if (name.empty())
        return true;
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        if (name == hwy::TargetName(target)) {
            hwy::SetSupportedTargetsForTest(target);
            return true;
        }
    }
    return false;
}

} // namespace mantelix::testing
