// SPDX-License-Identifier: MIT
#pragma once

#include "charset/Utf8Char.h"

#include <cstddef>
#include <string_view>

namespace mantelix {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF, no character cut short at the end.
bool IsValidUtf8(std::string_view text);

// How many bytes at the start of [p, p + n), which begins a character, are well-formed
// UTF-8 that ends on a whole character, checked in vector blocks; may stop short of the
// end or of a fault (the rest is for checking one character at a time). `nonAscii`
// tells whether any byte of them is above 0x7F.
std::size_t ValidUtf8Blocks(const unsigned char* p, std::size_t n, bool& nonAscii);

// Checks UTF-8 that arrives in pieces: a character may be split between them.
class Utf8Validator {
public:
    void feed(std::string_view piece);
    // True when all that was fed is well-formed UTF-8 and ends on a whole character.
    bool finish() const { return m_valid && m_need == 0; }
    // True once what was fed can no longer turn out well-formed.
    bool failed() const { return !m_valid; }
    // Whether any byte fed so far was above 0x7F.
    bool sawNonAscii() const { return m_nonAscii; }

private:
    bool m_valid = true;
    bool m_nonAscii = false;
    unsigned m_need = 0;        // continuation bytes still to come for the current character
    unsigned char m_low = 0x80; // range the next continuation byte must lie in
    unsigned char m_high = 0xBF;
};

} // namespace mantelix
