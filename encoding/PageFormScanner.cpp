// SPDX-License-Identifier: MIT
#include "encoding/PageFormScanner.h"

#include <algorithm>

namespace mantelix {

namespace {

constexpr std::size_t kScanWindow = kFormWindow;

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::size_t Utf16BomSize(std::string_view start) {
    return start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF") ? 2 : 0;
}

void PageFormScanner::flushWindow() {
    std::string_view body = m_window;
    if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        body.remove_prefix(kUtf8Bom.size());
    m_validator.feed(body);
    m_flushed = true;

    // Text in another encoding than UTF-8: UTF-16 with its mark, or what the page
    // declares. A UTF-8 mark makes any page UTF-8.
    if (Utf16BomSize(m_window) > 0) {
        m_codec = TextCodec::Utf16(m_window[0] == '\xFE');
        m_label = m_codec->name();
        body.remove_prefix(2);
        m_end = PageEndScanner(m_window[0] == '\xFE' ? PageEndScanner::Units::Utf16Be : PageEndScanner::Units::Utf16Le);
    } else if (body.size() == m_window.size()) {
        m_label = PageCharset(m_window.substr(0, std::min(m_window.size(), kPrefixWindow)));
        if (!m_label.empty() && !IsUtf8Label(m_label)) {
            m_codec = TextCodec::ForLabel(m_label);
        } else if (m_label.empty()) {
            m_codec = TextCodec::ForLabel(kUndeclaredCharset);
            m_undeclared = m_codec != nullptr;
        }
    }
    if (m_findEnd)
        m_end.feed(body);
    if (m_codec == nullptr)
        return;
    m_textOk = true;
    // The prefix of UTF-16 comes from its text; of the others, from their bytes, as a
    // browser's prescan reads them.
    feedText(body, m_codec->kind() != TextCodec::Kind::SingleByte && m_codec->kind() != TextCodec::Kind::MultiByte);
    if (!m_textOk)
        m_text.clear();
}

void PageFormScanner::feedText(std::string_view piece, bool keepText) {
    if (!m_textOk)
        return;
    if (m_codec->kind() == TextCodec::Kind::SingleByte) {
        if (m_undeclared && !m_differsFromLatin1)
            m_differsFromLatin1 = m_codec->differsFromLatin1(piece);
        // Only whether each byte comes back matters here.
        m_textOk = m_codec->bytesComeBack(piece);
        return;
    }
    // Once the bytes are known to go above ASCII, and no text is kept, whether they come
    // back is all that is left to find out, without writing the characters.
    if (!keepText && m_validator.sawNonAscii()) {
        m_textOk = m_codec->comesBack(piece);
        return;
    }
    // Decoded block by block into a buffer that stays in the first-level cache.
    constexpr std::size_t kBlock = 8 * 1024;
    if (m_staged == nullptr)
        m_staged = std::make_unique<char[]>(TextCodec::Utf8Room(kBlock));
    for (std::size_t at = 0; at < piece.size(); at += kBlock) {
        const char* end = m_codec->decodeUtf8(piece.substr(at, kBlock), m_staged.get());
        if (end == nullptr) {
            m_textOk = false;
            return;
        }
        const std::string_view text(m_staged.get(), static_cast<std::size_t>(end - m_staged.get()));
        if (!m_textAboveAscii && !m_validator.sawNonAscii())
            m_textAboveAscii = !isAscii(text);
        if (keepText && m_text.size() < kPrefixWindow)
            m_text.append(text.substr(0, kPrefixWindow - m_text.size()));
    }
}

void PageFormScanner::feed(std::string_view piece) {
    if (!m_flushed) {
        const std::size_t take = std::min(piece.size(), kScanWindow - m_window.size());
        m_window.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (m_window.size() < kScanWindow)
            return;
        // The window is full, so whether the source begins with a mark is settled.
        flushWindow();
    }
    m_validator.feed(piece);
    if (m_findEnd)
        m_end.feed(piece);
    if (m_codec != nullptr)
        feedText(piece);
}

void PageFormScanner::feedEndOnly(std::string_view piece) {
    if (!m_flushed) {
        feed(piece);
        return;
    }
    if (m_findEnd)
        m_end.feed(piece);
}

PageForm PageFormScanner::foreseen() const {
    return formFor(!m_validator.failed(), m_codec != nullptr && m_textOk);
}

PageForm PageFormScanner::finish() {
    if (!m_flushed)
        flushWindow();
    if (m_findEnd)
        m_pageEnd = m_end.finish();
    const bool textEnds = m_codec != nullptr && m_textOk && m_codec->finishDecode();
    return formFor(m_validator.finish(), textEnds);
}

PageForm PageFormScanner::formFor(bool utf8Valid, bool textEnds) const {
    PageForm form;
    const bool utf8 = utf8Valid && m_validator.sawNonAscii();
    const bool declaresOther = !m_label.empty() && !IsUtf8Label(m_label) && !m_window.starts_with(kUtf8Bom);
    form.unicode = utf8 && !declaresOther;
    form.prefix = FindPagePrefix(m_window, form.unicode);
    if (!textEnds)
        return form;
    // Where the page declares nothing, UTF-8 text stays UTF-8 and Latin-1 letters read
    // the same from their bytes; only € „ “ – and their like need the text.
    if (m_undeclared && (form.unicode || !m_differsFromLatin1))
        return form;
    const bool utf16 = m_codec->kind() == TextCodec::Kind::Utf16Le || m_codec->kind() == TextCodec::Kind::Utf16Be;
    // Pure ASCII reads the same in any of these encodings, but for the escapes by which
    // ISO-2022-JP's ASCII bytes stand for other characters.
    if (!utf16 && !m_validator.sawNonAscii() && !m_textAboveAscii)
        return form;
    PagePrefix text = utf16 ? FindPagePrefix(m_text, false) : FindPagePrefix(m_window, false);
    if (!utf16 && text.charset != m_label)
        return form;
    text.bom = false;
    text.charset = m_undeclared ? std::string(kUndeclaredCharset) : m_label;
    text.textForm = true;
    if (!isAscii(text.doctype) || text.text().size() > kPrescanWindow)
        return form;
    form.unicode = false;
    form.prefix = std::move(text);
    return form;
}

PageEnd FindPageEnd(std::string_view source) {
    std::string_view body = source;
    PageEndScanner::Units units = PageEndScanner::Units::Bytes;
    if (Utf16BomSize(source) > 0) {
        units = source[0] == '\xFE' ? PageEndScanner::Units::Utf16Be : PageEndScanner::Units::Utf16Le;
        body.remove_prefix(2);
    }
    PageEndScanner scanner(units);
    scanner.feed(body);
    return scanner.finish();
}

PageForm ExaminePage(std::string_view source) {
    PageFormScanner scanner;
    scanner.feed(source);
    return scanner.finish();
}

} // namespace mantelix
