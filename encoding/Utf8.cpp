// SPDX-License-Identifier: MIT
#include "encoding/Utf8.h"

namespace mantelix {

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
            Utf8Lead lead{};
            if (!Utf8LeadOf(p[i], lead)) {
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
