#include "encoding/Utf8.h"
#include "encoding/SimdTargets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mantelix {
namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    bool wellFormed;
    bool nonAscii;
};

class Utf8Cases : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Cases, WholeAndByteByByteAgree) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsValidUtf8WithNonAscii(c.text), c.wellFormed && c.nonAscii);
    Utf8Scan scan;
    for (char ch : c.text) {
        const auto b = static_cast<unsigned char>(ch);
        ScanUtf8(scan, &b, 1);
    }
    EXPECT_EQ(EndsWellFormed(scan), c.wellFormed);
    if (c.wellFormed) {
        EXPECT_EQ(scan.sawNonAscii, c.nonAscii);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Cases,
    ::testing::Values(Utf8Case{"empty", "", true, false}, Utf8Case{"ascii_only", "<p>Hallo</p>\r\n", true, false},
                      Utf8Case{"umlaut",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e",
                               true, true},
                      Utf8Case{"euro_three_bytes", "\xE2\x82\xAC", true, true},
                      Utf8Case{"emoji_four_bytes", "\xF0\x9F\x98\x80", true, true},
                      Utf8Case{"first_three_byte_U0800", "\xE0\xA0\x80", true, true},
                      Utf8Case{"last_before_surrogates_UD7FF", "\xED\x9F\xBF", true, true},
                      Utf8Case{"last_of_plane_0_UFFFF", "\xEF\xBF\xBF", true, true},
                      Utf8Case{"first_four_byte_U10000", "\xF0\x90\x80\x80", true, true},
                      Utf8Case{"last_U10FFFF", "\xF4\x8F\xBF\xBF", true, true},
                      Utf8Case{"overlong_two_bytes_C0", "\xC0\x80", false, true},
                      Utf8Case{"overlong_two_bytes_C1", "\xC1\xBF", false, true},
                      Utf8Case{"overlong_three_bytes", "\xE0\x9F\xBF", false, true},
                      Utf8Case{"overlong_four_bytes", "\xF0\x8F\xBF\xBF", false, true},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false, true},
                      Utf8Case{"above_U10FFFF", "\xF4\x90\x80\x80", false, true},
                      Utf8Case{"lead_F5", "\xF5\x80\x80\x80", false, true}, Utf8Case{"byte_FF", "a\xFF", false, true},
                      Utf8Case{"lone_continuation",
                               "a\x80"
                               "b",
                               false, true},
                      Utf8Case{"latin1_umlaut",
                               "Gr\xFC\xDF"
                               "e",
                               false, true},
                      Utf8Case{"cut_at_the_end", "ok\xC3", false, true},
                      Utf8Case{"cut_four_byte_at_the_end", "\xF0\x9F\x98", false, true},
                      Utf8Case{"ascii_where_a_continuation_belongs",
                               "\xC3"
                               "a",
                               false, true},
                      Utf8Case{"ascii_run_then_bad_byte", std::string(100, 'a') + "\x80", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An independent reference: decode code points, then judge each one.
bool referenceWellFormed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size())
            return false;
        std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 2)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

TEST(Utf8Scan, AgreesWithAReferenceOnRandomTextFedInRandomPieces) {
    std::mt19937 rng(42);
    const std::vector<std::string> parts = {
        "a",        "<p>",  std::string(40, 'x'), "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80",
        "\xC0\xAF", "\x80", "\xF4\x90\x80\x80",   "\xE0\xA0", "\xFF"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = static_cast<int>(rng() % 12);
        for (int k = 0; k < count; ++k)
            text += parts[rng() % (round % 3 == 0 ? parts.size() : 6)]; // a third may hold bad bytes
        const bool expected = referenceWellFormed(text);
        Utf8Scan scan;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t piece = std::min<std::size_t>(text.size() - at, 1 + rng() % 50);
            ScanUtf8(scan, p + at, piece);
            at += piece;
        }
        ASSERT_EQ(EndsWellFormed(scan), expected) << "round " << round;
        bool nonAscii = false;
        for (char c : text)
            nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
        ASSERT_EQ(IsValidUtf8WithNonAscii(text), expected && nonAscii) << "round " << round;
    }
}

class AsciiPrefix : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(testing::UseSimdTarget(GetParam())); }
    void TearDown() override { testing::UseSimdTarget(""); }
};

TEST_P(AsciiPrefix, StopsAtTheFirstByteFrom0x80ForEveryLengthAndOffset) {
    std::vector<unsigned char> buffer(400, 'a');
    for (std::size_t n = 0; n <= 300; ++n) {
        const std::size_t offset = n % 64;
        unsigned char* p = buffer.data() + offset;
        EXPECT_EQ(AsciiPrefixLength(p, n), n) << n;
        for (const std::size_t at : {std::size_t{0}, n / 2, n > 0 ? n - 1 : 0}) {
            if (at >= n)
                continue;
            p[at] = static_cast<unsigned char>(0x80 + n % 128);
            EXPECT_EQ(AsciiPrefixLength(p, n), at) << n << " " << at;
            p[at] = 'a';
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, AsciiPrefix, ::testing::ValuesIn(testing::SimdTargetNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace mantelix
