// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace mantelix::testing {

// The instruction sets the vector kernels of encoding/ were built for and this
// processor runs, best first ("AVX3_DL", "AVX2", ..., "EMU128" for plain C++).
std::vector<std::string> SimdTargetNames();

// Makes every vector kernel run on the named instruction set from now on, so tests
// and benchmarks can reach each of them; an empty name goes back to the best.
// False when the name is not one of SimdTargetNames().
bool UseSimdTarget(const std::string& name);

} // namespace mantelix::testing
