// SPDX-License-Identifier: MIT
#pragma once

#include "charset/CharsetDeclaration.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mantelix {

// How much of the start of a source is looked at for what goes in front of the frame.
inline constexpr std::size_t kPrefixWindow = 64 * 1024;
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// In front of an XHTML document type. A browser that takes a file's type from its
// first 256 bytes (as the desktop's type guessing does, which WebKitGTK asks) finds
// the XHTML public identifier there and parses the page as XML, which the frame is
// not; behind this comment it finds a comment and no identifier, and takes HTML. A
// comment before the declaration leaves the page's mode as it is.
inline constexpr std::string_view kHtmlComment =
    "<!-- Diese Seite ist HTML. Ohne diesen Kommentar liest mancher Browser sie als Datei wegen ihrer "
    "XHTML-Deklaration als XML, denn er erkennt die Art einer Datei an ihren ersten 256 Bytes; der Kommentar "
    "schiebt die Deklaration dahinter, und der Modus der Seite bleibt derselbe. -->";
static_assert(kHtmlComment.size() > 256);

// Whether the document type declaration `doctype` gets kHtmlComment in front: it names
// XHTML (in any case) anywhere.
bool NeedsHtmlComment(std::string_view doctype);

// What an encoded page carries in front of its script frame. A browser reads a
// byte-order mark, a document type declaration and a declared character encoding
// only near the very start of the file; written by the script they come too late
// (quirks mode, a stray character, style sheets and scripts read in another
// character set than the page's).
struct PagePrefix {
    bool bom = false;    // the source begins with a UTF-8 byte-order mark (the body leaves it out)
    std::string doctype; // the declaration the source begins with, exactly as it stands; or empty
                         // (written behind kHtmlComment where NeedsHtmlComment says so)
    std::string charset; // the encoding label declared in front of the frame; or empty
    // The body is the page's text in `charset` (not UTF-8), which the declaration in
    // front says in its other form, so that a decoder tells it from UTF-8 text.
    bool textForm = false;

    std::string text() const;
    bool operator==(const PagePrefix&) const = default;
};

// "<meta charset="label">": how a page of UTF-8 text or single bytes declares its
// encoding in front of the frame.
std::string CharsetDeclaration(std::string_view label);

// "<meta http-equiv="Content-Type" content="text/html; charset=label">": the same for
// a browser, and the form that says the body is text in that encoding.
std::string TextCharsetDeclaration(std::string_view label);

// Which pages' prefixes are found how: today's; as versions before kHtmlComment found
// them, whose fronts had none, so that it took nothing of the first kPrescanWindow
// bytes; or as versions before those found them (the declaration only right at the
// start, the encoding only in the first kPrescanWindow bytes, and no comment either). A
// decoder still takes them all.
enum class PrefixRules { Today, BeforeComment, Before };

// The prefix for a source whose first min(size, kPrefixWindow) bytes are `start`:
// a byte-order mark, then what a parser passes over before a document type
// declaration (white space, comments, "<?...>"), then "<!DOCTYPE" in any case up to
// the first ">", which must lie inside the window; then the encoding the source
// declares (PageCharset), or "utf-8" for a source in the `unicode` form that declares
// none. The declaration is left out where it would not end inside the first
// kPrescanWindow bytes of the page.
PagePrefix FindPagePrefix(std::string_view start, bool unicode, PrefixRules rules = PrefixRules::Today);

// The document type declaration as a parser reaches it at the start of `start` (after
// a UTF-8 byte-order mark, if any); empty when there is none.
std::string FindDoctype(std::string_view start, PrefixRules rules = PrefixRules::Today);

} // namespace mantelix
