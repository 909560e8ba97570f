// SPDX-License-Identifier: MIT
#include "encoding/OnePassEncoder.h"

#include <algorithm>

namespace mantelix {

void OnePassEncoder::begin(std::string_view start, bool whole, std::string& out) {
    m_scanner.feed(start);
    m_scanned = start.size();
    m_fed = 0;
    m_known = whole || start.size() < kFormWindow;
    m_form = m_known ? m_scanner.finish() : m_scanner.foreseen();
    m_utf8ByEncoder = !m_known && m_form.unicode;
    m_encoder.begin(m_form, out);
}

char* OnePassEncoder::bodyTo(std::string_view piece, char* o) {
    // Blocks small enough that what the scanner reads the encoder finds in the cache.
    constexpr std::size_t kBlock = 16 * 1024;
    if (m_known || (m_utf8ByEncoder && !m_findEnd)) {
        // Nothing else reads the page: the encoder takes it at once.
        m_fed += piece.size();
        return m_encoder.bodyTo(piece, o);
    }
    for (std::size_t at = 0; at < piece.size() && !failed(); at += kBlock) {
        const std::string_view block = piece.substr(at, kBlock);
        const std::size_t from = m_fed;
        m_fed += block.size();
        if (!m_known && m_fed > m_scanned) {
            const std::string_view unseen = block.substr(m_scanned > from ? m_scanned - from : 0);
            if (m_utf8ByEncoder)
                m_scanner.feedEndOnly(unseen);
            else
                m_scanner.feed(unseen);
            m_scanned = m_fed;
        }
        o = m_encoder.bodyTo(block, o);
    }
    return o;
}

bool OnePassEncoder::end(std::string_view message, std::string& out) {
    const bool ok = m_encoder.end(message, out);
    if (m_known)
        return ok;
    const PageForm form = m_scanner.finish();
    // In the Unicode form the encoder's check is the one that counts: the whole body
    // UTF-8 leaves the form foreseen as it is.
    return ok && (m_utf8ByEncoder || form == m_form);
}

} // namespace mantelix
