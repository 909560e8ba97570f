// SPDX-License-Identifier: MIT
// How the vector kernels of encoding/ are dispatched: through Highway's tables, but by
// a choice of target of their own, made once from the processor and MANTELIX_SIMD.
// Highway's own choice is made again by each call of its target functions (in 1.0.3,
// SupportedTargets() resets it to the best target), which would lift the cap.
#pragma once

#include <hwy/highway.h>

#include <cstdint>

namespace mantelix::detail {

// The target the kernels run on: the best under the cap, or the one a test forced.
const hwy::ChosenTarget& KernelTarget();

// Counts the kernel calls of this thread per target, so a test can tell which ran.
void CountKernelCall(std::int64_t target);

} // namespace mantelix::detail

#if HWY_IDE || ((HWY_TARGETS & (HWY_TARGETS - 1)) == 0)
#define MANTELIX_DISPATCH(FUNC_NAME) HWY_DYNAMIC_DISPATCH(FUNC_NAME)
#else
// GetIndex() is expanded here, in the kernel's own translation unit, so it only picks
// targets that unit was built for.
#define MANTELIX_DISPATCH(FUNC_NAME)                                                                                   \
    (*(HWY_DISPATCH_TABLE(FUNC_NAME)[::mantelix::detail::KernelTarget().GetIndex()]))
#endif
