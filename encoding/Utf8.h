#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mantelix {

// How many bytes at the start of [p, p + n) are ASCII (below 0x80).
std::size_t AsciiPrefixLength(const unsigned char* p, std::size_t n);

// A check of UTF-8 text fed piece by piece; a character may be split between pieces.
// Well-formed means as the Unicode standard has it: shortest forms only, no
// surrogates, nothing above U+10FFFF.
struct Utf8Scan {
    bool wellFormed = true;
    bool sawNonAscii = false;                // a character of two or more bytes was seen
    std::uint8_t pending = 0;                // continuation bytes the current character still needs
    std::uint8_t lower = 0x80, upper = 0xBF; // the range the next continuation byte must lie in
};

// Feeds the next piece. Once the text is found malformed the rest is not looked at.
void ScanUtf8(Utf8Scan& scan, const unsigned char* p, std::size_t n);
// Whether all pieces fed so far form well-formed UTF-8 that ends with a whole character.
inline bool EndsWellFormed(const Utf8Scan& scan) {
    return scan.wellFormed && scan.pending == 0;
}

// Whether `text` is well-formed UTF-8 with at least one character beyond ASCII.
bool IsValidUtf8WithNonAscii(std::string_view text);

} // namespace mantelix
