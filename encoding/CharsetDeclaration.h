// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mantelix {

// How much of the start of a page a browser looks through for a declared character
// encoding before it decodes the page.
inline constexpr std::size_t kPrescanWindow = 1024;

// The character encoding that the first kPrescanWindow bytes of a page declare, found
// as a browser's prescan finds it: the first <meta charset="..."> or <meta
// http-equiv="Content-Type" content="...; charset=..."> outside comments and other
// tags that names an encoding a browser knows. The label as the page gives it (case
// kept, surrounding white space left out); empty when there is none.
std::string DeclaredCharset(std::string_view start);

// The encoding a page declares as browsers take it: what DeclaredCharset finds, or
// else a declaration further on that still stands in the page's head (looked for in
// all of `window`), or else an XML declaration at the very start that names one.
std::string PageCharset(std::string_view window);

// Whether a browser knows `label` (in any case, with or without white space around
// it) as the name of a character encoding.
bool IsEncodingLabel(std::string_view label);

} // namespace mantelix
