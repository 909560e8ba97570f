// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/Escape.h"
#include "encoding/PageFormScanner.h"
#include "encoding/PageFormat.h"
#include "encoding/PieceCuts.h"
#include "charset/TextCodec.h"
#include "platform/CharClass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mantelix {

// The encoded page of `source`: what the source needs in front of the script (its
// PagePrefix), a script that writes the source back through unescape, then `message`
// for visitors without JavaScript.
std::string EncodePage(std::string_view source, std::string_view message, const AlnumTable& alnum = SystemAlnumTable());

// Whether the page's text is written by one script element or, for a large page, by
// several one after another (PieceCuts says where), so that its top paints early.
enum class PageLayout { Whole, InPieces };
std::string EncodePage(std::string_view source, std::string_view message, const AlnumTable& alnum,
                       PageLayout layout);

// The visitor message as it stands in the page: when it is valid UTF-8, every
// character above ASCII as a decimal character reference, so the page is plain ASCII
// and reads the same in whatever character set a browser assumes; otherwise as typed.
std::string PageMessage(std::string_view message);

// Builds an encoded page piece by piece, so a file of any size is encoded in
// bounded memory: begin() with the source's form, body() for each consecutive piece
// of the whole source (byte-order mark included), end().
class PageEncoder {
public:
    // In pieces, the first piece and each later one take about this many source bytes.
    explicit PageEncoder(const AlnumTable& alnum = SystemAlnumTable(), PageLayout layout = PageLayout::Whole,
                         std::size_t firstPiece = kFirstPieceSize, std::size_t laterPiece = kLaterPieceSize);

    void begin(const PageForm& form, std::string& out);
    void body(std::string_view piece, std::string& out);
    // As body(), written at `o`, which has room for BodyRoom(piece.size()) bytes; returns
    // the end of what it wrote. Saves body()'s copy of every byte written.
    char* bodyTo(std::string_view piece, char* o);
    static constexpr std::size_t BodyRoom(std::size_t pieceSize) {
        // Every byte becomes at most three, in the single-byte and UTF-8 forms; a
        // character cut off at the end of the last piece adds at most three bytes
        // more; the kernels store whole words behind what they write.
        return MaxEscapedSize(pieceSize + 3) + 64;
    }
    // In the text form a single byte can stand for a character beyond ASCII ("%uXXXX").
    static constexpr std::size_t TextBodyRoom(std::size_t pieceSize) { return 2 * BodyRoom(pieceSize + 4); }
    // The room bodyTo() needs for a piece in the form given to begin().
    std::size_t bodyRoom(std::size_t pieceSize) const {
        return (m_codec != nullptr ? TextBodyRoom(pieceSize) : BodyRoom(pieceSize)) + breaksRoom(pieceSize);
    }
    // The script elements written so far (in the layout Whole, 1).
    std::size_t pieces() const { return m_cuts ? m_cuts->pieces() : 1; }
    // False when the pieces turned out not to be a source of the form given to begin().
    bool end(std::string_view message, std::string& out);
    // Whether some piece so far was not of that form (bytes that are not UTF-8 in the
    // Unicode form, say), which end() then says too.
    bool mismatched() const { return m_mismatch; }

private:
    // bodyTo() within one script element.
    char* plainTo(std::string_view piece, char* o);
    // Breaks a piece of `pieceSize` bytes may hold: one where it begins and one for each
    // smallest piece in it.
    std::size_t breaksRoom(std::size_t pieceSize) const {
        return m_layout == PageLayout::InPieces ? (2 + pieceSize / smallestPiece()) * page::kPieceBreak.size() : 0;
    }
    std::size_t smallestPiece() const { return std::min(m_firstPiece, m_laterPiece); }
    void unicodeBody(const unsigned char* p, std::size_t n, char*& o);
    void textBody(const unsigned char* p, std::size_t n, char*& o);

    EscapeTable m_table;
    bool m_unicode = false;
    std::size_t m_skip = 0;      // bytes of the byte-order mark still to leave out
    unsigned char m_cut[4] = {}; // a character cut off at the end of the last piece
    std::size_t m_cutSize = 0;
    bool m_mismatch = false;
    // The text form: the page's encoding.
    std::unique_ptr<TextCodec> m_codec;
    const std::uint16_t* m_pairUnits = nullptr; // when the text may go straight to its escapes
    PageLayout m_layout;
    std::size_t m_firstPiece, m_laterPiece;
    std::optional<PieceCuts> m_cuts; // in pieces, where the source's bytes are its characters
};

} // namespace mantelix
