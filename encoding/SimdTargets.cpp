// SPDX-License-Identifier: MIT
#include "encoding/SimdTargets.h"

#include "encoding/SimdDispatch.h"

#include <hwy/targets.h>

#include <algorithm>
#include <array>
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
    std::int64_t targets = 0; // what the kernels may run on, as Highway's bits
};

Cap ReadCap() {
    Cap cap;
    cap.targets = hwy::SupportedTargets();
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
            cap.targets &= ~better;
            if ((cap.targets & HWY_TARGETS) == 0)
                cap.targets = HWY_STATIC_TARGET;
            // Highway's own dispatch too, for any code that goes through it.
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

// The targets under the cap this library has kernels for, best (lowest bit) first.
std::vector<std::int64_t> CappedTargets() {
    std::vector<std::int64_t> targets;
    for (std::int64_t left = TheCap().targets & HWY_TARGETS; left != 0; left &= left - 1)
        targets.push_back(left & -left);
    return targets;
}

hwy::ChosenTarget& Chosen() {
    // Set from the cap alone, and only here and in UseSimdTarget().
    static hwy::ChosenTarget chosen;
    [[maybe_unused]] static const bool set = (chosen.Update(TheCap().targets), true);
    return chosen;
}

// Per target bit; each thread its own, so counting costs the kernels nothing shared.
thread_local std::array<std::uint64_t, 64> t_kernelCalls{};

// Before main, so that no thread dispatches while the cap changes what it finds.
[[maybe_unused]] const bool kCapApplied = (ApplySimdCap(), true);

} // namespace

namespace detail {

const hwy::ChosenTarget& KernelTarget() {
    return Chosen();
}

void CountKernelCall(std::int64_t target) {
    ++t_kernelCalls[hwy::Num0BitsBelowLS1Bit_Nonzero64(static_cast<std::uint64_t>(target))];
}

} // namespace detail

void ApplySimdCap() {
    (void)Chosen();
}

std::vector<std::string> SimdCapNames() {
    std::vector<std::string> names;
    for (const Level& level : kLevels)
        names.emplace_back(level.cap);
    return names;
}

std::string SimdInUse() {
    ApplySimdCap();
    const std::int64_t best = CappedTargets().front();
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
    std::vector<std::string> names;
    for (const std::int64_t target : CappedTargets())
        names.emplace_back(hwy::TargetName(target));
    return names;
}

bool UseSimdTarget(const std::string& name) {
    if (name.empty()) {
        Chosen().Update(TheCap().targets);
        return true;
    }
    for (const std::int64_t target : CappedTargets()) {
        if (name == hwy::TargetName(target)) {
            Chosen().Update(target);
            return true;
        }
    }
    return false;
}

std::map<std::string, std::uint64_t> KernelCalls() {
    std::map<std::string, std::uint64_t> calls;
    for (unsigned bit = 0; bit < 64; ++bit) {
        if (t_kernelCalls[bit] != 0)
            calls[hwy::TargetName(std::int64_t{1} << bit)] = t_kernelCalls[bit];
    }
    return calls;
}

void ResetKernelCalls() {
    t_kernelCalls.fill(0);
}

} // namespace mantelix::testing
