// SPDX-License-Identifier: MIT
#include "encoding/PageFormScanner.h"

#include <algorithm>

namespace mantelix {

void PageFormScanner::flushWindow() {
    std::string_view body = m_window;
    if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        body.remove_prefix(kUtf8Bom.size());
    m_validator.feed(body);
    m_flushed = true;
}

void PageFormScanner::feed(std::string_view piece) {
    if (!m_flushed) {
        const std::size_t take = std::min(piece.size(), kPrefixWindow - m_window.size());
        m_window.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (m_window.size() < kPrefixWindow)
            return;
        // The window is full, so whether the source begins with a mark is settled.
        flushWindow();
    }
    m_validator.feed(piece);
}

PageForm PageFormScanner::finish() {
    if (!m_flushed)
        flushWindow();
    PageForm form;
    form.unicode = m_validator.finish() && m_validator.sawNonAscii();
    form.prefix = FindPagePrefix(m_window, form.unicode);
    return form;
}

PageForm ExaminePage(std::string_view source) {
    PageForm form;
    std::string_view body = source;
    if (body.starts_with(kUtf8Bom))
        body.remove_prefix(kUtf8Bom.size());
    Utf8Validator validator;
    validator.feed(body);
    form.unicode = validator.finish() && validator.sawNonAscii();
    form.prefix = FindPagePrefix(source, form.unicode);
    return form;
}

} // namespace mantelix
