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

private:
    AlnumTable m_alnum;
    std::array<std::uint32_t, 256> m_code{};
};

// The most bytes EscapeBytes writes for `n` input bytes.
constexpr std::size_t MaxEscapedSize(std::size_t n) { return 3 * n; }

// Escapes [in, in + n) into `out`, which must hold MaxEscapedSize(n) bytes plus 4
// bytes of slack (whole words are stored). Returns the number of bytes written.
std::size_t EscapeBytes(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table);

} // namespace mantelix
