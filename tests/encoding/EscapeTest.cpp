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
