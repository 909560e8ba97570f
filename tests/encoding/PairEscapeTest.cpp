// SPDX-License-Identifier: MIT
#include "charset/TextCodec.h"
#include "encoding/PairEscape.h"
#include "encoding/SimdTargets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace mantelix {
namespace {

// What a text page's body was before the kernel: decoded to UTF-8 by the codec, then
// escaped as UTF-8. Empty optional-like flag when the codec refuses the bytes or ends
// inside a character.
struct Reference {
    bool ok = false;
    std::string escaped;
};

Reference referenceOf(const std::string& label, const unsigned char* p, std::size_t n, const EscapeTable& table) {
    auto codec = TextCodec::ForLabel(label);
    std::vector<char> utf8(TextCodec::Utf8Room(n));
    const char* end = codec->decodeUtf8(std::string_view(reinterpret_cast<const char*>(p), n), utf8.data());
    Reference r;
    if (end == nullptr || !codec->atCharacterStart())
        return r;
    std::vector<char> out(3 * static_cast<std::size_t>(end - utf8.data()) + 64);
    const Utf8Escaped e = EscapeUtf8Scalar(reinterpret_cast<const unsigned char*>(utf8.data()),
                                           static_cast<std::size_t>(end - utf8.data()), out.data(), table);
    r.ok = !e.invalid;
    r.escaped.assign(out.data(), e.written);
    return r;
}

// Pages of ASCII runs and pairs, with now and then what the kernel must leave alone: a
// byte 0x80 (a character alone), 0xFF, a lead before a byte no pair takes, a pair in the
// trails' ranges that is no character coming back, a lead at the very end.
std::vector<unsigned char> makePage(std::mt19937& rng, const std::uint16_t* pairUnit, std::size_t size,
                                    unsigned faultsIn) {
    static const char kAscii[] = "<p class=\"x\">Text 12 &amp; \t\n/=?%u~\x01\x7F abcXYZ";
    std::vector<unsigned char> v;
    while (v.size() < size) {
        const unsigned r = rng() % 100;
        if (faultsIn != 0 && rng() % faultsIn == 0) {
            switch (rng() % 5) {
            case 0:
                v.push_back(0x80);
                break;
            case 1:
                v.push_back(0xFF);
                break;
            case 2:
                v.push_back(0x81 + rng() % 0x7E);
                v.push_back(0x20 + rng() % 0x20);
                break;
            case 3:
                for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
                    for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                        if (trail != 0x7F && pairUnit[(lead - 0x80) << 8 | trail] == 0) {
                            v.push_back(static_cast<unsigned char>(lead));
                            v.push_back(static_cast<unsigned char>(trail));
                            lead = 0xFF;
                            break;
                        }
                break;
            default:
                v.push_back(0xA1);
                return v;
            }
        } else if (r < 30) {
            for (unsigned k = rng() % 40; k > 0; --k)
                v.push_back(static_cast<unsigned char>(kAscii[rng() % (sizeof kAscii - 1)]));
        } else {
            // A run of pairs, some with trails below 0x80 or at 0x80 that end a run of leads.
            for (unsigned k = rng() % 60; k > 0; --k) {
                unsigned lead = 0, trail = 0;
                do {
                    lead = 0x81 + rng() % 0x7E;
                    trail = rng() % 4 == 0 ? 0x40 + rng() % 0x41 : 0x81 + rng() % 0x7E;
                } while (pairUnit[(lead - 0x80) << 8 | trail] == 0);
                v.push_back(static_cast<unsigned char>(lead));
                v.push_back(static_cast<unsigned char>(trail));
            }
        }
    }
    return v;
}

bool hasKernel() {
    const auto names = testing::SimdTargetNames();
    return !names.empty() && names.front() == "AVX3_DL";
}

// The kernel against the codec and the UTF-8 escapes, on seeded pages: what it takes must
// be exactly characters coming back, escaped byte for byte as before, and on pages without
// faults it must take all but the last block or two.
TEST(PairEscape, SameAsDecodingThenEscaping) {
    const EscapeTable tables[] = {EscapeTable(Utf8AlnumTable()), EscapeTable(Windows1252AlnumTable())};
    for (const char* label : {"gbk", "gb18030"}) {
        const auto codec = TextCodec::ForLabel(label);
        ASSERT_TRUE(codec->units().leadsInRuns) << label;
        const std::uint16_t* pairUnit = codec->units().pair;
        for (unsigned seed = 1; seed <= 300; ++seed) {
            std::mt19937 rng(seed);
            const unsigned faultsIn = seed % 3 == 0 ? 0 : 20 + rng() % 400;
            const std::vector<unsigned char> page = makePage(rng, pairUnit, 64 + rng() % 2000, faultsIn);
            const EscapeTable& table = tables[seed % 2];
            std::vector<char> out(3 * page.size() + 64);
            const PairsEscaped r = EscapePairBlocks(page.data(), page.size(), pairUnit, out.data(), table);
            SCOPED_TRACE(std::string(label) + " seed " + std::to_string(seed));
            ASSERT_LE(r.consumed, page.size());
            const Reference want = referenceOf(label, page.data(), r.consumed, table);
            ASSERT_TRUE(want.ok) << "took bytes that are not whole characters coming back";
            EXPECT_EQ(std::string(out.data(), r.written), want.escaped);
            if (faultsIn == 0 && hasKernel()) {
                EXPECT_GE(r.consumed + 64 + 65, page.size());
            }
        }
    }
}

// Pairs at every place of a block and cut by its end: a run of pairs after k ASCII bytes.
TEST(PairEscape, PairsAtEveryOffset) {
    const auto codec = TextCodec::ForLabel("gbk");
    const std::uint16_t* pairUnit = codec->units().pair;
    const EscapeTable table(Utf8AlnumTable());
    for (std::size_t k = 0; k < 64; ++k) {
        std::vector<unsigned char> page(k, 'a');
        while (page.size() < 300) {
            page.push_back(0xD6); // 中
            page.push_back(0xD0);
        }
        std::vector<char> out(3 * page.size() + 64);
        const PairsEscaped r = EscapePairBlocks(page.data(), page.size(), pairUnit, out.data(), table);
        const Reference want = referenceOf("gbk", page.data(), r.consumed, table);
        SCOPED_TRACE("offset " + std::to_string(k));
        ASSERT_TRUE(want.ok);
        EXPECT_EQ(std::string(out.data(), r.written), want.escaped);
        if (hasKernel()) {
            EXPECT_GE(r.consumed, 128u);
        }
    }
}

} // namespace
} // namespace mantelix
