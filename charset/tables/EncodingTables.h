// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The indexes browsers decode legacy encodings with, made by scripts/make-encoding-tables.
// A code point of 0 stands for a pointer without a character (no index maps one to U+0000).
namespace mantelix::tables {

// The single-byte indexes: the characters of bytes 0x80 to 0xFF.
enum class SingleByteIndex {
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Count
};
extern const std::uint16_t kSingleByte[static_cast<int>(SingleByteIndex::Count)][128];

inline constexpr unsigned kJis0208Size = 11280;
inline constexpr unsigned kJis0212Size = 8836;
inline constexpr unsigned kEucKrSize = 23940;
inline constexpr unsigned kGb18030Size = 23940;
inline constexpr unsigned kBig5Size = 19782;
inline constexpr unsigned kGb18030RangesSize = 207;
inline constexpr unsigned kGb18030EncodeOnlySize = 18;

extern const std::uint16_t kJis0208[kJis0208Size];
extern const std::uint16_t kJis0212[kJis0212Size];
extern const std::uint16_t kEucKr[kEucKrSize];
// With GB18030-2022's 18 characters in place of the private-use ones they had before.
extern const std::uint16_t kGb18030[kGb18030Size];
// Big5's characters in plane 2 are kept as their low 16 bits, with the bit of each such
// pointer set here.
extern const std::uint16_t kBig5[kBig5Size];
extern const std::uint16_t kBig5Plane2[(kBig5Size + 15) / 16];
// gb18030's four-byte ranges: the first pointer of each and its code point.
extern const std::uint32_t kGb18030RangePointers[kGb18030RangesSize];
extern const std::uint32_t kGb18030RangeCodePoints[kGb18030RangesSize];
// The private-use characters that GB18030-2022 moved, each with the pointer whose bytes
// they still encode to: code point, pointer, code point, pointer...
extern const std::uint16_t kGb18030EncodeOnly[2 * kGb18030EncodeOnlySize];
// The full-width katakana of U+FF61 to U+FF9F.
extern const std::uint16_t kIso2022JpKatakana[63];

inline char32_t Big5CodePoint(unsigned pointer) {
    const char32_t low = kBig5[pointer];
    return (kBig5Plane2[pointer >> 4] >> (pointer & 15) & 1) != 0 ? 0x20000 + low : low;
}

} // namespace mantelix::tables
