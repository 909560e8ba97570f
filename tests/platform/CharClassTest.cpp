// SPDX-License-Identifier: MIT
#include "platform/CharClass.h"

#include <gtest/gtest.h>

namespace mantelix {
namespace {

TEST(CharClass, Utf8KnowsOnlyAsciiLettersAndDigits) {
    const AlnumTable& t = Utf8AlnumTable();
    int count = 0;
    for (int c = 0; c < 256; ++c)
        count += t[c];
    EXPECT_EQ(count, 62);
    EXPECT_TRUE(t['a'] && t['Z'] && t['0'] && t['9']);
    EXPECT_FALSE(t['_'] || t[' '] || t[0xE4] || t[0xC3]);
    EXPECT_EQ(&SystemAlnumTable(), &Utf8AlnumTable());
}

TEST(CharClass, Windows1252KnowsTheWesternLetters) {
    const AlnumTable& t = Windows1252AlnumTable();
    for (int c : {0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC, 0xDF, 0xE9, 0x8A, 0x9F, 0xFF})
        EXPECT_TRUE(t[c]) << c;
    for (int c : {0x80 /* euro */, 0xA0, 0xA7, 0xD7, 0xF7, 0xAB, 0x96})
        EXPECT_FALSE(t[c]) << c;
}

} // namespace
} // namespace mantelix
