// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace mantelix {

// What the body of an encoded page may hold from here on.
struct UnescapeOptions {
    bool highBytes = true;              // bytes above 0x7F, escaped or not
    bool units = true;                  // "%u" escapes
    std::size_t stopAfter = ~std::size_t{0}; // stop once this many bytes are written
    bool unitsSeen = false;             // the body had "%u" escapes before
};

struct Unescaped {
    std::size_t consumed = 0;
    std::size_t written = 0;
    bool sawHigh = false; // a byte above 0x7F was written
    bool sawUnit = false; // a "%u" escape was read
    bool stopped = false; // stopped before the end of what it was given
};

// Decodes the body of an encoded page from the start of [in, in + n) into `out`
// (room for n bytes), in whole blocks of vector width, as long as they hold only bytes
// that stand for themselves, "%XX" escapes and "%u" escapes of characters from U+0080
// to U+FFFF other than surrogates. Always stops behind a whole escape: in front of a
// block with anything else (the end of the body, a byte that cannot stand there, a
// malformed escape, what `options` rules out) or with a mix of bytes above 0x7F and
// "%u" escapes, once `stopAfter` bytes are written, or as far before the end as a
// block reads ahead (a block and five bytes, or on some instruction sets two blocks
// and one). Everything it leaves is for a reading one byte at a time, which also says
// what is wrong.
Unescaped UnescapeBody(const unsigned char* in, std::size_t n, char* out, const UnescapeOptions& options);

} // namespace mantelix
