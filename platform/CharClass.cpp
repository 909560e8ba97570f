// SPDX-License-Identifier: MIT
#include "platform/CharClass.h"

namespace mantelix {

namespace {

constexpr bool isAsciiAlnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr AlnumTable makeUtf8() {
    AlnumTable t{};
    for (int c = 0; c < 256; ++c)
        t[c] = isAsciiAlnum(c);
    return t;
}

// Letters of Windows-1252 above 0x7F: ƒ Š Œ Ž š œ ž Ÿ ª µ º, then À–Ö, Ø–ö, ø–ÿ.
constexpr AlnumTable makeWindows1252() {
    AlnumTable t = makeUtf8();
    for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA})
        t[c] = true;
    for (int c = 0xC0; c <= 0xFF; ++c)
        t[c] = c != 0xD7 && c != 0xF7;
    return t;
}

constexpr AlnumTable kUtf8 = makeUtf8();
constexpr AlnumTable kWindows1252 = makeWindows1252();

} // namespace

const AlnumTable& Utf8AlnumTable() { return kUtf8; }
const AlnumTable& Windows1252AlnumTable() { return kWindows1252; }
const AlnumTable& SystemAlnumTable() { return kUtf8; }

} // namespace mantelix
