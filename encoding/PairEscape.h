// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/Escape.h"

#include <cstddef>
#include <cstdint>

namespace mantelix {

struct PairsEscaped {
    std::size_t consumed = 0; // always ends before a character
    std::size_t written = 0;
};

// Escapes a text in a double-byte encoding whose leads are 0x81 to 0xFE (so that in a
// run of them every other byte is a lead again) straight into what EscapeUtf8 writes for
// its characters: ASCII as EscapeBytes does, a pair as "%u" and its code unit. `pairUnit`
// holds the unit of lead and byte after it at (lead - 0x80) << 8 | byte, 0 for a pair that
// is no character coming back. Goes on from in[0], which starts a character, in blocks of
// 64 bytes, up to the first block that holds anything else (a byte that is a character
// alone or none, a pair without a unit) or too near the end; what is left is the
// caller's. Only on processors with byte compress; elsewhere it takes nothing.
PairsEscaped EscapePairBlocks(const unsigned char* in, std::size_t n, const std::uint16_t* pairUnit, char* out,
                              const EscapeTable& table);

} // namespace mantelix
