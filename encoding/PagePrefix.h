// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/CharsetDeclaration.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mantelix {

// How much of the start of a source is looked at for what goes in front of the frame.
inline constexpr std::size_t kPrefixWindow = 64 * 1024;
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What an encoded page carries in front of its script frame. A browser reads a
// byte-order mark, a document type declaration and a declared character encoding
// only near the very start of the file; written by the script they come too late
// (quirks mode, a stray character, style sheets and scripts read in another
// character set than the page's).
struct PagePrefix {
    bool bom = false;    // the source begins with a UTF-8 byte-order mark (the body leaves it out)
    std::string doctype; // the declaration the source begins with, exactly as it stands; or empty
    std::string charset; // the encoding label declared in front of the frame; or empty

    std::string text() const;
    bool operator==(const PagePrefix&) const = default;
};

// "<meta charset="label">", the one form in which a page declares its encoding in front of the frame.
std::string CharsetDeclaration(std::string_view label);

// The prefix for a source whose first min(size, kPrefixWindow) bytes are `start`:
// a byte-order mark, then white space, then "<!DOCTYPE" in any case up to the first
// ">", which must lie inside the window; then the encoding the source declares, or
// "utf-8" for a source in the `unicode` form that declares none. The declaration is
// left out where it would not end inside the first kPrescanWindow bytes of the page.
PagePrefix FindPagePrefix(std::string_view start, bool unicode);

} // namespace mantelix
