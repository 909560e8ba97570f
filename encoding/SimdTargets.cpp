// SPDX-License-Identifier: MIT
#include "encoding/SimdTargets.h"

#include <hwy/targets.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace mantelix {

namespace {

struct Level {
    const char* cap;     // the value of the environment variable
    const char* display; // what --version shows
    std::int64_t target;
};

// Best first; each value allows itself and everything below it.
const Level kLevels[] = {
    {"avx512-vbmi2", "AVX-512 VBMI2", HWY_AVX3_DL},
    {"avx512", "AVX-512", HWY_AVX3},
    {"avx2", "AVX2", HWY_AVX2},
    {"sse4", "SSE4", HWY_SSE4},
    {"ssse3", "SSSE3", HWY_SSSE3},
    {"scalar", "skalar (ohne Vektorbefehle)", HWY_SCALAR | HWY_EMU128},
};

struct Cap {
    std::string problem;
};

Cap ReadCap() {
    Cap cap;
    const char* value = std::getenv(kSimdVariable);
    if (value == nullptr || *value == '\0')
        return cap;
    std::string name(value);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::int64_t better = 0; // the targets above the cap
    for (const Level& level : kLevels) {
        if (name == level.cap) {
            // Never everything: the plain C++ target is always left.
            hwy::DisableTargets(better);
            return cap;
        }
        better |= level.target;
    }
    cap.problem = "Unbekannter Wert " + std::string(value) + " in " + kSimdVariable + ", erlaubt sind:";
    for (const Level& level : kLevels)
        cap.problem += std::string(" ") + level.cap;
    return cap;
}

const Cap& TheCap() {
    static const Cap cap = ReadCap();
    return cap;
}

// Before main, so that no thread dispatches while the cap changes what it finds.
[[maybe_unused]] const bool kCapApplied = (ApplySimdCap(), true);

} // namespace

void ApplySimdCap() {
    (void)TheCap();
}

std::vector<std::string> SimdCapNames() {
    std::vector<std::string> names;
    for (const Level& level : kLevels)
        names.emplace_back(level.cap);
    return names;
}

std::string SimdInUse() {
    ApplySimdCap();
    // Lower bits are the better targets.
    const std::int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    const std::int64_t best = targets & -targets;
    for (const Level& level : kLevels) {
        if ((level.target & best) != 0)
            return level.display;
    }
    return hwy::TargetName(best);
}

std::string SimdCapProblem() {
    return TheCap().problem;
}

} // namespace mantelix

namespace mantelix::testing {

std::vector<std::string> SimdTargetNames() {
    ApplySimdCap();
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
    ApplySimdCap();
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
