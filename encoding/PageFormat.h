// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace mantelix::page {

// The fixed pieces of an encoded page, in the order they stand in the file.
inline constexpr std::string_view kHeader = "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--";
inline constexpr std::string_view kLineBreak = "\r\n";
inline constexpr std::string_view kCallOpening = "document.write(unescape(\"";
inline constexpr std::string_view kCallClosing = "\"));//  End --></SCRIPT><NOSCRIPT>";
inline constexpr std::string_view kClosing = "</NOSCRIPT></HEAD></HTML>";
// A page in pieces: between two bodies, the end of one script element and the start of
// the next, each element whole and of the same form as the first.
inline constexpr std::string_view kPieceBreak =
    "\"));//  End --></SCRIPT><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"";

// A declared character encoding in front of the frame: the opening, the label, the
// closing.
inline constexpr std::string_view kCharsetOpening = "<meta charset=\"";
inline constexpr std::string_view kCharsetClosing = "\">";
// The same for a body that is the page's text in that encoding rather than UTF-8 text.
inline constexpr std::string_view kTextCharsetOpening = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";

static_assert(kHeader.size() == 46 && kCallOpening.size() == 25 && kCallClosing.size() == 34 &&
              kClosing.size() == 25);
static_assert(kPieceBreak.size() == 24 + 34 + 2 + 25);

} // namespace mantelix::page
