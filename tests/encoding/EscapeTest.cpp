// SPDX-License-Identifier: MIT
#include "encoding/Escape.h"
#include "encoding/SimdTargets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mantelix {
namespace {

// Input shapes that reach the different paths of the kernels: every byte, ASCII only,
// long runs of letters (whole vectors kept), and text with an escape now and then.
enum class Shape { AnyByte, Ascii, MostlyLetters, Text };

std::vector<unsigned char> makeInput(std::mt19937& rng, std::size_t size, Shape shape) {
    std::vector<unsigned char> v(size);
    for (auto& b : v) {
        const unsigned r = rng();
        switch (shape) {
        case Shape::AnyByte:
            b = static_cast<unsigned char>(r);
            break;
        case Shape::Ascii:
            b = static_cast<unsigned char>(r & 0x7F);
            break;
        case Shape::MostlyLetters:
            b = static_cast<unsigned char>(r % 97 == 0 ? (r >> 8) : 'a' + (r >> 8) % 26);
            break;
        case Shape::Text:
            b = static_cast<unsigned char>(" <>=\"/abcdefghijklmnopqrstuvwxyzABC0123456789\xC3\xA4\xE9"[(r >> 4) % 48]);
            break;
        }
    }
    return v;
}

// A table that keeps an arbitrary set of bytes, the byte 0 among them.
AlnumTable oddTable() {
    std::mt19937 rng(7);
    AlnumTable t{};
    for (auto& keep : t)
        keep = rng() % 3 == 0;
    t[0] = true;
    t[0xFF] = true;
    return t;
}

struct TableCase {
    const char* name;
    AlnumTable table;
};

const std::vector<TableCase>& tables() {
    static const std::vector<TableCase> all = {
        {"utf8", Utf8AlnumTable()}, {"windows1252", Windows1252AlnumTable()}, {"odd", oddTable()}};
    return all;
}

// Escapes with EscapeBytes into a buffer of exactly the documented size and checks it
// against the scalar reference; a store past the buffer is caught by the sanitizer
// build and by the guard bytes behind it.
void expectSameAsScalar(const unsigned char* in, std::size_t n, const EscapeTable& table, const std::string& what) {
    const std::size_t room = MaxEscapedSize(n) + 4;
    std::vector<char> expected(room);
    const std::size_t expectedSize = EscapeBytesScalar(in, n, expected.data(), table);
    std::vector<char> got(room + 64, '\x5A');
    const std::size_t gotSize = EscapeBytes(in, n, got.data(), table);
    ASSERT_EQ(gotSize, expectedSize) << what;
    ASSERT_EQ(std::string(got.data(), gotSize), std::string(expected.data(), expectedSize)) << what;
    for (std::size_t i = room; i < got.size(); ++i)
        ASSERT_EQ(got[i], '\x5A') << what << ": wrote past the buffer at " << i;
    ASSERT_EQ(EscapedSize(in, n, table), expectedSize) << what;
}

class EscapeKernel : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(testing::UseSimdTarget(GetParam())); }
    void TearDown() override { testing::UseSimdTarget(""); }
};

TEST_P(EscapeKernel, MatchesTheScalarReferenceForEveryLengthUpTo300AndEveryOffset) {
    std::mt19937 rng(2026);
    for (const TableCase& t : tables()) {
        const EscapeTable table(t.table);
        for (const Shape shape : {Shape::AnyByte, Shape::Ascii, Shape::MostlyLetters, Shape::Text}) {
            const std::vector<unsigned char> input = makeInput(rng, 300 + 64, shape);
            for (std::size_t n = 0; n <= 300; ++n) {
                const std::size_t offset = (n * 7) % 64;
                expectSameAsScalar(input.data() + offset, n, table,
                                   std::string(t.name) + " shape " + std::to_string(static_cast<int>(shape)) + " n " +
                                       std::to_string(n) + " offset " + std::to_string(offset));
            }
        }
    }
}

TEST_P(EscapeKernel, MatchesTheScalarReferenceOnLongInputs) {
    std::mt19937 rng(1224);
    for (const TableCase& t : tables()) {
        const EscapeTable table(t.table);
        for (const Shape shape : {Shape::AnyByte, Shape::Text, Shape::MostlyLetters}) {
            const std::vector<unsigned char> input = makeInput(rng, 200'003, shape);
            for (const std::size_t offset : {0u, 1u, 33u})
                expectSameAsScalar(input.data() + offset, input.size() - offset, table,
                                   std::string(t.name) + " long, offset " + std::to_string(offset));
        }
    }
}

TEST_P(EscapeKernel, EveryByteValueInEveryLane) {
    // Each of the 256 values once in each position of a vector.
    std::vector<unsigned char> input;
    for (unsigned shift = 0; shift < 64; ++shift)
        for (unsigned b = 0; b < 256; ++b)
            input.push_back(static_cast<unsigned char>(b + shift));
    for (const TableCase& t : tables())
        expectSameAsScalar(input.data(), input.size(), EscapeTable(t.table), t.name);
}

// Text made of pieces that reach every path of the UTF-8 kernels: ASCII, characters of
// each length, edges of the two-byte range, and bytes that are not UTF-8.
std::vector<unsigned char> makeUtf8(std::mt19937& rng, std::size_t size, unsigned ascii) {
    static const std::string kPieces[] = {
        "\xC3\xA4", "\xC3\x9F", "\xC2\x80", "\xDF\xBF", "\xE2\x82\xAC", "\xE2\x80\x9E", "\xEF\xBF\xBF",
        "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\x80", "\xBF", "\xC3", "\xC0\xAF", "\xC1\xBF",
        "\xE0\x80\x80", "\xED\xA0\x80", "\xF5\x80", "\xFF", "\xC3\xC3\xA4", "\xE2\x82", "\xF0\x9F\x98"};
    std::vector<unsigned char> v;
    while (v.size() < size) {
        const unsigned r = rng();
        if (r % 100 < ascii) {
            v.push_back(static_cast<unsigned char>(" <>=\"/%abcdefghijklmnopqrstuvwxyzAB0123456789\n\t\0"[(r >> 8) % 49]));
        } else {
            // Mostly the characters a German page has.
            const std::size_t k = (r >> 8) % 8 < 5 ? (r >> 12) % 4 : (r >> 12) % std::size(kPieces);
            v.insert(v.end(), kPieces[k].begin(), kPieces[k].end());
        }
    }
    v.resize(size);
    return v;
}

void expectSameUtf8AsScalar(const unsigned char* in, std::size_t n, const EscapeTable& table, const std::string& what) {
    const std::size_t room = MaxEscapedSize(n) + 4;
    std::vector<char> expected(room);
    const Utf8Escaped want = EscapeUtf8Scalar(in, n, expected.data(), table);
    std::vector<char> got(room + 64, '\x5A');
    const Utf8Escaped r = EscapeUtf8(in, n, got.data(), table);
    ASSERT_EQ(r.consumed, want.consumed) << what;
    ASSERT_EQ(r.invalid, want.invalid) << what;
    ASSERT_EQ(std::string(got.data(), r.written), std::string(expected.data(), want.written)) << what;
    for (std::size_t i = room; i < got.size(); ++i)
        ASSERT_EQ(got[i], '\x5A') << what << ": wrote past the buffer at " << i;
}

TEST(EscapeUtf8, GivesUnitsForCharactersAndBytesForWhatIsNotUtf8) {
    struct Case {
        std::string in;
        std::string out;
        std::size_t consumed;
        bool invalid;
    };
    const Case cases[] = {
        {"", "", 0, false},
        {"a\xC3\xA4 \xE2\x82\xAC", "a%u00E4%20%u20AC", 7, false},
        {"\xC2\x80\xDF\xBF\xEF\xBF\xBF", "%u0080%u07FF%uFFFF", 7, false},
        {"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "%uD83D%uDE00%uDBFF%uDFFF", 8, false},
        {"x\xE2\x82", "x", 1, false}, // the character cut short is left for the next piece
        {"x\xC3", "x", 1, false},
        {"\x80" "a", "%80a", 2, true},
        {"\xC3\xC3\xA4", "%C3%u00E4", 3, true},
        {"\xC0\xAF", "%C0%AF", 2, true},
        {"\xE0\x80\x80", "%E0%80%80", 3, true},
        {"\xED\xA0\x80", "%ED%A0%80", 3, true},
        {"\xE2\x82" "a", "%E2%82a", 3, true},
        {"\xF5\x80", "%F5%80", 2, true},
    };
    const EscapeTable table(Utf8AlnumTable());
    for (const Case& c : cases) {
        std::vector<char> out(MaxEscapedSize(c.in.size()) + 4);
        const Utf8Escaped r =
            EscapeUtf8Scalar(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(), out.data(), table);
        EXPECT_EQ(std::string(out.data(), r.written), c.out) << c.in;
        EXPECT_EQ(r.consumed, c.consumed) << c.in;
        EXPECT_EQ(r.invalid, c.invalid) << c.in;
    }
}

TEST_P(EscapeKernel, Utf8MatchesTheScalarReferenceForEveryLengthUpTo300AndEveryOffset) {
    std::mt19937 rng(2027);
    for (const TableCase& t : tables()) {
        const EscapeTable table(t.table);
        for (const unsigned ascii : {0u, 50u, 90u, 99u}) {
            const std::vector<unsigned char> input = makeUtf8(rng, 300 + 64, ascii);
            for (std::size_t n = 0; n <= 300; ++n) {
                const std::size_t offset = (n * 7) % 64;
                expectSameUtf8AsScalar(input.data() + offset, n, table,
                                       std::string(t.name) + " ascii " + std::to_string(ascii) + "% n " +
                                           std::to_string(n) + " offset " + std::to_string(offset));
            }
        }
    }
}

TEST_P(EscapeKernel, Utf8MatchesTheScalarReferenceOnLongInputs) {
    std::mt19937 rng(2028);
    for (const TableCase& t : tables()) {
        const EscapeTable table(t.table);
        for (const unsigned ascii : {30u, 90u, 97u}) {
            const std::vector<unsigned char> input = makeUtf8(rng, 100'003, ascii);
            for (const std::size_t offset : {0u, 1u, 33u})
                expectSameUtf8AsScalar(input.data() + offset, input.size() - offset, table,
                                       std::string(t.name) + " long, ascii " + std::to_string(ascii) + "%, offset " +
                                           std::to_string(offset));
        }
    }
}

TEST_P(EscapeKernel, Utf8CharacterAtEveryPositionOfABlock) {
    // A character of each length in each lane of a vector and across the end of one.
    const EscapeTable table(Utf8AlnumTable());
    for (const std::string c : {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3"}) {
        for (std::size_t at = 0; at < 140; ++at) {
            std::string text(220, 'a');
            text.replace(at, c.size(), c);
            text[at + 70] = ' ';
            expectSameUtf8AsScalar(reinterpret_cast<const unsigned char*>(text.data()), text.size(), table,
                                   "at " + std::to_string(at));
        }
    }
}

TEST_P(EscapeKernel, Utf8EveryCharacterFrom80ToFFInEveryLane) {
    // All of U+0080 to U+00FF, each lead and continuation in every lane, among ASCII,
    // and somewhere among them what resembles them: other leads of two bytes, leads
    // without their continuation, continuations without their lead, a character of
    // three bytes.
    std::string latin;
    for (unsigned cp = 0x80; cp <= 0xFF; ++cp) {
        latin += static_cast<char>(0xC0 | (cp >> 6));
        latin += static_cast<char>(0x80 | (cp & 0x3F));
        latin += cp % 3 == 0 ? " " : cp % 3 == 1 ? "a" : "";
    }
    const EscapeTable table(Utf8AlnumTable());
    for (const std::string near : {"", "\xC4\x80", "\xC1\xBF", "\xDF\xBF", "\xC3", "\xC3\xC3", "\xA4",
                                   "\xC3\xA4\xA4", "\xE2\x82\xAC"}) {
        for (std::size_t pad = 0; pad < 64; ++pad) {
            std::string text = std::string(pad, 'x') + latin;
            text.insert(pad + (pad * 37) % latin.size(), near); // also inside a character
            expectSameUtf8AsScalar(reinterpret_cast<const unsigned char*>(text.data()), text.size(), table,
                                   "pad " + std::to_string(pad) + " near " + std::to_string(near.size()));
        }
    }
}

// Only escaped bytes write the most a kernel may: 3n bytes and the slack, never one more,
// also where a vector of 64 bytes ends just before the input does or just after it.
TEST_P(EscapeKernel, AllEscapedInputsStayInsideTheirBound) {
    for (const TableCase& t : tables()) {
        const EscapeTable table(t.table);
        std::vector<unsigned char> escaped;
        for (unsigned b = 0; b < 256; ++b)
            if (!t.table[b])
                escaped.push_back(static_cast<unsigned char>(b));
        ASSERT_FALSE(escaped.empty());
        std::vector<unsigned char> cycling(70 + 64);
        for (std::size_t i = 0; i < cycling.size(); ++i)
            cycling[i] = escaped[(i * 37) % escaped.size()];
        std::vector<unsigned char> same(70 + 64, escaped[escaped.size() / 2]);
        for (std::size_t n = 64; n <= 70; ++n)
            for (const std::size_t offset : {0u, 1u, 31u, 63u})
                for (const auto* input : {&same, &cycling})
                    expectSameAsScalar(input->data() + offset, n, table,
                                       std::string(t.name) + " all escaped, n " + std::to_string(n) + " offset " +
                                           std::to_string(offset));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, EscapeKernel, ::testing::ValuesIn(testing::SimdTargetNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace mantelix
