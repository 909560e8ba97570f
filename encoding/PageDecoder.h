// SPDX-License-Identifier: MIT
#pragma once

#include "charset/TextCodec.h"
#include "encoding/Utf8.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mantelix {

struct DecodedPage {
    std::string source;
    std::string message;
};

// Gives back the source and the visitor message (as it stands in the page) of a page
// that EncodePage writes or wrote in an earlier version: with what stands in front of
// the frame today, with only the byte-order mark and the document type declaration
// there, or with nothing there (the body then holds the whole source). White space
// after the page's end and LF for the CR LF after its header are taken too. Anything
// else is refused: false, with the reason in `error`; nothing is guessed.
bool DecodePage(std::string_view page, DecodedPage& result, std::string& error);

// Decodes an encoded page piece by piece, in bounded memory: feed() each consecutive
// piece of the page, then finish(). Once either returns false the page is not an
// encoded page and error() says why.
class PageDecoder {
public:
    // With `keepMessage` false only the end of the page is kept, to check its closing.
    explicit PageDecoder(bool keepMessage = true);

    // Appends the decoded source bytes of `piece` to `out`.
    bool feed(std::string_view piece, std::string& out);
    // The same written at `o`, which has room for FeedRoom(piece.size()) bytes, and
    // left behind them. Saves growing a string, which zeroes it first.
    bool feedTo(std::string_view piece, char*& o);
    static constexpr std::size_t FeedRoom(std::size_t pieceSize) {
        // No byte of a piece gives more than one (in UTF-16 text, two), but a character whose escape began
        // in the last piece gives up to three more (the four bytes of a surrogate
        // pair, from its last digit). The vector kernel stores whole vectors; it keeps
        // them inside what it reads, and the last 64 bytes are room to spare for that.
        // In the text form, UTF-16 takes two bytes for an ASCII character.
        return 2 * (pieceSize + 4) + 64;
    }
    bool finish();
    // Ready for the next page, as if just made, keeping the room it has grown, so that
    // a worker decodes page after page without allocating.
    void reset();

    const std::string& error() const { return m_error; }
    // The visitor message, once finish() succeeded (and only with `keepMessage`).
    const std::string& message() const { return m_message; }
    // The script elements whose bodies were read so far: 1, or more for a page in pieces.
    std::size_t pieces() const { return m_pieces; }
    // The body escapes characters ("%u"), not single bytes.
    bool escapesCharacters() const { return m_sawUnit; }

private:
    enum class State {
        Bom,
        Lead,
        LeadAfterLt,
        Declaration,
        Charset,
        CharsetLabel,
        CharsetEnd,
        Opening,
        Body,
        Percent,
        Hex1,
        Unit,
        Closing,
        Message,
        Failed
    };

    bool step(std::string_view piece, char*& o);
    bool front(std::string_view piece, std::size_t& i, char*& o);
    bool fail(std::string reason);
    void emit(std::string_view bytes, char*& o);
    void emitUtf8(char32_t cp, char*& o);
    void keepStart(std::string_view bytes, bool source = false);
    bool emitUnit(unsigned unit, char*& o);
    bool checkPrefix();
    bool checkTextPrefix();
    bool startText();
    // Decodes the body from p[i] on in vector form as far as it can; returns where it stopped.
    std::size_t vectorBody(const unsigned char* p, std::size_t n, std::size_t i, char*& o);

    State m_state = State::Bom;
    std::size_t m_matched = 0;       // bytes of the fixed piece matched so far
    bool m_inBreak = false;          // the body's end is a break to the next piece's
    std::size_t m_pieces = 1;
    unsigned m_pending = 0;          // value of the escape being read
    unsigned m_digits = 0;           // hexadecimal digits of a "%u" escape read so far
    unsigned m_highSurrogate = 0;    // the first half of a surrogate pair, waiting for its second
    bool m_sawUnit = false;          // the body has "%u" escapes: it stands for UTF-8 text
    bool m_sawHighByte = false;      // the body has bytes above 0x7F: it stands for single bytes
    std::uint64_t m_offset = 0;      // offset of the next byte of the page
    bool m_bom = false;              // the page begins with a byte-order mark
    std::string m_doctype;           // the declaration in front of the frame
    bool m_htmlComment = false;      // kHtmlComment stands in front of it
    bool m_sawCharset = false;       // an encoding is declared in front of the frame
    std::string m_charset;           // its label
    bool m_charsetNeedsUtf8 = false; // the label is there only for a source that is UTF-8 text
    bool m_textForm = false;         // the declaration in front is the text form's: the body is text in it
    std::unique_ptr<TextCodec> m_codec;
    std::unique_ptr<char[]> m_text; // the bytes of a piece's text in the text form, once encoded
    std::size_t m_textRoom = 0;
    std::string m_textBytes; // what the encoding's end adds
    bool m_textEnded = false; // the body has ended, and those bytes are written
    bool m_textEndOk = false;
    static constexpr std::size_t kTextEndRoom = 8;
    std::string_view m_textBom; // the UTF-16 mark, still to be written in front of the text
    bool m_startFromSource = false; // the prefix comes from the source's bytes, not from the text
    bool m_prefixChecked = false;
    // With a declared encoding in front and no "%u" escape yet, whether the source is
    // UTF-8 text, which the encoder writes as "%u" escapes and never byte by byte.
    Utf8Validator m_bodyText;
    std::uint64_t m_decoded = 0; // decoded bytes so far
    std::string m_start;         // the decoded source's (in UTF-16, text's) beginning, until the prefix is checked
    bool m_keepMessage;
    std::string m_message; // the message and closing as read so far
    std::string m_error;
};

} // namespace mantelix
