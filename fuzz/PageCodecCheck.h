// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace mantelix {

// Holds the page encoder and decoder to their promises on arbitrary `input`: read as
// a page, whatever DecodePage accepts decodes the same in pieces; read as a source
// (with a message and a table chosen by bytes of the input), the page decodes back
// to it exactly, is longer than it, and encoding in pieces gives the same page.
// Returns what was broken, or an empty string. Shared by the fuzz target and the
// test that replays its kept inputs.
std::string CheckPageCodec(std::string_view input);

} // namespace mantelix
