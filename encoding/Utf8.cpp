// SPDX-License-Identifier: MIT
#include "encoding/Utf8.h"

#include <cstdint>
#include <cstring>

namespace mantelix {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// For a lead byte: how many continuation bytes follow and the range of the first of
// them (which rules out overlong forms, surrogates and values above U+10FFFF).
struct Lead {
    unsigned need;
    unsigned char low;
    unsigned char high;
};

bool leadOf(unsigned char b, Lead& lead) {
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
    Lead lead{};
    if (n == 0 || !leadOf(p[0], lead))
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

void Utf8Validator::feed(std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (m_valid && i < n) {
        if (m_need == 0) {
            if (n - i >= 64) {
                bool high = false;
                i += ValidUtf8Blocks(p + i, n - i, high);
                m_nonAscii = m_nonAscii || high;
            }
            i += AsciiPrefixLength(p + i, n - i);
            if (i == n)
                break;
            m_nonAscii = true;
            Lead lead{};
            if (!leadOf(p[i], lead)) {
                m_valid = false;
                break;
            }
            m_need = lead.need;
            m_low = lead.low;
            m_high = lead.high;
            ++i;
            continue;
        }
        if (p[i] < m_low || p[i] > m_high) {
            m_valid = false;
            break;
        }
        --m_need;
        m_low = 0x80;
        m_high = 0xBF;
        ++i;
    }
}

bool IsValidUtf8(std::string_view text) {
    Utf8Validator v;
    v.feed(text);
    return v.finish();
}

} // namespace mantelix
