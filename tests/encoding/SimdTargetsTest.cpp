// SPDX-License-Identifier: MIT
#include "encoding/Escape.h"
#include "encoding/SimdTargets.h"
#include "encoding/Unescape.h"
#include "encoding/Utf8.h"
#include "platform/CharClass.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <map>
#include <string>
#include <vector>

namespace mantelix {
namespace {

// Calls each kernel once, on input long enough that none is left to plain C++: the
// counts then say which instruction set each of them ran on.
std::size_t callEveryKernel() {
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 100% <b>ordentlich</b>, "
                             "sonst ASCII und noch etwas mehr davon.";
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const EscapeTable table(Utf8AlnumTable());
    std::vector<char> out(MaxEscapedSize(text.size()) + 64);
    EscapeBytes(in, text.size(), out.data(), table);
    EscapeUtf8(in, text.size(), out.data(), table);
    EscapedSize(in, text.size(), table);
    bool nonAscii = false;
    ValidUtf8Blocks(in, text.size(), nonAscii);
    const std::string escaped = std::string(100, 'a') + "%20%u00E4";
    UnescapeBody(reinterpret_cast<const unsigned char*>(escaped.data()), escaped.size(), out.data(), {});
    return 5;
}

TEST(SimdTargets, EveryKernelRunsOnTheForcedInstructionSet) {
    for (const std::string& target : testing::SimdTargetNames()) {
        ASSERT_TRUE(testing::UseSimdTarget(target));
        testing::ResetKernelCalls();
        const std::size_t calls = callEveryKernel();
        EXPECT_EQ(testing::KernelCalls(), (std::map<std::string, std::uint64_t>{{target, calls}})) << target;
    }
    ASSERT_TRUE(testing::UseSimdTarget(""));
    EXPECT_FALSE(testing::UseSimdTarget("NO_SUCH_TARGET"));
}

// Run by the cap's check under each value of MANTELIX_SIMD: after everything that asks
// Highway which targets there are (which makes its own dispatch choose again), the
// kernels still run on the best under the cap.
TEST(SimdTargets, KernelsStayUnderTheCapWhateverAsksHighway) {
    const std::vector<std::string> targets = testing::SimdTargetNames();
    ASSERT_FALSE(targets.empty());
    (void)SimdInUse();
    (void)hwy::SupportedTargets();
    hwy::SetSupportedTargetsForTest(0);
    (void)hwy::SupportedTargets();
    ASSERT_TRUE(testing::UseSimdTarget(targets.back()));
    ASSERT_TRUE(testing::UseSimdTarget(""));
    testing::ResetKernelCalls();
    const std::size_t calls = callEveryKernel();
    EXPECT_EQ(testing::KernelCalls(), (std::map<std::string, std::uint64_t>{{targets.front(), calls}}));
    EXPECT_EQ(testing::SimdTargetNames(), targets);
}

} // namespace
} // namespace mantelix
