// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"

#include "encoding/OnePassEncoder.h"
#include "encoding/PageFormat.h"
#include "encoding/PairEscape.h"
#include "encoding/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace mantelix {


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

PageEncoder::PageEncoder(const AlnumTable& alnum, PageLayout layout, std::size_t firstPiece, std::size_t laterPiece)
    : m_table(alnum), m_layout(layout), m_firstPiece(std::max<std::size_t>(firstPiece, 1)),
      m_laterPiece(std::max<std::size_t>(laterPiece, 1)) {}

void PageEncoder::begin(const PageForm& form, std::string& out) {
    m_unicode = form.unicode;
    m_skip = form.prefix.bom ? kUtf8Bom.size() : 0;
    m_codec.reset();
    if (form.prefix.textForm) {
        m_codec = TextCodec::ForTextForm(form.prefix.charset);
        if (m_codec != nullptr && (m_codec->kind() == TextCodec::Kind::Utf16Le ||
                                   m_codec->kind() == TextCodec::Kind::Utf16Be))
            m_skip = 2; // the UTF-16 mark, which is not text
    }
    m_pairUnits = nullptr;
    if (m_codec != nullptr && m_codec->units().leadsInRuns)
        m_pairUnits = m_codec->units().pair;
    m_cutSize = 0;
    m_mismatch = form.prefix.textForm && m_codec == nullptr;
    m_cuts.reset();
    // In UTF-16 a byte '<' need not be the character: such a page stays whole.
    const bool utf16 = m_codec != nullptr && (m_codec->kind() == TextCodec::Kind::Utf16Le ||
                                              m_codec->kind() == TextCodec::Kind::Utf16Be);
    if (m_layout == PageLayout::InPieces && !utf16)
        m_cuts.emplace(m_firstPiece, m_laterPiece);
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
    // The text as UTF-8 first, block by block, which the vector kernel then escapes as a
    // UTF-8 page's. Blocks this size keep it in the first-level cache.
    constexpr std::size_t kStep = 8 * 1024;
    char staged[TextCodec::Utf8Room(kStep)];
    std::size_t at = 0;
    // Most blocks of a double-byte text go straight to their escapes; only what they
    // cannot vouch for comes back the same goes the way of the codec.
    if (m_pairUnits != nullptr && m_codec->atCharacterStart()) {
        const PairsEscaped r = EscapePairBlocks(p, n, m_pairUnits, o, m_table);
        o += r.written;
        at = r.consumed;
    }
    for (; at < n && !m_mismatch; at += kStep) {
        const std::size_t size = std::min(kStep, n - at);
        const char* end = m_codec->decodeUtf8(std::string_view(reinterpret_cast<const char*>(p + at), size), staged);
        // Bytes that are not text coming back the same: not the source that was examined.
        if (end == nullptr) {
            m_mismatch = true;
            return;
        }
        const Utf8Escaped r = EscapeUtf8(reinterpret_cast<const unsigned char*>(staged),
                                         static_cast<std::size_t>(end - staged), o, m_table);
        o += r.written;
    }
}

char* PageEncoder::plainTo(std::string_view piece, char* o) {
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

char* PageEncoder::bodyTo(std::string_view piece, char* o) {
    if (!m_cuts)
        return plainTo(piece, o);
    // The byte-order mark is no text of the page, and no reason to begin the body.
    if (m_skip > 0) {
        const std::size_t skip = std::min(m_skip, piece.size());
        o = plainTo(piece.substr(0, skip), o);
        piece.remove_prefix(skip);
    }
    for (;;) {
        const std::size_t cut = m_cuts->next(piece);
        if (cut == std::string_view::npos)
            return plainTo(piece, o);
        o = plainTo(piece.substr(0, cut), o);
        o = std::copy(page::kPieceBreak.begin(), page::kPieceBreak.end(), o);
        piece.remove_prefix(cut);
    }
}

void PageEncoder::body(std::string_view piece, std::string& out) {
    // Escaping into a buffer that stays in the first-level cache and appending from
    // there beats escaping into `out` directly, which would first zero three times
    // the piece's size.
    constexpr std::size_t kStep = 8 * 1024;
    char staged[TextBodyRoom(kStep) + 2 * page::kPieceBreak.size()];
    // No more than two breaks in a step.
    const std::size_t step = m_cuts ? std::min(kStep, smallestPiece()) : kStep;
    for (std::size_t at = 0; at < piece.size(); at += step) {
        char* o = bodyTo(piece.substr(at, step), staged);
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
    return EncodePage(source, message, alnum, PageLayout::Whole);
}

std::string EncodePage(std::string_view source, std::string_view message, const AlnumTable& alnum,
                       PageLayout layout) {
    PageEncoder encoder(alnum, layout);
    std::string out;
    const auto* in = reinterpret_cast<const unsigned char*>(source.data());
    // The exact size for a page escaped byte by byte; in the other forms every byte
    // becomes at most three.
    const auto reserve = [&](const PageForm& form) {
        const std::size_t body = form.prefix.textForm ? PageEncoder::TextBodyRoom(source.size())
                                 : form.unicode       ? MaxEscapedSize(source.size())
                                                      : EscapedSize(in, source.size(), EscapeTable(alnum));
        const std::size_t breaks =
            layout == PageLayout::InPieces ? (2 + source.size() / kFirstPieceSize) * page::kPieceBreak.size() : 0;
        out.reserve(body + breaks + PageMessage(message).size() + form.prefix.text().size() + 160);
    };
    // Escaping into a buffer that stays in the first-level cache and appending from
    // there beats escaping into `out` directly, which would first zero three times
    // the piece's size.
    constexpr std::size_t kStep = 8 * 1024;
    // With the pieces' usual sizes a step holds at most two breaks.
    static_assert(kStep <= kFirstPieceSize && kStep <= kLaterPieceSize);
    char staged[PageEncoder::TextBodyRoom(kStep) + 2 * page::kPieceBreak.size()];
    {
        OnePassEncoder pass(encoder);
        pass.begin(source.substr(0, kFormWindow), source.size() <= kFormWindow, out);
        reserve(pass.form());
        for (std::size_t at = 0; at < source.size() && !pass.failed(); at += kStep) {
            char* o = pass.bodyTo(source.substr(at, kStep), staged);
            out.append(staged, static_cast<std::size_t>(o - staged));
        }
        if (pass.end(message, out))
            return out;
    }
    // Not the form its start foretold.
    out.clear();
    const PageForm form = ExaminePage(source);
    reserve(form);
    encoder.begin(form, out);
    encoder.body(source, out);
    encoder.end(message, out);
    return out;
}

} // namespace mantelix
