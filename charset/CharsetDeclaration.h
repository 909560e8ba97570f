// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mantelix {

// How much of the start of a page a browser looks through for a declared character
// encoding before it decodes the page.
inline constexpr std::size_t kPrescanWindow = 1024;

// The encoding in which browsers read a page that declares none (in the locales of
// western Europe and America, and wherever they take it from its bytes).
inline constexpr std::string_view kUndeclaredCharset = "windows-1252";

// The character encoding that the first kPrescanWindow bytes of a page declare, found
// byte by byte as the standard's prescan finds it: the first <meta charset="..."> or
// <meta http-equiv="Content-Type" content="...; charset=..."> outside comments and
// other tags that names an encoding a browser knows (in the text of a <script> too).
// The label as the page gives it (case kept, surrounding white space left out); empty
// when there is none. What the front of an encoded page declares, and what earlier
// versions took a page to declare.
std::string DeclaredCharset(std::string_view start);

// The encoding a page declares as browsers take it: the first declaration outside
// comments and the text of <script>, <style>, <title>, <textarea>, <noscript>, <xmp>
// and their like, whose tag begins within the first kPrescanWindow bytes or further
// on while the head goes on (looked for in all of `window`); or else an XML
// declaration at the very start that names one.
std::string PageCharset(std::string_view window);

// Whether a browser knows `label` (in any case, with or without white space around
// it) as the name of a character encoding.
bool IsEncodingLabel(std::string_view label);

} // namespace mantelix
