// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mantelix {

// For a UTF-8 lead byte: how many continuation bytes follow and the range of the first
// of them (which rules out overlong forms, surrogates and values above U+10FFFF).
struct Utf8Lead {
    unsigned need;
    unsigned char low;
    unsigned char high;
};

// False when `b` cannot begin a character of more than one byte. Inline, as validating
// UTF-8 asks it of every such character.
inline bool Utf8LeadOf(unsigned char b, Utf8Lead& lead) {
    if (b >= 0xC2 && b <= 0xDF)
        lead = {1, 0x80, 0xBF};
    else if (b == 0xE0)
        lead = {2, 0xA0, 0xBF};
    else if (b == 0xED)
        lead = {2, 0x80, 0x9F};
    else if (b >= 0xE1 && b <= 0xEF)
        lead = {2, 0x80, 0xBF};
    else if (b == 0xF0)
        lead = {3, 0x90, 0xBF};
    else if (b >= 0xF1 && b <= 0xF3)
        lead = {3, 0x80, 0xBF};
    else if (b == 0xF4)
        lead = {3, 0x80, 0x8F};
    else
        return false;
    return true;
}

// How many bytes at the start of [p, p + n) are ASCII (below 0x80).
std::size_t AsciiPrefixLength(const unsigned char* p, std::size_t n);

// The same for text whose ASCII runs are mostly short (words between characters of
// two bytes): inline, and sixteen bytes at a time from the first.
inline std::size_t ShortAsciiRun(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const auto high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
        if (high != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(high));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (const std::uint64_t high = word & 0x8080808080808080u; high != 0)
            return i + static_cast<std::size_t>(__builtin_ctzll(high) / 8);
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Reads one character from [p, p + n), whose first byte is above 0x7F. Returns the
// number of bytes it takes, 0 when [p, p + n) is a well-formed beginning of one that
// is cut short, or -1 when the bytes cannot start a character.
int DecodeUtf8Char(const unsigned char* p, std::size_t n, char32_t& codePoint);

} // namespace mantelix
