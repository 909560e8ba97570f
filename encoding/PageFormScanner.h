// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/PageEnd.h"
#include "encoding/PagePrefix.h"
#include "charset/TextCodec.h"
#include "encoding/Utf8.h"

#include <memory>
#include <string>
#include <string_view>

namespace mantelix {

// How a source is encoded. It depends on the whole source, so it is worked out in a
// pass of its own before the first byte of the page is written.
struct PageForm {
    PagePrefix prefix;
    // The body (the source without its byte-order mark) is valid UTF-8 with at least
    // one character above ASCII: those characters become "%uXXXX" escapes, so that
    // unescape gives back characters rather than their single bytes.
    bool unicode = false;
    // With prefix.textForm: the body is the page's text in the encoding prefix.charset
    // names (a byte-order mark of UTF-16 left out), every character above ASCII
    // written as "%uXXXX" escapes.

    bool operator==(const PageForm&) const = default;
};

// How much of the start of a source the scanner reads before it can foresee the form:
// room enough that the start of a UTF-16 source gives kPrefixWindow bytes of text.
inline constexpr std::size_t kFormWindow = 2 * kPrefixWindow;

// The bytes of a UTF-16 byte-order mark at the start of `start`: 2, or 0.
std::size_t Utf16BomSize(std::string_view start);

// Works out the form of a source fed to it in consecutive pieces; with `findEnd`,
// also where the source ends (which takes a pass of a tokenizer over all of it).
class PageFormScanner {
public:
    explicit PageFormScanner(bool findEnd = false) : m_findEnd(findEnd) {}

    void feed(std::string_view piece);
    PageForm finish();

    // Once kFormWindow bytes are fed: the form the source has if the rest of it is as
    // its start (UTF-8 stays UTF-8, text in another encoding stays that), as finish()
    // would give it.
    PageForm foreseen() const;
    // For a source whose rest is checked for UTF-8 elsewhere (by the encoder, in the
    // Unicode form foreseen): only where it ends is followed. finish() then gives
    // end() alone; its form does not count.
    void feedEndOnly(std::string_view piece);
    // Once finished, with `findEnd`: where the source leaves the parser at its end.
    const PageEnd& end() const { return m_pageEnd; }

private:
    void flushWindow();
    PageForm formFor(bool utf8Valid, bool textEnds) const;
    // With `keepText`, the text's start is kept in m_text too.
    void feedText(std::string_view piece, bool keepText = false);

    std::string m_window;   // the start of the source, up to kScanWindow bytes
    bool m_flushed = false; // m_window has gone through the validator
    Utf8Validator m_validator;
    // The encoding the page's text is in, when not UTF-8, and whether all of the text
    // so far comes back to its bytes.
    std::unique_ptr<TextCodec> m_codec;
    std::string m_label; // the label the page declares for it
    bool m_textOk = false;
    bool m_textAboveAscii = false; // the text so far holds a character above ASCII
    // The page declares nothing, and m_codec is kUndeclaredCharset's; and whether some
    // byte so far stands for another character there than in Latin-1.
    bool m_undeclared = false;
    bool m_differsFromLatin1 = false;
    std::unique_ptr<char[]> m_staged; // the text of a block of the page in UTF-8, scratch
    std::string m_text;     // the start of UTF-16 text in UTF-8, for its prefix
    bool m_findEnd;
    PageEndScanner m_end;
    PageEnd m_pageEnd;
};

// The form of `source` as a whole.
PageForm ExaminePage(std::string_view source);

// Where `source` leaves the parser at its end.
PageEnd FindPageEnd(std::string_view source);

} // namespace mantelix
