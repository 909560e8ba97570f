// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mantelix {

// The source bytes of the first script element of a page in pieces: small, so the top
// of the page is in the document, styled and painted, before the rest has arrived.
inline constexpr std::size_t kFirstPieceSize = 16 * 1024;
// And of each one after it.
inline constexpr std::size_t kLaterPieceSize = 256 * 1024;

// Finds where a page written by several script elements may pass from one to the
// next. The next script element of the frame is parsed wherever the written text left
// the parser, so a place counts only where the parser is in the body's ordinary
// content, in front of a tag or a comment (never inside text): not inside a tag, a comment or raw text, not
// in SVG or MathML, a template, a table or a select, not before the body has begun
// (in the head the element would stay there) and not after a frameset, the end of the
// body or <plaintext>. Follows the tokenizer as PageEndScanner does; of the tree it
// keeps only what rules places out.
class PieceCuts {
public:
    explicit PieceCuts(std::size_t first = kFirstPieceSize, std::size_t later = kLaterPieceSize)
        : m_first(first), m_later(later) {}

    // Reads on through `piece`, the bytes that follow what it has read so far. Returns
    // the offset in `piece` of the next place to cut, once the current piece has its
    // size; the bytes in front of it are read and the caller goes on with the rest.
    // npos where there is none in `piece` (all of it read).
    std::size_t next(std::string_view piece);

    // The pieces so far: 1 plus the places returned.
    std::size_t pieces() const { return m_cuts + 1; }

private:
    enum class State : std::uint8_t {
        Data,
        TagOpen,
        EndTagOpen,
        TagName,
        InTag,
        AfterEquals,
        AttrValueDq,
        AttrValueSq,
        AttrValueUnq,
        MarkupOpen,
        Comment,
        BogusComment,
        RawText,
        CData
    };

    void step(char c);
    void endTag();
    bool mayCut() const {
        return m_bodyStarted && !m_never && m_tables == 0 && m_templates == 0 && m_foreign == 0 && !m_select;
    }

    std::size_t m_first, m_later;
    std::size_t m_since = 0; // source bytes of the current piece
    std::size_t m_cuts = 0;
    State m_state = State::Data;
    std::string m_name; // the tag's name, lower case, as far as it matters
    bool m_end = false;
    bool m_selfClosing = false;
    std::string m_markup;    // after "<!"
    std::string m_raw;       // the raw-text element open
    std::size_t m_close = 0; // in raw text: how much of "</name" has been read
    char m_tail[3] = {};     // the last bytes of a comment or CDATA section
    std::size_t m_commentLength = 0;
    bool m_bodyStarted = false;
    bool m_never = false; // a frameset, the body's end or <plaintext>: no place from here on
    int m_tables = 0;
    int m_templates = 0;
    int m_foreign = 0;
    bool m_select = false;
};

} // namespace mantelix
