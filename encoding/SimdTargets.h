// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mantelix {

// The environment variable that caps the instruction set of the vector kernels, so a
// benchmark or a bug report can show what a processor without the better ones does.
inline constexpr const char* kSimdVariable = "MANTELIX_SIMD";

// Reads the cap once per process and applies it before any kernel runs; later calls do
// nothing. The values are those SimdCapNames() lists, in any case.
void ApplySimdCap();

// Each value the cap takes, best first ("avx512-vbmi2", "avx512", "avx2", "sse4",
// "ssse3", "scalar").
std::vector<std::string> SimdCapNames();

// The instruction set the kernels run on, as a user reads it ("AVX2").
std::string SimdInUse();

// Empty, or why the cap's value was not understood (it is then left out).
std::string SimdCapProblem();

} // namespace mantelix

namespace mantelix::testing {

// The instruction sets the vector kernels of encoding/ were built for and this
// processor runs, under the cap, best first ("AVX3_DL", "AVX2", ..., "SCALAR" for
// plain C++).
std::vector<std::string> SimdTargetNames();

// Makes every vector kernel run on the named instruction set from now on, so tests
// and benchmarks can reach each of them; an empty name goes back to the best under
// the cap. False when the name is not one of SimdTargetNames().
bool UseSimdTarget(const std::string& name);

// How often this thread called a vector kernel on each instruction set since the last
// ResetKernelCalls(), by the names SimdTargetNames() gives: which one really ran.
std::map<std::string, std::uint64_t> KernelCalls();
void ResetKernelCalls();

} // namespace mantelix::testing
