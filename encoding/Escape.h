// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CharClass.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mantelix {

// What each byte becomes in the body of an encoded page: itself when the code page
// calls it a letter or digit, otherwise "%" and two upper-case hexadecimal digits.
class EscapeTable {
public:
    explicit EscapeTable(const AlnumTable& alnum);

    const AlnumTable& alnum() const { return m_alnum; }
    // The escaped form of `byte`, packed little-endian into the low bytes.
    std::uint32_t code(unsigned char byte) const { return m_code[byte]; }
    // 1 for a byte kept as it is, 3 for an escape.
    unsigned length(unsigned char byte) const { return m_alnum[byte] ? 1u : 3u; }

    // The table as a bitmap for vector lookups: bit h of rowsAscii()[l] tells whether
    // byte 16 * h + l (h < 8) is kept, bit h - 8 of rowsHigh()[l] the same for h >= 8.
    const std::uint8_t* rowsAscii() const { return m_rowsAscii.data(); }
    const std::uint8_t* rowsHigh() const { return m_rowsHigh.data(); }
    // Whether any byte above 0x7F is kept (never for UTF-8).
    bool keepsHighBytes() const { return m_keepsHigh; }

private:
    AlnumTable m_alnum;
    std::array<std::uint32_t, 256> m_code{};
    alignas(16) std::array<std::uint8_t, 16> m_rowsAscii{};
    alignas(16) std::array<std::uint8_t, 16> m_rowsHigh{};
    bool m_keepsHigh = false;
};

// The most bytes EscapeBytes writes for `n` input bytes.
constexpr std::size_t MaxEscapedSize(std::size_t n) {
    return 3 * n;
}

// Escapes [in, in + n) into `out`, which must hold MaxEscapedSize(n) bytes plus 4
// bytes of slack (whole words are stored). Returns the number of bytes written.
// Runs on the widest vector instructions the processor has.
std::size_t EscapeBytes(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table);

// The same, one byte at a time: the reference the vector kernels are held to.
std::size_t EscapeBytesScalar(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table);

// What EscapeUtf8 did with its input.
struct Utf8Escaped {
    std::size_t consumed = 0; // bytes taken: all but a character cut short at the end
    std::size_t written = 0;
    bool invalid = false; // some bytes were not UTF-8; each was escaped on its own
};

// Escapes UTF-8 text as unescape reads it back: ASCII bytes as EscapeBytes does (only
// the table's ASCII half counts), every other character as "%u" and four upper-case
// hexadecimal digits of each of its UTF-16 code units. A byte that starts no character
// is escaped as a byte. `out` needs the same room as for EscapeBytes.
Utf8Escaped EscapeUtf8(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table);

// The same, one character at a time: the reference the vector kernels are held to.
Utf8Escaped EscapeUtf8Scalar(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table);

// How many bytes EscapeBytes writes for [in, in + n), without writing them.
std::size_t EscapedSize(const unsigned char* in, std::size_t n, const EscapeTable& table);

} // namespace mantelix
