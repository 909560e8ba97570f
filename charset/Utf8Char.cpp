// SPDX-License-Identifier: MIT
#include "charset/Utf8Char.h"

#include <cstdint>
#include <cstring>

namespace mantelix {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

} // namespace

std::size_t AsciiPrefixLength(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i + 8, 8);
        if ((a | b) & kHighBits)
            break;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

int DecodeUtf8Char(const unsigned char* p, std::size_t n, char32_t& codePoint) {
    Utf8Lead lead{};
    if (n == 0 || !Utf8LeadOf(p[0], lead))
        return -1;
    char32_t cp = p[0] & (0x3F >> lead.need);
    for (unsigned k = 1; k <= lead.need; ++k) {
        if (k >= n)
            return 0;
        const unsigned char low = k == 1 ? lead.low : 0x80;
        const unsigned char high = k == 1 ? lead.high : 0xBF;
        if (p[k] < low || p[k] > high)
            return -1;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    codePoint = cp;
    return static_cast<int>(lead.need + 1);
}

} // namespace mantelix
