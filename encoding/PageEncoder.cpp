// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"

#include "encoding/PageFormat.h"
#include "encoding/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace mantelix {

namespace {


char hexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 15];
}

char* escapeUnit(unsigned unit, char* o) {
    o[0] = '%';
    o[1] = 'u';
    o[2] = hexDigit(unit >> 12);
    o[3] = hexDigit(unit >> 8);
    o[4] = hexDigit(unit >> 4);
    o[5] = hexDigit(unit);
    return o + 6;
}

// One character of the text form: ASCII as the table escapes it, anything else as
// "%u" escapes of its UTF-16 code units.
char* escapeCharacter(char32_t cp, char* o, const EscapeTable& table) {
    if (cp < 0x80) {
        const std::uint32_t code = table.code(static_cast<unsigned char>(cp));
        std::memcpy(o, &code, 4);
        return o + table.length(static_cast<unsigned char>(cp));
    }
    if (cp < 0x10000)
        return escapeUnit(cp, o);
    cp -= 0x10000;
    o = escapeUnit(0xD800 + (cp >> 10), o);
    return escapeUnit(0xDC00 + (cp & 0x3FF), o);
}
} // namespace

std::string PageMessage(std::string_view message) {
    if (!IsValidUtf8(message))
        return std::string(message);
    std::string out;
    out.reserve(message.size() + message.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    const std::size_t n = message.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t run = AsciiPrefixLength(p + i, n - i);
        out.append(message.substr(i, run));
        i += run;
        if (i == n)
            break;
        char32_t cp = 0;
        const int len = DecodeUtf8Char(p + i, n - i, cp);
        out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        i += static_cast<std::size_t>(len);
    }
    return out;
}

PageEncoder::PageEncoder(const AlnumTable& alnum) : m_table(alnum) {}

void PageEncoder::begin(const PageForm& form, std::string& out) {
    m_unicode = form.unicode;
    m_skip = form.prefix.bom ? kUtf8Bom.size() : 0;
    m_codec.reset();
    if (form.prefix.textForm) {
        m_codec = TextCodec::ForTextForm(form.prefix.charset);
        if (m_codec == nullptr) {
        } else if (const auto* table = m_codec->byteTable()) {
            for (unsigned b = 0; b < 0x100; ++b) {
                std::string utf8;
                if ((*table)[b] != kNoCharacter)
                    AppendUtf8((*table)[b], utf8);
                auto& entry = m_textUtf8[b];
                std::copy(utf8.begin(), utf8.end(), entry.begin());
                entry[3] = static_cast<char>(utf8.size()); // at most three: none is above U+FFFF
            }
        } else if (m_codec->kind() != TextCodec::Kind::MultiByte) {
            m_skip = 2; // the UTF-16 mark, which is not text
        }
    }
    m_cutSize = 0;
    m_mismatch = form.prefix.textForm && m_codec == nullptr;
    out.append(form.prefix.text());
    out.append(page::kHeader);
    out.append(page::kLineBreak);
    out.append(page::kCallOpening);
}

void PageEncoder::unicodeBody(const unsigned char* p, std::size_t n, char*& o) {
    std::size_t i = 0;
    // First the character the last piece ended inside of, with what follows of it.
    if (m_cutSize > 0) {
        const std::size_t more = std::min(n, sizeof m_cut - m_cutSize);
        unsigned char joined[2 * sizeof m_cut];
        std::copy(m_cut, m_cut + m_cutSize, joined);
        std::copy(p, p + more, joined + m_cutSize);
        const Utf8Escaped r = EscapeUtf8Scalar(joined, m_cutSize + more, o, m_table);
        o += r.written;
        m_mismatch = m_mismatch || r.invalid;
        if (r.consumed == 0) {
            m_cutSize += more; // still cut short: a piece of fewer bytes than the character lacks
            std::copy(p, p + more, m_cut + m_cutSize - more);
            return;
        }
        i = r.consumed - m_cutSize;
        m_cutSize = 0;
    }
    const Utf8Escaped r = EscapeUtf8(p + i, n - i, o, m_table);
    o += r.written;
    // Bytes that are not UTF-8 mean this is not the source that was examined; the page
    // is refused in end().
    m_mismatch = m_mismatch || r.invalid;
    i += r.consumed;
    std::copy(p + i, p + n, m_cut);
    m_cutSize = n - i;
}

void PageEncoder::textBody(const unsigned char* p, std::size_t n, char*& o) {
    if (m_codec->byteTable() != nullptr) {
        // The text as UTF-8 first, which the vector kernel then escapes as a UTF-8 page's.
        constexpr std::size_t kStep = 8 * 1024;
        char staged[3 * kStep + 8];
        bool missing = false;
        for (std::size_t at = 0; at < n; at += kStep) {
            const std::size_t end = std::min(n, at + kStep);
            char* s = staged;
            std::size_t i = at;
            while (i < end) {
                // Eight bytes at a time up to the next one above ASCII (the store may
                // run past it; what follows overwrites that).
                if (i + 8 <= end) {
                    std::uint64_t word;
                    std::memcpy(&word, p + i, 8);
                    std::memcpy(s, &word, 8);
                    const std::uint64_t high = word & 0x8080808080808080u;
                    if (high == 0) {
                        s += 8;
                        i += 8;
                        continue;
                    }
                    const auto ascii = static_cast<std::size_t>(__builtin_ctzll(high) / 8);
                    s += ascii;
                    i += ascii;
                }
                const auto& c = m_textUtf8[p[i++]];
                std::memcpy(s, c.data(), 4);
                s += c[3];
                missing |= c[3] == 0;
            }
            const auto size = static_cast<std::size_t>(s - staged);
            const Utf8Escaped r = EscapeUtf8(reinterpret_cast<const unsigned char*>(staged), size, o, m_table);
            o += r.written;
        }
        // A byte without a character: not the source that was examined.
        m_mismatch = m_mismatch || missing;
        return;
    }
    m_chars.clear();
    if (!m_codec->decode(std::string_view(reinterpret_cast<const char*>(p), n), m_chars))
        m_mismatch = true;
    for (const char32_t cp : m_chars)
        o = escapeCharacter(cp, o, m_table);
}

char* PageEncoder::bodyTo(std::string_view piece, char* o) {
    if (m_skip > 0) {
        const std::size_t skip = std::min(m_skip, piece.size());
        piece.remove_prefix(skip);
        m_skip -= skip;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    if (m_codec != nullptr)
        textBody(in, piece.size(), o);
    else if (m_unicode)
        unicodeBody(in, piece.size(), o);
    else
        o += EscapeBytes(in, piece.size(), o, m_table);
    return o;
}

void PageEncoder::body(std::string_view piece, std::string& out) {
    // Escaping into a buffer that stays in the first-level cache and appending from
    // there beats escaping into `out` directly, which would first zero three times
    // the piece's size.
    constexpr std::size_t kStep = 8 * 1024;
    char staged[TextBodyRoom(kStep)];
    for (std::size_t at = 0; at < piece.size(); at += kStep) {
        char* o = bodyTo(piece.substr(at, kStep), staged);
        out.append(staged, static_cast<std::size_t>(o - staged));
    }
}

bool PageEncoder::end(std::string_view message, std::string& out) {
    if (m_cutSize > 0 || m_skip > 0 || (m_codec != nullptr && !m_codec->finishDecode()))
        m_mismatch = true;
    out.append(page::kCallClosing);
    out.append(PageMessage(message));
    out.append(page::kClosing);
    return !m_mismatch;
}


std::string EncodePage(std::string_view source, std::string_view message, const AlnumTable& alnum) {
    PageEncoder encoder(alnum);
    const PageForm form = ExaminePage(source);
    std::string out;
    // The exact size for a page escaped byte by byte; in the other form every byte
    // becomes at most three.
    const auto* in = reinterpret_cast<const unsigned char*>(source.data());
    const std::size_t body = form.prefix.textForm ? PageEncoder::TextBodyRoom(source.size())
                             : form.unicode       ? MaxEscapedSize(source.size())
                                                  : EscapedSize(in, source.size(), EscapeTable(alnum));
    out.reserve(body + PageMessage(message).size() + form.prefix.text().size() + 160);
    encoder.begin(form, out);
    encoder.body(source, out);
    encoder.end(message, out);
    return out;
}

} // namespace mantelix
