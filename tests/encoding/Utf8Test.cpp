// SPDX-License-Identifier: MIT
#include "encoding/Utf8.h"
#include "encoding/SimdTargets.h"

#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace mantelix {
namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name << ": " << test::Printable(c.text) << (c.valid ? " valid" : " invalid");
}

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

// The whole text at once and split at every place give the same answer.
TEST_P(Utf8Validity, WholeAndInPieces) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
        Utf8Validator v;
        v.feed(std::string_view(c.text).substr(0, split));
        v.feed(std::string_view(c.text).substr(split));
        EXPECT_EQ(v.finish(), c.valid) << split;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Validity,
    ::testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ascii", "plain <b>ASCII</b>\r\n", true},
                      Utf8Case{"every_length", "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
                      Utf8Case{"lowest_and_highest", "\xC2\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true},
                      Utf8Case{"around_the_surrogates", "\xED\x9F\xBF\xEE\x80\x80", true},
                      Utf8Case{"latin1_umlaut", "gr\xFC\xDF", false}, Utf8Case{"lone_continuation", "a\x80", false},
                      Utf8Case{"overlong_two", "\xC0\xAF", false}, Utf8Case{"overlong_c1", "\xC1\xBF", false},
                      Utf8Case{"overlong_three", "\xE0\x9F\xBF", false},
                      Utf8Case{"overlong_four", "\xF0\x8F\xBF\xBF", false},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false}, Utf8Case{"above_10FFFF", "\xF4\x90\x80\x80", false},
                      Utf8Case{"f5_lead", "\xF5\x80\x80\x80", false}, Utf8Case{"cut_at_the_end", "\xE2\x82", false},
                      Utf8Case{"missing_continuation", "\xE2\x82x", false},
                      Utf8Case{"invalid_after_long_ascii", std::string(40, 'a') + "\xFF", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Validator, TellsWhetherAnyByteWasAboveAscii) {
    Utf8Validator ascii;
    ascii.feed(std::string(100, 'x'));
    EXPECT_TRUE(ascii.finish());
    EXPECT_FALSE(ascii.sawNonAscii());
    Utf8Validator text;
    text.feed(std::string(37, 'x') + "\xC3");
    text.feed("\xA4");
    EXPECT_TRUE(text.finish());
    EXPECT_TRUE(text.sawNonAscii());
}

TEST(AsciiPrefixLength, StopsAtTheFirstHighByteWherever) {
    for (std::size_t size = 0; size < 40; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            std::string s(size, 'a');
            if (at < size)
                s[at] = '\x80';
            EXPECT_EQ(AsciiPrefixLength(reinterpret_cast<const unsigned char*>(s.data()), s.size()), at)
                << size << " " << at;
        }
    }
}

TEST(DecodeUtf8Char, GivesTheCodePointOrSaysCutOrInvalid) {
    struct Case {
        std::string bytes;
        int result;
        char32_t codePoint;
    };
    for (const Case& c : {Case{"\xC3\xA4", 2, 0xE4}, Case{"\xE2\x82\xAC!", 3, 0x20AC},
                          Case{"\xF0\x9F\x98\x80", 4, 0x1F600}, Case{"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
                          Case{"\xF0\x9F\x98", 0, 0}, Case{"\xE2", 0, 0}, Case{"\xE0\x80", -1, 0}, Case{"\x80", -1, 0},
                          Case{"\xC3"
                               "A",
                               -1, 0}}) {
        char32_t cp = 0;
        EXPECT_EQ(DecodeUtf8Char(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), cp), c.result)
            << c.bytes;
        if (c.result > 0) {
            EXPECT_EQ(cp, c.codePoint);
        }
    }
}

// One character at a time, as the reference for the vector blocks.
bool validByCharacters(const std::string& text, bool& nonAscii) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    nonAscii = false;
    for (std::size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        char32_t cp = 0;
        const int len = DecodeUtf8Char(p + i, text.size() - i, cp);
        if (len <= 0)
            return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

class Utf8OnEveryTarget : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(testing::UseSimdTarget(GetParam())); }
    void TearDown() override { testing::UseSimdTarget(""); }
};

TEST_P(Utf8OnEveryTarget, BlocksAgreeWithTheReadingOfCharacters) {
    // Long runs of valid text with now and then one fault of each kind, at every place
    // of a block, and cut at every length.
    static const std::string kValid[] = {"a", "<p>", "\xC3\xA4", "\xDF\xBF", "\xE2\x82\xAC", "\xEF\xBF\xBF",
                                         "\xED\x9F\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80"};
    static const std::string kFaults[] = {"\x80", "\xC0\xAF", "\xC1\xBF", "\xC3", "\xE0\x80\x80", "\xED\xA0\x80",
                                          "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
                                          "\xE2\x82", "\xC3\xA4\xA4", "\xF0\x9F\x98", "\xF4\x8F"};
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t size = rng() % (round % 10 == 0 ? 5000 : 300);
        while (text.size() < size) {
            const std::string& piece = kValid[rng() % std::size(kValid)];
            text += rng() % 4 == 0 ? piece : std::string(rng() % 40, 'x');
        }
        if (round % 3 == 0)
            text.insert(rng() % (text.size() + 1), kFaults[rng() % std::size(kFaults)]);
        if (round % 7 == 0)
            text.resize(rng() % (text.size() + 1));
        bool nonAscii = false;
        const bool valid = validByCharacters(text, nonAscii);
        Utf8Validator whole;
        whole.feed(text);
        ASSERT_EQ(whole.finish(), valid) << round;
        if (valid) {
            ASSERT_EQ(whole.sawNonAscii(), nonAscii) << round;
        }
        const std::size_t split = rng() % (text.size() + 1);
        Utf8Validator pieces;
        pieces.feed(std::string_view(text).substr(0, split));
        pieces.feed(std::string_view(text).substr(split));
        ASSERT_EQ(pieces.finish(), valid) << round << " split " << split;
    }
}

// A character cut short right before a block boundary (or the text's end) is not
// completed by the ASCII of the next block, whatever the block's width.
TEST_P(Utf8OnEveryTarget, ACharacterCutBeforeABlockBoundaryIsRefused) {
    for (const std::string cut : {"\xF0\x9F\x98", "\xF0\x9F", "\xF0", "\xE2\x82", "\xC3"}) {
        for (std::size_t end = cut.size(); end <= 200; ++end) {
            for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{70}}) {
                // Now and then with a character of two bytes in front, so the text is not ASCII up to the cut.
                std::string text = std::string(end - cut.size(), 'a') + cut + std::string(after, 'b');
                if (end - cut.size() >= 2 && after == 1)
                    text.replace(0, 2, "\xC3\xA4");
                ASSERT_FALSE(IsValidUtf8(text)) << test::Printable(cut) << " ending at " << end << ", " << after
                                                << " bytes after it";
                Utf8Validator v;
                v.feed(text);
                ASSERT_FALSE(v.finish()) << test::Printable(cut) << " ending at " << end << ", " << after
                                         << " bytes after it";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Utf8OnEveryTarget, ::testing::ValuesIn(testing::SimdTargetNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace mantelix
