// SPDX-License-Identifier: MIT
#include "charset/TextCodec.h"

#include "charset/Utf8Char.h"
#include "charset/tables/EncodingTables.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <mutex>
#include <vector>

namespace mantelix {

namespace {

using tables::SingleByteIndex;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

char* putUtf8(char32_t cp, char* o) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return o;
}

// A character of the BMP above ASCII as the fast paths store it: its UTF-8 bytes in the
// low three bytes (written as one word, little-endian), their count in the top one.
std::uint32_t packUtf8(char32_t cp) {
    char bytes[4] = {};
    const auto size = static_cast<std::uint32_t>(putUtf8(cp, bytes) - bytes);
    std::uint32_t packed = 0;
    std::memcpy(&packed, bytes, 3);
    return packed | size << 24;
}

char* putPacked(std::uint32_t packed, char* o) {
    std::memcpy(o, &packed, 4);
    return o + (packed >> 24);
}

// Copies ASCII at p[i], sixteen or eight bytes at a time; the store may run past it,
// which what follows overwrites. True where it went on by ASCII alone; false where p[i]
// is then a byte above ASCII, which the caller takes at once: to go round again and
// find that out from the bytes would make every such byte wait for them.
inline bool copyAscii(const unsigned char* p, std::size_t n, std::size_t& i, char*& o) {
#ifdef __SSE2__
    if (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            i += 16;
            o += 16;
            return true;
        }
        const auto ascii = static_cast<std::size_t>(__builtin_ctz(high));
        i += ascii;
        o += ascii;
        return false;
    }
#endif
    if (i + 8 > n) {
        if (p[i] >= 0x80)
            return false;
        *o++ = static_cast<char>(p[i++]);
        return true;
    }
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    std::memcpy(o, &word, 8);
    const std::uint64_t high = word & 0x8080808080808080u;
    if (high == 0) {
        i += 8;
        o += 8;
        return true;
    }
    const auto ascii = static_cast<std::size_t>(__builtin_ctzll(high) / 8);
    i += ascii;
    o += ascii;
    return false;
}

// The character of two or three bytes of UTF-8 at p[i] (of the BMP, no surrogate), or
// 0 with `size` 0 for anything else, which the slow way then reads.
inline char32_t shortUtf8(const unsigned char* p, std::size_t n, std::size_t i, std::size_t& size) {
    const unsigned b = p[i];
    size = 0;
    if (b >= 0xC2 && b <= 0xDF && i + 2 <= n && (p[i + 1] & 0xC0) == 0x80) {
        size = 2;
        return (b & 0x1F) << 6 | (p[i + 1] & 0x3F);
    }
    if ((b & 0xF0) == 0xE0 && i + 3 <= n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
        const char32_t cp = (b & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        size = 3;
        return cp;
    }
    return 0;
}

// The bytes of the UTF-8 character that starts with `b`, as its first byte tells.
inline std::size_t utf8Size(unsigned b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

enum class Family {
    Utf8,
    Utf16,
    SingleByte,
    UserDefined, // declared in a page, browsers read it as windows-1252
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Refused,
};

struct Encoding {
    std::string_view name; // as browsers name it
    Family family;
    SingleByteIndex index;
    std::initializer_list<std::string_view> labels;
};

constexpr SingleByteIndex kNone = SingleByteIndex::Count;

// clang-format off
const Encoding kEncodings[] = {
    {"UTF-8", Family::Utf8, kNone, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"IBM866", Family::SingleByte, SingleByteIndex::Ibm866, {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2", Family::SingleByte, SingleByteIndex::Iso8859_2, {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2", "latin2"}},
    {"ISO-8859-3", Family::SingleByte, SingleByteIndex::Iso8859_3, {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3", "latin3"}},
    {"ISO-8859-4", Family::SingleByte, SingleByteIndex::Iso8859_4, {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4", "latin4"}},
    {"ISO-8859-5", Family::SingleByte, SingleByteIndex::Iso8859_5, {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5", "iso_8859-5:1988"}},
    {"ISO-8859-6", Family::SingleByte, SingleByteIndex::Iso8859_6, {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7", Family::SingleByte, SingleByteIndex::Iso8859_7, {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8", Family::SingleByte, SingleByteIndex::Iso8859_8, {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
    {"ISO-8859-8-I", Family::SingleByte, SingleByteIndex::Iso8859_8, {"csiso88598i", "iso-8859-8-i", "logical"}},
    {"ISO-8859-10", Family::SingleByte, SingleByteIndex::Iso8859_10, {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", Family::SingleByte, SingleByteIndex::Iso8859_13, {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", Family::SingleByte, SingleByteIndex::Iso8859_14, {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15", Family::SingleByte, SingleByteIndex::Iso8859_15, {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", Family::SingleByte, SingleByteIndex::Iso8859_16, {"iso-8859-16"}},
    {"KOI8-R", Family::SingleByte, SingleByteIndex::Koi8R, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {"KOI8-U", Family::SingleByte, SingleByteIndex::Koi8U, {"koi8-ru", "koi8-u"}},
    {"macintosh", Family::SingleByte, SingleByteIndex::Macintosh, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"windows-874", Family::SingleByte, SingleByteIndex::Windows874, {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"windows-1250", Family::SingleByte, SingleByteIndex::Windows1250, {"cp1250", "windows-1250", "x-cp1250"}},
    {"windows-1251", Family::SingleByte, SingleByteIndex::Windows1251, {"cp1251", "windows-1251", "x-cp1251"}},
    {"windows-1252", Family::SingleByte, SingleByteIndex::Windows1252, {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"}},
    {"windows-1253", Family::SingleByte, SingleByteIndex::Windows1253, {"cp1253", "windows-1253", "x-cp1253"}},
    {"windows-1254", Family::SingleByte, SingleByteIndex::Windows1254, {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"windows-1255", Family::SingleByte, SingleByteIndex::Windows1255, {"cp1255", "windows-1255", "x-cp1255"}},
    {"windows-1256", Family::SingleByte, SingleByteIndex::Windows1256, {"cp1256", "windows-1256", "x-cp1256"}},
    {"windows-1257", Family::SingleByte, SingleByteIndex::Windows1257, {"cp1257", "windows-1257", "x-cp1257"}},
    {"windows-1258", Family::SingleByte, SingleByteIndex::Windows1258, {"cp1258", "windows-1258", "x-cp1258"}},
    {"x-mac-cyrillic", Family::SingleByte, SingleByteIndex::XMacCyrillic, {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {"GBK", Family::Gbk, kNone, {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
    {"gb18030", Family::Gb18030, kNone, {"gb18030"}},
    {"Big5", Family::Big5, kNone, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", Family::EucJp, kNone, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", Family::Iso2022Jp, kNone, {"csiso2022jp", "iso-2022-jp"}},
    {"Shift_JIS", Family::ShiftJis, kNone, {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {"EUC-KR", Family::EucKr, kNone, {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
    {"replacement", Family::Refused, kNone, {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {"UTF-16BE", Family::Utf16, kNone, {"unicodefffe", "utf-16be"}},
    {"UTF-16LE", Family::Utf16, kNone, {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {"windows-1252", Family::UserDefined, SingleByteIndex::Windows1252, {"x-user-defined"}},
};
// clang-format on

const Encoding* findEncoding(std::string_view label) {
    label = trimmed(label);
    for (const Encoding& e : kEncodings) {
        for (std::string_view known : e.labels) {
            if (known.size() == label.size() &&
                std::equal(known.begin(), known.end(), label.begin(), [](char a, char b) { return a == lower(b); }))
                return &e;
        }
    }
    return nullptr;
}

// Reads UTF-8 arriving in pieces, one character at a time.
class Utf8Reader {
public:
    // Calls `take(cp)` for each character of `piece`; false at bytes that are not UTF-8.
    template <typename Take> bool read(std::string_view piece, Take&& take) {
        return read(piece, take, [&](std::string_view run) {
            for (const char c : run)
                if (!take(static_cast<char32_t>(c)))
                    return false;
            return true;
        });
    }
    // The same with runs of ASCII handed to `takeAscii` at once.
    template <typename Take, typename TakeAscii> bool read(std::string_view piece, Take&& take, TakeAscii&& takeAscii) {
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const std::size_t n = piece.size();
        std::size_t i = 0;
        if (m_cutSize > 0) {
            while (i < n && m_cutSize < sizeof m_cut) {
                m_cut[m_cutSize++] = p[i++];
                char32_t cp = 0;
                const int len = DecodeUtf8Char(m_cut, m_cutSize, cp);
                if (len < 0)
                    return false;
                if (len > 0) {
                    if (!take(cp))
                        return false;
                    i -= m_cutSize - static_cast<std::size_t>(len);
                    m_cutSize = 0;
                    break;
                }
            }
            if (m_cutSize > 0)
                return i == n;
        }
        while (i < n) {
            if (p[i] < 0x80) {
                const std::size_t run = AsciiPrefixLength(p + i, n - i);
                if (!takeAscii(piece.substr(i, run)))
                    return false;
                i += run;
                continue;
            }
            char32_t cp = 0;
            const int len = DecodeUtf8Char(p + i, n - i, cp);
            if (len < 0)
                return false;
            if (len == 0) {
                std::copy(p + i, p + n, m_cut);
                m_cutSize = n - i;
                return true;
            }
            if (!take(cp))
                return false;
            i += static_cast<std::size_t>(len);
        }
        return true;
    }
    bool finish() const { return m_cutSize == 0; }
    // Whether the last piece ended inside a character.
    bool cutting() const { return m_cutSize > 0; }
    void reset() { m_cutSize = 0; }

private:
    unsigned char m_cut[4] = {};
    std::size_t m_cutSize = 0;
};

// Encodes UTF-8 text at `o`: ASCII and the characters `put(cp, o)` writes (false for
// those it leaves) without a call each, the rest one character at a time through
// `reader` and `take(cp, o)`. Null where `take` refuses a character or the text is not UTF-8.
template <typename Put, typename Take>
char* encodeUtf8Fast(std::string_view utf8, char* o, Utf8Reader& reader, Put&& put, Take&& take) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    const auto slow = [&](std::size_t at, std::size_t size) {
        return reader.read(utf8.substr(at, size), [&](char32_t cp) { return take(cp, o); });
    };
    std::size_t i = 0;
    // The rest of a character the last piece ended inside of.
    for (; i < n && reader.cutting(); ++i)
        if (!slow(i, 1))
            return nullptr;
    while (i < n) {
        if (copyAscii(p, n, i, o))
            continue;
        std::size_t size = 0;
        const char32_t cp = shortUtf8(p, n, i, size);
        if (size != 0 && put(cp, o)) {
            i += size;
            continue;
        }
        size = std::min(utf8Size(p[i]), n - i);
        if (!slow(i, size))
            return nullptr;
        i += size;
    }
    return o;
}

// Each byte's character in a single-byte encoding, with the bytes that do not come back
// as themselves (undefined, or a later byte of a character an earlier one has) left out.
std::array<char32_t, 256> buildByteTable(SingleByteIndex index) {
    std::array<char32_t, 256> t{};
    const std::uint16_t* high = tables::kSingleByte[static_cast<int>(index)];
    for (unsigned b = 0; b < 0x100; ++b)
        t[b] = b < 0x80 ? b : high[b - 0x80] != 0 ? high[b - 0x80] : kNoCharacter;
    for (unsigned b = 0x80; b < 0x100; ++b)
        for (unsigned a = 0x80; a < b && t[b] != kNoCharacter; ++a)
            if (t[a] == t[b])
                t[b] = kNoCharacter;
    return t;
}

// The byte of each character above ASCII in a single-byte encoding (0 for none), made
// once for each index a page needs; only decoding a page encodes.
const std::vector<std::uint8_t>& singleByteReverse(SingleByteIndex index) {
    constexpr auto kCount = static_cast<std::size_t>(SingleByteIndex::Count);
    static std::once_flag once[kCount];
    static std::vector<std::uint8_t> reverse[kCount];
    const auto i = static_cast<std::size_t>(index);
    std::call_once(once[i], [&] {
        const std::array<char32_t, 256> bytes = buildByteTable(index);
        reverse[i].assign(0x10000, 0);
        for (unsigned b = 0x80; b < 0x100; ++b)
            if (bytes[b] != kNoCharacter)
                reverse[i][bytes[b]] = static_cast<std::uint8_t>(b);
    });
    return reverse[i];
}

class SingleByteCodec final : public TextCodec {
public:
    SingleByteCodec(std::string_view name, SingleByteIndex index, bool userDefined)
        : TextCodec(Kind::SingleByte, std::string(name)), m_index(index), m_userDefined(userDefined) {
        // Made once for each index: a site's pages each make a codec, twice.
        struct Tables {
            std::array<char32_t, 256> bytes;
            std::array<std::uint32_t, 128> packed;
            std::array<std::uint16_t, 128> units;
        };
        static std::once_flag once[static_cast<std::size_t>(SingleByteIndex::Count)];
        static Tables cached[static_cast<std::size_t>(SingleByteIndex::Count)];
        const auto i = static_cast<std::size_t>(index);
        std::call_once(once[i], [&] {
            cached[i].bytes = buildByteTable(index);
            for (unsigned b = 0x80; b < 0x100; ++b) {
                const char32_t cp = cached[i].bytes[b];
                cached[i].packed[b - 0x80] = cp != kNoCharacter ? packUtf8(cp) : 0;
                cached[i].units[b - 0x80] = cp < 0x10000 ? static_cast<std::uint16_t>(cp) : 0;
            }
        });
        m_bytes = cached[i].bytes;
        m_packed = &cached[i].packed;
        m_units = cached[i].units.data();
        m_everyByte = std::find(m_bytes.begin(), m_bytes.end(), kNoCharacter) == m_bytes.end();
    }

    char* decodeUtf8(std::string_view piece, char* o) override {
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const std::size_t n = piece.size();
        std::uint32_t missing = 0;
        for (std::size_t i = 0; i < n;) {
            if (copyAscii(p, n, i, o))
                continue;
            // A byte without a character writes nothing; the piece is refused at its end.
            const std::uint32_t packed = (*m_packed)[p[i++] - 0x80];
            missing |= packed == 0;
            o = putPacked(packed, o);
        }
        return missing != 0 ? nullptr : o;
    }

    bool decode(std::string_view piece, std::u32string& out) override {
        for (const char c : piece) {
            const char32_t cp = m_bytes[static_cast<unsigned char>(c)];
            if (cp == kNoCharacter)
                return false;
            out.push_back(cp);
        }
        return true;
    }
    bool finishDecode() override { return true; }
    bool comesBack(std::string_view piece) override { return bytesComeBack(piece); }
    Units units() const override { return {m_units, nullptr}; }

    bool encode(std::string_view utf8, std::string& out) override {
        if (m_reverse == nullptr)
            m_reverse = &singleByteReverse(m_index);
        return m_reader.read(
            utf8,
            [&](char32_t cp) {
                const int b = byteOf(cp);
                if (b < 0)
                    return false;
                out.push_back(static_cast<char>(b));
                return true;
            },
            [&](std::string_view run) {
                out.append(run);
                return true;
            });
    }

    char* encodeTo(std::string_view utf8, char* o) override {
        if (m_reverse == nullptr)
            m_reverse = &singleByteReverse(m_index);
        const std::uint8_t* reverse = m_reverse->data();
        return encodeUtf8Fast(
            utf8, o, m_reader,
            [&](char32_t cp, char*& to) {
                if (reverse[cp] == 0)
                    return false;
                *to++ = static_cast<char>(reverse[cp]);
                return true;
            },
            [&](char32_t cp, char*& to) {
                const int b = byteOf(cp);
                if (b < 0)
                    return false;
                *to++ = static_cast<char>(b);
                return true;
            });
    }
    bool finishEncode(std::string&) override { return m_reader.finish(); }
    void reset() override { m_reader.reset(); }

private:
    // The byte of `cp`, or -1 for none.
    int byteOf(char32_t cp) const {
        if (cp < 0x80)
            return static_cast<int>(cp);
        // Earlier versions wrote a page declaring x-user-defined as the characters
        // that encoding gives its bytes; those pages still decode.
        if (m_userDefined && cp >= 0xF780 && cp <= 0xF7FF)
            return static_cast<int>(cp - 0xF780 + 0x80);
        const std::uint8_t b = cp < 0x10000 ? (*m_reverse)[cp] : 0;
        return b == 0 ? -1 : b;
    }

    SingleByteIndex m_index;
    bool m_userDefined;
    const std::array<std::uint32_t, 128>* m_packed; // each byte's character above ASCII, packed; 0 for none
    const std::uint16_t* m_units;                   // the same as UTF-16 code units
    const std::vector<std::uint8_t>* m_reverse = nullptr;
    Utf8Reader m_reader;
};

class Utf16Codec final : public TextCodec {
public:
    explicit Utf16Codec(bool bigEndian)
        : TextCodec(bigEndian ? Kind::Utf16Be : Kind::Utf16Le, bigEndian ? "UTF-16BE" : "UTF-16LE"), m_big(bigEndian) {}

    bool decode(std::string_view piece, std::u32string& out) override {
        for (const char c : piece) {
            if (!m_haveByte) {
                m_byte = static_cast<unsigned char>(c);
                m_haveByte = true;
                continue;
            }
            m_haveByte = false;
            const auto b = static_cast<unsigned char>(c);
            const unsigned unit = m_big ? (m_byte << 8 | b) : (static_cast<unsigned>(b) << 8 | m_byte);
            if (m_high != 0) {
                if (unit < 0xDC00 || unit > 0xDFFF)
                    return false;
                out.push_back(0x10000 + ((m_high - 0xD800) << 10) + (unit - 0xDC00));
                m_high = 0;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                m_high = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return false;
            } else {
                out.push_back(unit);
            }
        }
        return true;
    }
    bool finishDecode() override { return !m_haveByte && m_high == 0; }

    bool encode(std::string_view utf8, std::string& out) override {
        return m_reader.read(utf8, [&](char32_t cp) {
            if (cp >= 0x10000) {
                cp -= 0x10000;
                unit(0xD800 + (cp >> 10), out);
                unit(0xDC00 + (cp & 0x3FF), out);
            } else {
                unit(cp, out);
            }
            return true;
        });
    }
    bool finishEncode(std::string&) override { return m_reader.finish(); }
    void reset() override {
        m_haveByte = false;
        m_high = 0;
        m_reader.reset();
    }

private:
    void unit(char32_t u, std::string& out) const {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out.push_back(m_big ? hi : lo);
        out.push_back(m_big ? lo : hi);
    }

    bool m_big;
    bool m_haveByte = false;
    unsigned m_byte = 0;
    unsigned m_high = 0;
    Utf8Reader m_reader;
};

// ---- The Chinese, Japanese and Korean encodings --------------------------------------

constexpr std::uint16_t kNoPointer = 0xFFFF;

// What an encoder needs of an index, and what its decoder checks against: the pointer
// each character encodes to, and for each pointer whether its character encodes back to
// it (not so for a character that has an earlier pointer, or one the encoder writes
// otherwise).
struct IndexBack {
    std::vector<std::uint16_t> pointer;       // by code point of the BMP
    std::vector<std::uint16_t> plane2Pointer; // by code point - 0x20000 (Big5 only)
    std::vector<std::uint64_t> comesBack;     // a bit for each pointer

    bool back(unsigned p) const { return (comesBack[p >> 6] >> (p & 63) & 1) != 0; }
};

// `codePoint(p)` is the index; `encodes(p)` whether the encoder may write pointer p;
// `last(cp)` whether the encoder takes the last pointer of cp rather than the first.
// `encoderPointer(cp)` then tells what the encoder writes for cp (kNoPointer for none
// or for other bytes than a pointer's).
template <typename CodePoint, typename Encodes, typename Last>
IndexBack buildIndexBack(unsigned size, CodePoint codePoint, Encodes encodes, Last last) {
    IndexBack t;
    t.pointer.assign(0x10000, kNoPointer);
    t.comesBack.assign((size + 63) / 64, 0);
    for (unsigned p = 0; p < size; ++p) {
        const char32_t cp = codePoint(p);
        if (cp == 0 || !encodes(p))
            continue;
        std::uint16_t* slot = nullptr;
        if (cp < 0x10000) {
            slot = &t.pointer[cp];
        } else {
            if (t.plane2Pointer.empty())
                t.plane2Pointer.assign(0x10000, kNoPointer);
            slot = &t.plane2Pointer[cp - 0x20000];
        }
        if (*slot == kNoPointer || last(cp))
            *slot = static_cast<std::uint16_t>(p);
    }
    return t;
}

template <typename CodePoint, typename EncoderPointer>
void markComesBack(IndexBack& t, unsigned size, CodePoint codePoint, EncoderPointer encoderPointer) {
    for (unsigned p = 0; p < size; ++p) {
        const char32_t cp = codePoint(p);
        if (cp != 0 && encoderPointer(cp) == p)
            t.comesBack[p >> 6] |= std::uint64_t{1} << (p & 63);
    }
}

std::uint16_t lookUp(const IndexBack& t, char32_t cp) {
    if (cp < 0x10000)
        return t.pointer[cp];
    if (cp >= 0x20000 && cp < 0x30000 && !t.plane2Pointer.empty())
        return t.plane2Pointer[cp - 0x20000];
    return kNoPointer;
}

// gb18030's two-byte pointers, with the private-use characters that GB18030-2022 moved
// encoding to their old bytes.
const IndexBack& gb18030Back() {
    static const IndexBack t = [] {
        const auto cp = [](unsigned p) { return static_cast<char32_t>(tables::kGb18030[p]); };
        IndexBack back = buildIndexBack(
            tables::kGb18030Size, cp, [](unsigned) { return true; }, [](char32_t) { return false; });
        for (unsigned i = 0; i < tables::kGb18030EncodeOnlySize; ++i)
            back.pointer[tables::kGb18030EncodeOnly[2 * i]] = tables::kGb18030EncodeOnly[2 * i + 1];
        // The index maps 0xA3 0xA0 to U+3000, which has earlier bytes, and the encoder
        // refuses U+E5E5.
        back.pointer[0xE5E5] = kNoPointer;
        markComesBack(back, tables::kGb18030Size, cp, [&](char32_t c) { return lookUp(back, c); });
        return back;
    }();
    return t;
}

// Big5's encoder writes no pointer of the Hong Kong extensions below 0xA1 0x40, and
// takes the last of two pointers for a few characters.
const IndexBack& big5Back() {
    static const IndexBack t = [] {
        constexpr unsigned kFirstEncoded = (0xA1 - 0x81) * 157;
        const auto cp = [](unsigned p) { return tables::Big5CodePoint(p); };
        IndexBack back = buildIndexBack(
            tables::kBig5Size, cp, [](unsigned p) { return p >= kFirstEncoded; },
            [](char32_t c) {
                return c == 0x2550 || c == 0x255E || c == 0x2561 || c == 0x256A || c == 0x5341 || c == 0x5345;
            });
        markComesBack(back, tables::kBig5Size, cp, [&](char32_t c) { return lookUp(back, c); });
        return back;
    }();
    return t;
}

// What the Japanese encoders write otherwise than by a pointer of jis0208.
bool japaneseOwnBytes(char32_t cp, bool shiftJis) {
    return cp == 0x00A5 || cp == 0x203E || (cp >= 0xFF61 && cp <= 0xFF9F) || cp == 0x2212 || (shiftJis && cp == 0x80);
}

// jis0208 as EUC-JP and ISO-2022-JP encode it (every pointer), or as Shift_JIS does
// (none of the duplicates at 8272 to 8835).
const IndexBack& jis0208Back(bool shiftJis) {
    const auto build = [](bool sjis) {
        const auto cp = [](unsigned p) { return static_cast<char32_t>(tables::kJis0208[p]); };
        IndexBack back = buildIndexBack(
            tables::kJis0208Size, cp, [&](unsigned p) { return !sjis || p < 8272 || p > 8835; },
            [](char32_t) { return false; });
        markComesBack(back, tables::kJis0208Size, cp, [&](char32_t c) {
            if (japaneseOwnBytes(c, sjis))
                return kNoPointer;
            return lookUp(back, c);
        });
        return back;
    };
    static const IndexBack euc = build(false);
    static const IndexBack sjis = build(true);
    return shiftJis ? sjis : euc;
}

const IndexBack& eucKrBack() {
    static const IndexBack t = [] {
        const auto cp = [](unsigned p) { return static_cast<char32_t>(tables::kEucKr[p]); };
        IndexBack back = buildIndexBack(
            tables::kEucKrSize, cp, [](unsigned) { return true; }, [](char32_t) { return false; });
        markComesBack(back, tables::kEucKrSize, cp, [&](char32_t c) { return lookUp(back, c); });
        return back;
    }();
    return t;
}

// gb18030's four-byte ranges, both ways; kNoCharacter and a negative pointer for none.
char32_t gb18030RangesCodePoint(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return kNoCharacter;
    if (pointer == 7457)
        return 0xE7C7;
    const auto* begin = tables::kGb18030RangePointers;
    const auto* at = std::upper_bound(begin, begin + tables::kGb18030RangesSize, pointer) - 1;
    const auto i = static_cast<std::size_t>(at - begin);
    return tables::kGb18030RangeCodePoints[i] + pointer - *at;
}

std::uint32_t gb18030RangesPointer(char32_t cp) {
    if (cp == 0xE7C7)
        return 7457;
    const auto* begin = tables::kGb18030RangeCodePoints;
    const auto* at = std::upper_bound(begin, begin + tables::kGb18030RangesSize, static_cast<std::uint32_t>(cp)) - 1;
    const auto i = static_cast<std::size_t>(at - begin);
    return tables::kGb18030RangePointers[i] + cp - *at;
}

// For an encoding whose leads are the bytes 0x81 to 0xFE and take any of those, 0x40 to
// 0x7E and 0x80 after them, as GBK's do: the few pairs that are not text coming back, and
// whether 0x80 alone is. Its bytes are then checked 64 at a time: a byte below 0x81 (or
// 0xFF) is never a lead, so it ends a character or is one, and in a run of leads after
// it every other byte is a lead again.
struct PairBlocks {
    bool usable = false;
    bool single80 = false;
    unsigned exceptions = 0;
    std::array<std::array<unsigned char, 2>, 4> exception{};
};

#ifdef __SSE2__
template <class F> inline std::uint64_t maskOf(const __m128i* v, F f) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(f(v[0])))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(f(v[1])))) << 16 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(f(v[2])))) << 32 |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(f(v[3])))) << 48;
}

// Where the characters of a block of 64 bytes start, one bit for each byte.
struct PairMasks {
    std::uint64_t high = 0;  // bytes above ASCII
    std::uint64_t leads = 0; // leads of pairs
    std::uint64_t singles = 0; // bytes above ASCII that are a character alone (0x80)
    bool bad = false;        // something else, which the block paths leave to step()
};

// The block at q, the last before it having ended in a byte above 0x80 (other than
// 0xFF) or not (`carry`) and in a lead or not (`trailFirst`).
__attribute__((always_inline)) inline PairMasks pairMasksOf(const unsigned char* q, const PairBlocks& b,
                                                            std::uint64_t carry, bool trailFirst) {
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    PairMasks m;
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
    m.high = maskOf(v, [](__m128i x) { return x; });
    if (m.high == 0 && !trailFirst)
        return m;
    // As signed bytes: 0x81 to 0xFE are -127 to -2, 0x80 is -128, 0xFF is -1.
    const __m128i minus1 = _mm_set1_epi8(-1), minus128 = _mm_set1_epi8(-128);
    const __m128i below = _mm_set1_epi8(0x3F), above = _mm_set1_epi8(0x7F);
    const std::uint64_t h = maskOf(
        v, [&](__m128i x) { return _mm_and_si128(_mm_cmplt_epi8(x, minus1), _mm_cmpgt_epi8(x, minus128)); });
    // What may follow a lead besides those: 0x40 to 0x7E and 0x80.
    const std::uint64_t trailOutside = maskOf(v, [&](__m128i x) {
        return _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above)),
                            _mm_cmpeq_epi8(x, minus128));
    });
    // In a run of bytes above 0x80 the leads are every other byte from its start; a run
    // that goes on from the last block starts here with a lead unless that one ended in one.
    std::uint64_t evenStarts = h & ~(h << 1 | carry) & kEven;
    if (carry != 0 && !trailFirst)
        evenStarts |= h & 1;
    const std::uint64_t fromEven = h & ~(h + evenStarts);
    m.leads = (fromEven & kEven) | (h & ~fromEven & ~kEven);
    const std::uint64_t trails = m.leads << 1 | (trailFirst ? 1u : 0u);
    m.singles = m.high & ~m.leads & ~trails;
    // What stands alone above ASCII is 0x80 or 0xFF (none).
    const std::uint64_t alone = m.high & ~h;
    std::uint64_t bad = (trails & ~h & ~trailOutside) | (m.singles & ~(alone & trailOutside));
    if (!b.single80)
        bad |= m.singles;
    if (b.exceptions > 0) {
        __m128i leadOf[4] = {}, trailOf[4] = {};
        for (unsigned e = 0; e < b.exceptions; ++e) {
            const __m128i l = _mm_set1_epi8(static_cast<char>(b.exception[e][0]));
            const __m128i t = _mm_set1_epi8(static_cast<char>(b.exception[e][1]));
            for (int k = 0; k < 4; ++k) {
                leadOf[k] = _mm_or_si128(leadOf[k], _mm_cmpeq_epi8(v[k], l));
                trailOf[k] = _mm_or_si128(trailOf[k], _mm_cmpeq_epi8(v[k], t));
            }
        }
        // Leads of some exception before a trail of some: most often another pair of the two.
        std::uint64_t maybe = m.leads & maskOf(leadOf, [](__m128i x) { return x; }) &
                              maskOf(trailOf, [](__m128i x) { return x; }) >> 1;
        for (; maybe != 0; maybe &= maybe - 1) {
            const auto k = static_cast<unsigned>(__builtin_ctzll(maybe));
            for (unsigned e = 0; e < b.exceptions; ++e)
                bad |= q[k] == b.exception[e][0] && q[k + 1] == b.exception[e][1];
        }
    }
    m.bad = bad != 0;
    return m;
}

struct BlockChecked {
    std::size_t at;  // where the blocks the check could not vouch for start
    int pendingLead; // the lead before p[at] whose byte p[at] is, or -1
};

// Checks whole blocks of 64 bytes from p[i], which starts a character, up to the first
// block that holds something else than the usual pairs, ASCII and 0x80.
BlockChecked checkPairBlocks(const unsigned char* p, std::size_t n, std::size_t i, const PairBlocks& b,
                             const std::uint16_t* pairUnit) {
    int pending = -1;
    std::uint64_t carry = 0;
    for (; i + 64 <= n; i += 64) {
        if (pending >= 0 && pairUnit[static_cast<unsigned>(pending - 0x80) << 8 | p[i]] == 0)
            break;
        const PairMasks m = pairMasksOf(p + i, b, carry, pending >= 0);
        if (m.bad)
            break;
        pending = (m.leads >> 63) != 0 ? p[i + 63] : -1;
        carry = (m.high & ~m.singles) >> 63;
    }
    return {i, pending};
}

inline void copy16(char* o, const unsigned char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// Copies the ASCII of [from, from + size) in stores of sixteen bytes, at least two, which
// may read and write up to 32 bytes further.
inline char* copyRun(char* o, const unsigned char* from, std::ptrdiff_t size) {
    char* end = o + size;
    copy16(o, from);
    copy16(o + 16, from + 16);
    for (o += 32, from += 32; o < end; o += 16, from += 16)
        copy16(o, from);
    return end;
}

struct BlockDecoded {
    std::size_t at; // where the blocks end: at the start of a character
    char* o;
    bool missing; // a pair was no character coming back
};

// Decodes whole blocks of 64 bytes from p[i], which starts a character, as
// checkPairBlocks() checks them: ASCII copied from one character above it to the next.
// A lead at a block's end is taken with the byte after it.
BlockDecoded decodePairBlocks(const unsigned char* p, std::size_t n, std::size_t i, char* o, const PairBlocks& b,
                              const std::uint32_t* single, const std::uint32_t* pair) {
    std::uint64_t carry = 0;
    bool trailFirst = false;
    std::uint32_t missing = 0;
    // Room behind the block for the copies' reach.
    for (; i + 96 <= n; i += 64) {
        const unsigned char* q = p + i;
        const PairMasks m = pairMasksOf(q, b, carry, trailFirst);
        if (m.high == 0 && !trailFirst) {
            for (int k = 0; k < 4; ++k)
                copy16(o + 16 * k, q + 16 * k);
            o += 64;
            carry = 0;
            continue;
        }
        if (m.bad)
            break;
        std::ptrdiff_t from = trailFirst ? 1 : 0;
        for (std::uint64_t starts = m.leads | m.singles; starts != 0; starts &= starts - 1) {
            const auto k = static_cast<std::ptrdiff_t>(__builtin_ctzll(starts));
            o = copyRun(o, q + from, k - from);
            const bool lead = (m.leads >> k & 1) != 0;
            const std::uint32_t packed = lead ? pair[(q[k] - 0x80u) << 8 | q[k + 1]] : single[q[k] - 0x80u];
            missing |= packed == 0;
            o = putPacked(packed, o);
            from = k + 1 + (lead ? 1 : 0);
        }
        if (from < 64)
            o = copyRun(o, q + from, 64 - from);
        trailFirst = from == 65;
        carry = (m.high & ~m.singles) >> 63;
    }
    return {i + (trailFirst ? 1 : 0), o, missing != 0};
}
#endif

// The shared part of these codecs: decoding stops for good at the first bytes that are
// not text coming back the same, and encoding reads UTF-8 in pieces.
class CjkCodec : public TextCodec {
public:
    explicit CjkCodec(std::string_view name) : TextCodec(Kind::MultiByte, std::string(name)) {}

    bool decode(std::string_view piece, std::u32string& out) final {
        if (m_failed)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const std::size_t n = piece.size();
        out.reserve(out.size() + n);
        std::size_t i = 0;
        while (i < n) {
            if (p[i] < 0x80 && asciiPlain()) {
                const std::size_t run = AsciiPrefixLength(p + i, n - i);
                out.append(p + i, p + i + run);
                i += run;
                continue;
            }
            if (!step(p[i++], out)) {
                m_failed = true;
                return false;
            }
        }
        return true;
    }
    bool finishDecode() final { return !m_failed && endDecode(); }

    bool encode(std::string_view utf8, std::string& out) final {
        return m_reader.read(
            utf8, [&](char32_t cp) { return encodeOne(cp, out); },
            [&](std::string_view run) {
                if (!asciiRunEncodes())
                    return std::all_of(run.begin(), run.end(),
                                       [&](char c) { return encodeOne(static_cast<char32_t>(c), out); });
                out.append(run);
                return true;
            });
    }
    bool finishEncode(std::string& out) final { return m_reader.finish() && endEncode(out); }

    char* decodeUtf8(std::string_view piece, char* o) final {
        if (m_failed)
            return nullptr;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const std::size_t n = piece.size();
        std::size_t i = 0;
        // The rest of a character the last piece ended inside of.
        while (i < n && !asciiPlain())
            if (!slowByte(p[i++], o))
                return nullptr;
        const FastDecode* t = fastDecode();
        if (t == nullptr) {
            while (i < n)
                if (!slowByte(p[i++], o))
                    return nullptr;
            return o;
        }
#ifdef __SSE2__
        if (t->blocks.usable) {
            const BlockDecoded d = decodePairBlocks(p, n, i, o, t->blocks, t->single.data(), t->pair.data());
            if (d.missing) {
                m_failed = true;
                return nullptr;
            }
            i = d.at;
            o = d.o;
        }
#endif
        while (i < n) {
            if (copyAscii(p, n, i, o))
                continue;
            const unsigned b = p[i];
            const std::uint32_t single = t->single[b - 0x80];
            if (single > kLeadByte) {
                o = putPacked(single, o);
                ++i;
                continue;
            }
            if (single == kLeadByte && i + 1 < n) {
                if (const std::uint32_t pair = t->pair[(b - 0x80) << 8 | p[i + 1]]; pair != 0) {
                    o = putPacked(pair, o);
                    i += 2;
                    continue;
                }
            }
            // Everything else as step() takes it, up to where the next character starts:
            // a character cut by the piece's end, four bytes of gb18030, bytes that are none.
            do {
                if (!slowByte(p[i++], o))
                    return nullptr;
            } while (i < n && !asciiPlain());
        }
        return o;
    }

    bool comesBack(std::string_view piece) final {
        if (m_failed)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        const std::size_t n = piece.size();
        std::size_t i = 0;
        while (i < n && !asciiPlain())
            if (!checkByte(p[i++]))
                return false;
        const FastDecode* t = fastDecode();
        if (t == nullptr) {
            while (i < n)
                if (!checkByte(p[i++]))
                    return false;
            return true;
        }
#ifdef __SSE2__
        if (t->blocks.usable) {
            const BlockChecked checked = checkPairBlocks(p, n, i, t->blocks, t->pairUnit.data());
            i = checked.at;
            if (checked.pendingLead >= 0 && !checkByte(static_cast<unsigned char>(checked.pendingLead)))
                return false;
            while (i < n && !asciiPlain())
                if (!checkByte(p[i++]))
                    return false;
        }
#endif
        while (i < n) {
            i += ShortAsciiRun(p + i, n - i);
            if (i == n)
                break;
            const unsigned b = p[i];
            const std::uint16_t single = t->singleUnit[b - 0x80];
            if (single > kLeadUnit) {
                ++i;
                continue;
            }
            if (single == kLeadUnit && i + 1 < n && t->pairUnit[(b - 0x80) << 8 | p[i + 1]] != 0) {
                i += 2;
                continue;
            }
            do {
                if (!checkByte(p[i++]))
                    return false;
            } while (i < n && !asciiPlain());
        }
        return true;
    }

    Units units() const final {
        const FastDecode* t = fastDecode();
        return t == nullptr ? Units{} : Units{t->singleUnit.data(), t->pairUnit.data(), t->blocks.usable};
    }
    bool atCharacterStart() const final { return !m_failed && asciiPlain(); }

    char* encodeTo(std::string_view utf8, char* o) final {
        const FastEncode* t = fastEncode();
        if (t == nullptr)
            return TextCodec::encodeTo(utf8, o);
        const std::uint16_t* bytes = t->bytes.data();
        return encodeUtf8Fast(
            utf8, o, m_reader,
            [&](char32_t cp, char*& to) {
                const unsigned v = bytes[cp];
                if (v == 0)
                    return false;
                if (v < 0x100) {
                    *to++ = static_cast<char>(v);
                } else {
                    to[0] = static_cast<char>(v >> 8);
                    to[1] = static_cast<char>(v);
                    to += 2;
                }
                return true;
            },
            [&](char32_t cp, char*& to) {
                m_scratch.clear();
                if (!encodeOne(cp, m_scratch))
                    return false;
                to = std::copy(m_scratch.begin(), m_scratch.end(), to);
                return true;
            });
    }

    void reset() final {
        m_failed = false;
        m_reader.reset();
        resetState();
    }

protected:
    // What a byte above ASCII is at the start of a character, and what a lead and the
    // byte after it are, worked out once from step() itself; 0 where step() has to say.
    static constexpr std::uint32_t kLeadByte = 1; // no count, so never a packed character
    struct FastDecode {
        std::array<std::uint32_t, 128> single{}; // by byte - 0x80: a packed character or kLeadByte
        std::vector<std::uint32_t> pair;          // by (lead - 0x80) << 8 | trail: a packed character
        // The same characters as units(): UTF-16 code units, and kLeadUnit for a lead.
        std::array<std::uint16_t, 128> singleUnit{};
        std::vector<std::uint16_t> pairUnit;
        PairBlocks blocks;
    };
    // The bytes encodeOne() writes for each character of the BMP, when one or two: one
    // byte below 0x100, two as lead << 8 | trail (every lead is above 0x80); 0 otherwise.
    struct FastEncode {
        std::vector<std::uint16_t> bytes;
    };
    // Null for an encoding that has no such tables (whose state is more than a lead).
    virtual const FastDecode* fastDecode() const { return nullptr; }
    virtual const FastEncode* fastEncode() const { return nullptr; }

    static FastDecode buildFastDecode(CjkCodec& c) {
        FastDecode t;
        t.pair.assign(128 * 256, 0);
        std::u32string out;
        const auto character = [&](bool ok) {
            return ok && out.size() == 1 && out[0] < 0x10000 && c.asciiPlain() ? packUtf8(out[0]) : 0;
        };
        for (unsigned b = 0x80; b < 0x100; ++b) {
            c.reset();
            out.clear();
            const bool ok = c.step(static_cast<unsigned char>(b), out);
            if (ok && out.empty() && !c.asciiPlain()) {
                t.single[b - 0x80] = kLeadByte;
                for (unsigned trail = 0; trail < 0x100; ++trail) {
                    c.reset();
                    out.clear();
                    c.step(static_cast<unsigned char>(b), out);
                    t.pair[(b - 0x80) << 8 | trail] = character(c.step(static_cast<unsigned char>(trail), out));
                }
            } else {
                t.single[b - 0x80] = character(ok);
            }
        }
        c.reset();
        t.pairUnit.assign(128 * 256, 0);
        for (unsigned b = 0; b < 128; ++b)
            t.singleUnit[b] = t.single[b] == kLeadByte ? kLeadUnit : unitOf(t.single[b]);
        for (std::size_t k = 0; k < t.pair.size(); ++k)
            t.pairUnit[k] = unitOf(t.pair[k]);
        t.blocks = pairBlocksOf(t);
        return t;
    }
    static PairBlocks pairBlocksOf(const FastDecode& t) {
        PairBlocks b;
        for (unsigned byte = 0x80; byte < 0x100; ++byte) {
            const bool lead = t.singleUnit[byte - 0x80] == kLeadUnit;
            if (lead != (byte >= 0x81 && byte <= 0xFE))
                return {};
            if (byte == 0xFF && t.singleUnit[byte - 0x80] != 0)
                return {};
        }
        b.single80 = t.singleUnit[0] > kLeadUnit;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F || t.pairUnit[(lead - 0x80) << 8 | trail] != 0)
                    continue;
                if (b.exceptions == b.exception.size())
                    return {};
                b.exception[b.exceptions++] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            }
        b.usable = true;
        return b;
    }
    // The UTF-16 code unit of a packed character of the BMP above ASCII; 0 for none.
    static std::uint16_t unitOf(std::uint32_t packed) {
        if (packed == 0)
            return 0;
        const auto* u = reinterpret_cast<const unsigned char*>(&packed);
        char32_t cp = 0;
        std::size_t size = 0;
        cp = shortUtf8(u, packed >> 24, 0, size);
        return static_cast<std::uint16_t>(cp);
    }

    // The tables of a codec of type `Codec`, made once per process from one of its own.
    template <class Codec> static const FastDecode* decodeTableOf() {
        static const FastDecode t = [] {
            Codec c;
            return buildFastDecode(c);
        }();
        return &t;
    }
    template <class Codec> static const FastEncode* encodeTableOf() {
        static const FastEncode t = [] {
            Codec c;
            return buildFastEncode(c);
        }();
        return &t;
    }

    static FastEncode buildFastEncode(CjkCodec& c) {
        FastEncode t;
        t.bytes.assign(0x10000, 0);
        std::string out;
        for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
            out.clear();
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            if (!c.encodeOne(cp, out))
                continue;
            const auto lead = static_cast<unsigned char>(out[0]);
            if (out.size() == 1 && lead != 0)
                t.bytes[cp] = lead;
            else if (out.size() == 2 && lead > 0x80)
                t.bytes[cp] = static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(out[1]));
        }
        c.reset();
        return t;
    }

    // Whether an ASCII byte is its own character now, with no bytes waiting before it.
    virtual bool asciiPlain() const = 0;
    // One byte; false at bytes that are no character or whose character encodes to other bytes.
    virtual bool step(unsigned char b, std::u32string& out) = 0;
    virtual bool endDecode() = 0;
    virtual bool encodeOne(char32_t cp, std::string& out) = 0;
    virtual bool asciiRunEncodes() const { return true; }
    virtual bool endEncode(std::string&) { return true; }
    virtual void resetState() = 0;

    static void put(std::string& out, unsigned a, unsigned b) {
        out.push_back(static_cast<char>(a));
        out.push_back(static_cast<char>(b));
    }

private:
    bool checkByte(unsigned char b) {
        m_chars.clear();
        if (!step(b, m_chars)) {
            m_failed = true;
            return false;
        }
        return true;
    }
    bool slowByte(unsigned char b, char*& o) {
        m_chars.clear();
        if (!step(b, m_chars)) {
            m_failed = true;
            return false;
        }
        for (const char32_t cp : m_chars)
            o = putUtf8(cp, o);
        return true;
    }

    bool m_failed = false;
    Utf8Reader m_reader;
    std::u32string m_chars;
    std::string m_scratch;
};

class Gb18030Codec final : public CjkCodec {
public:
    explicit Gb18030Codec(bool gbk) : CjkCodec(gbk ? "GBK" : "gb18030"), m_gbk(gbk), m_back(gb18030Back()) {}

protected:
    const FastDecode* fastDecode() const override {
        const auto build = [](bool gbk) {
            Gb18030Codec c(gbk);
            return buildFastDecode(c);
        };
        if (m_gbk) {
            static const FastDecode gbk = build(true);
            return &gbk;
        }
        static const FastDecode gb18030 = build(false);
        return &gb18030;
    }
    const FastEncode* fastEncode() const override {
        const auto build = [](bool gbk) {
            Gb18030Codec c(gbk);
            return buildFastEncode(c);
        };
        if (m_gbk) {
            static const FastEncode gbk = build(true);
            return &gbk;
        }
        static const FastEncode gb18030 = build(false);
        return &gb18030;
    }

    bool asciiPlain() const override { return m_first == 0; }

    bool step(unsigned char b, std::u32string& out) override {
        if (m_third != 0) {
            if (b < 0x30 || b > 0x39)
                return false;
            const std::uint32_t pointer = (m_first - 0x81) * (10 * 126 * 10) + (m_second - 0x30) * (10 * 126) +
                                          (m_third - 0x81) * 10 + (b - 0x30);
            m_first = m_second = m_third = 0;
            const char32_t cp = gb18030RangesCodePoint(pointer);
            // The GBK encoder writes no four bytes; gb18030's writes them for what has no two.
            if (cp == kNoCharacter || m_gbk || cp == 0xE5E5 || lookUp(m_back, cp) != kNoPointer ||
                gb18030RangesPointer(cp) != pointer)
                return false;
            out.push_back(cp);
            return true;
        }
        if (m_second != 0) {
            if (b < 0x81 || b > 0xFE)
                return false;
            m_third = b;
            return true;
        }
        if (m_first != 0) {
            if (b >= 0x30 && b <= 0x39) {
                m_second = b;
                return true;
            }
            const unsigned lead = m_first;
            m_first = 0;
            if (b < 0x40 || b == 0x7F || b == 0xFF)
                return false;
            const unsigned pointer = (lead - 0x81) * 190 + b - (b < 0x7F ? 0x40 : 0x41);
            const char32_t cp = tables::kGb18030[pointer];
            // GBK writes the euro sign as 0x80.
            if (!m_back.back(pointer) || (m_gbk && cp == 0x20AC))
                return false;
            out.push_back(cp);
            return true;
        }
        if (b < 0x80) {
            out.push_back(b);
            return true;
        }
        if (b == 0x80) {
            if (!m_gbk)
                return false; // gb18030 writes the euro sign as two bytes
            out.push_back(0x20AC);
            return true;
        }
        if (b == 0xFF)
            return false;
        m_first = b;
        return true;
    }
    bool endDecode() override { return m_first == 0; }

    bool encodeOne(char32_t cp, std::string& out) override {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            return true;
        }
        if (cp == 0xE5E5)
            return false;
        if (m_gbk && cp == 0x20AC) {
            out.push_back('\x80');
            return true;
        }
        if (const std::uint16_t pointer = lookUp(m_back, cp); pointer != kNoPointer) {
            const unsigned trail = pointer % 190;
            put(out, pointer / 190 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x41));
            return true;
        }
        if (m_gbk || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        std::uint32_t pointer = gb18030RangesPointer(cp);
        const unsigned b1 = pointer / (10 * 126 * 10);
        pointer %= 10 * 126 * 10;
        const unsigned b2 = pointer / (10 * 126);
        pointer %= 10 * 126;
        put(out, b1 + 0x81, b2 + 0x30);
        put(out, pointer / 10 + 0x81, pointer % 10 + 0x30);
        return true;
    }
    void resetState() override { m_first = m_second = m_third = 0; }

private:
    bool m_gbk;
    const IndexBack& m_back;
    unsigned m_first = 0, m_second = 0, m_third = 0;
};

class Big5Codec final : public CjkCodec {
public:
    Big5Codec() : CjkCodec("Big5"), m_back(big5Back()) {}

protected:
    const FastDecode* fastDecode() const override { return decodeTableOf<Big5Codec>(); }
    const FastEncode* fastEncode() const override { return encodeTableOf<Big5Codec>(); }

    bool asciiPlain() const override { return m_lead == 0; }

    bool step(unsigned char b, std::u32string& out) override {
        if (m_lead != 0) {
            const unsigned lead = m_lead;
            m_lead = 0;
            if (b < 0x40 || (b > 0x7E && b < 0xA1) || b == 0xFF)
                return false;
            const unsigned pointer = (lead - 0x81) * 157 + b - (b < 0x7F ? 0x40 : 0x62);
            // Also the four pointers of two characters each, which are of the extensions.
            if (!m_back.back(pointer))
                return false;
            out.push_back(tables::Big5CodePoint(pointer));
            return true;
        }
        if (b < 0x80) {
            out.push_back(b);
            return true;
        }
        if (b == 0x80 || b == 0xFF)
            return false;
        m_lead = b;
        return true;
    }
    bool endDecode() override { return m_lead == 0; }

    bool encodeOne(char32_t cp, std::string& out) override {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            return true;
        }
        const std::uint16_t pointer = lookUp(m_back, cp);
        if (pointer == kNoPointer)
            return false;
        const unsigned trail = pointer % 157;
        put(out, pointer / 157 + 0x81, trail + (trail < 0x3F ? 0x40 : 0x62));
        return true;
    }
    void resetState() override { m_lead = 0; }

private:
    const IndexBack& m_back;
    unsigned m_lead = 0;
};

// The characters the Japanese encoders write otherwise than by jis0208, or 0.
bool japaneseSingle(char32_t cp, std::string& out) {
    if (cp == 0x00A5) {
        out.push_back('\x5C');
        return true;
    }
    if (cp == 0x203E) {
        out.push_back('\x7E');
        return true;
    }
    return false;
}

class EucJpCodec final : public CjkCodec {
public:
    EucJpCodec() : CjkCodec("EUC-JP"), m_back(jis0208Back(false)) {}

protected:
    const FastDecode* fastDecode() const override { return decodeTableOf<EucJpCodec>(); }
    const FastEncode* fastEncode() const override { return encodeTableOf<EucJpCodec>(); }

    bool asciiPlain() const override { return m_lead == 0; }

    bool step(unsigned char b, std::u32string& out) override {
        if (m_lead == 0x8E) {
            m_lead = 0;
            if (b < 0xA1 || b > 0xDF)
                return false;
            out.push_back(0xFF61 - 0xA1 + b);
            return true;
        }
        if (m_lead != 0) {
            const unsigned lead = m_lead;
            m_lead = 0;
            if (b < 0xA1 || b == 0xFF)
                return false;
            const unsigned pointer = (lead - 0xA1) * 94 + b - 0xA1;
            if (!m_back.back(pointer))
                return false;
            out.push_back(tables::kJis0208[pointer]);
            return true;
        }
        if (b < 0x80) {
            out.push_back(b);
            return true;
        }
        // JIS X 0212 behind 0x8F decodes, but no encoder writes it.
        if (b == 0x8E || (b >= 0xA1 && b <= 0xFE)) {
            m_lead = b;
            return true;
        }
        return false;
    }
    bool endDecode() override { return m_lead == 0; }

    bool encodeOne(char32_t cp, std::string& out) override {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            return true;
        }
        if (japaneseSingle(cp, out))
            return true;
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            put(out, 0x8E, cp - 0xFF61 + 0xA1);
            return true;
        }
        const std::uint16_t pointer = lookUp(m_back, cp == 0x2212 ? 0xFF0D : cp);
        if (pointer == kNoPointer)
            return false;
        put(out, pointer / 94 + 0xA1, pointer % 94 + 0xA1);
        return true;
    }
    void resetState() override { m_lead = 0; }

private:
    const IndexBack& m_back;
    unsigned m_lead = 0;
};

class ShiftJisCodec final : public CjkCodec {
public:
    ShiftJisCodec() : CjkCodec("Shift_JIS"), m_back(jis0208Back(true)) {}

protected:
    const FastDecode* fastDecode() const override { return decodeTableOf<ShiftJisCodec>(); }
    const FastEncode* fastEncode() const override { return encodeTableOf<ShiftJisCodec>(); }

    bool asciiPlain() const override { return m_lead == 0; }

    bool step(unsigned char b, std::u32string& out) override {
        if (m_lead != 0) {
            const unsigned lead = m_lead;
            m_lead = 0;
            if (b < 0x40 || b == 0x7F || b > 0xFC)
                return false;
            const unsigned pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + b - (b < 0x7F ? 0x40 : 0x41);
            // The user-defined characters at 8836 to 10715 decode to private use, which the
            // encoder does not write; nor anything past jis0208.
            if (pointer >= tables::kJis0208Size || !m_back.back(pointer))
                return false;
            out.push_back(tables::kJis0208[pointer]);
            return true;
        }
        if (b <= 0x80) {
            out.push_back(b);
            return true;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            out.push_back(0xFF61 - 0xA1 + b);
            return true;
        }
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            m_lead = b;
            return true;
        }
        return false;
    }
    bool endDecode() override { return m_lead == 0; }

    bool encodeOne(char32_t cp, std::string& out) override {
        if (cp <= 0x80) {
            out.push_back(static_cast<char>(cp));
            return true;
        }
        if (japaneseSingle(cp, out))
            return true;
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            out.push_back(static_cast<char>(cp - 0xFF61 + 0xA1));
            return true;
        }
        const std::uint16_t pointer = lookUp(m_back, cp == 0x2212 ? 0xFF0D : cp);
        if (pointer == kNoPointer)
            return false;
        const unsigned lead = pointer / 188;
        const unsigned trail = pointer % 188;
        put(out, lead + (lead < 0x1F ? 0x81 : 0xC1), trail + (trail < 0x3F ? 0x40 : 0x41));
        return true;
    }
    void resetState() override { m_lead = 0; }

private:
    const IndexBack& m_back;
    unsigned m_lead = 0;
};

class EucKrCodec final : public CjkCodec {
public:
    EucKrCodec() : CjkCodec("EUC-KR"), m_back(eucKrBack()) {}

protected:
    const FastDecode* fastDecode() const override { return decodeTableOf<EucKrCodec>(); }
    const FastEncode* fastEncode() const override { return encodeTableOf<EucKrCodec>(); }

    bool asciiPlain() const override { return m_lead == 0; }

    bool step(unsigned char b, std::u32string& out) override {
        if (m_lead != 0) {
            const unsigned lead = m_lead;
            m_lead = 0;
            if (b < 0x41 || b == 0xFF)
                return false;
            const unsigned pointer = (lead - 0x81) * 190 + b - 0x41;
            if (!m_back.back(pointer))
                return false;
            out.push_back(tables::kEucKr[pointer]);
            return true;
        }
        if (b < 0x80) {
            out.push_back(b);
            return true;
        }
        if (b == 0x80 || b == 0xFF)
            return false;
        m_lead = b;
        return true;
    }
    bool endDecode() override { return m_lead == 0; }

    bool encodeOne(char32_t cp, std::string& out) override {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            return true;
        }
        const std::uint16_t pointer = lookUp(m_back, cp);
        if (pointer == kNoPointer)
            return false;
        put(out, pointer / 190 + 0x81, pointer % 190 + 0x41);
        return true;
    }
    void resetState() override { m_lead = 0; }

private:
    const IndexBack& m_back;
    unsigned m_lead = 0;
};

// ISO-2022-JP switches between ASCII, JIS-Roman and JIS X 0208 by escape sequences.
// Its text comes back only where the page switches exactly where the encoder would:
// each decoded character is encoded again at once and held against the bytes it came
// from, escapes included.
class Iso2022JpCodec final : public CjkCodec {
public:
    Iso2022JpCodec() : CjkCodec("ISO-2022-JP"), m_back(jis0208Back(false)) {}

protected:
    enum class State { Ascii, Roman, Jis0208 };

    bool asciiPlain() const override { return false; }

    bool step(unsigned char b, std::u32string& out) override {
        m_held.push_back(static_cast<char>(b));
        if (m_escape == 1) {
            if (b != '$' && b != '(')
                return false;
            m_escapeLead = b;
            m_escape = 2;
            return true;
        }
        if (m_escape == 2) {
            m_escape = 0;
            State next;
            if (m_escapeLead == '(' && b == 'B')
                next = State::Ascii;
            else if (m_escapeLead == '(' && b == 'J')
                next = State::Roman;
            else if (m_escapeLead == '$' && (b == '@' || b == 'B'))
                next = State::Jis0208;
            else
                return false; // also the half-width katakana, which the encoder writes full-width
            if (m_sawEscape)
                return false; // two escapes in a row
            m_sawEscape = true;
            m_decodeState = next;
            return true;
        }
        if (b == 0x1B) {
            if (m_haveLead)
                return false;
            m_escape = 1;
            return true;
        }
        char32_t cp = 0;
        if (m_decodeState == State::Jis0208) {
            if (b < 0x21 || b > 0x7E)
                return false;
            if (!m_haveLead) {
                m_lead = b;
                m_haveLead = true;
                return true;
            }
            m_haveLead = false;
            const unsigned pointer = (m_lead - 0x21) * 94 + b - 0x21;
            if (pointer >= tables::kJis0208Size || tables::kJis0208[pointer] == 0)
                return false;
            cp = tables::kJis0208[pointer];
        } else {
            if (b == 0x0E || b == 0x0F || b > 0x7F)
                return false;
            cp = m_decodeState == State::Roman && b == 0x5C   ? 0x00A5
                 : m_decodeState == State::Roman && b == 0x7E ? 0x203E
                                                              : b;
        }
        m_sawEscape = false;
        m_scratch.clear();
        if (!encodeOne(cp, m_scratch) || m_scratch != m_held)
            return false;
        m_held.clear();
        out.push_back(cp);
        return true;
    }

    // A text that ends outside ASCII comes back with the escape to ASCII the encoder
    // writes at its end, so only bytes that end with that escape do.
    bool endDecode() override {
        return m_held == (m_encodeState == State::Ascii ? std::string_view() : std::string_view("\x1B(B"));
    }

    bool encodeOne(char32_t cp, std::string& out) override {
        if (m_encodeState != State::Jis0208 && (cp == 0x0E || cp == 0x0F || cp == 0x1B))
            return false;
        if (cp < 0x80 &&
            (m_encodeState == State::Ascii || (m_encodeState == State::Roman && cp != 0x5C && cp != 0x7E))) {
            out.push_back(static_cast<char>(cp));
            return true;
        }
        if (m_encodeState == State::Roman && (cp == 0x00A5 || cp == 0x203E)) {
            out.push_back(cp == 0x00A5 ? '\x5C' : '\x7E');
            return true;
        }
        if (cp < 0x80) {
            switchTo(State::Ascii, out);
            out.push_back(static_cast<char>(cp));
            return true;
        }
        if (cp == 0x00A5 || cp == 0x203E) {
            switchTo(State::Roman, out);
            out.push_back(cp == 0x00A5 ? '\x5C' : '\x7E');
            return true;
        }
        if (cp == 0x2212)
            cp = 0xFF0D;
        if (cp >= 0xFF61 && cp <= 0xFF9F)
            cp = tables::kIso2022JpKatakana[cp - 0xFF61];
        const std::uint16_t pointer = lookUp(m_back, cp);
        if (pointer == kNoPointer)
            return false;
        if (m_encodeState != State::Jis0208)
            switchTo(State::Jis0208, out);
        put(out, pointer / 94 + 0x21, pointer % 94 + 0x21);
        return true;
    }
    bool asciiRunEncodes() const override { return false; } // the escape byte is refused
    bool endEncode(std::string& out) override {
        if (m_encodeState != State::Ascii)
            switchTo(State::Ascii, out);
        return true;
    }
    void resetState() override {
        m_decodeState = m_encodeState = State::Ascii;
        m_held.clear();
        m_escape = 0;
        m_haveLead = false;
        m_sawEscape = false;
    }

private:
    void switchTo(State s, std::string& out) {
        out.append(s == State::Ascii ? "\x1B(B" : s == State::Roman ? "\x1B(J" : "\x1B$B");
        m_encodeState = s;
    }

    const IndexBack& m_back;
    State m_decodeState = State::Ascii;
    State m_encodeState = State::Ascii;
    std::string m_held;    // the bytes read since the last character, escapes included
    unsigned m_escape = 0; // bytes of an escape read so far
    unsigned m_escapeLead = 0;
    unsigned m_lead = 0;
    bool m_haveLead = false;
    bool m_sawEscape = false; // nothing but an escape since the last character
    std::string m_scratch;
};

} // namespace

bool TextCodec::differsFromLatin1(std::string_view bytes) const {
    if (m_kind != Kind::SingleByte)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = AsciiPrefixLength(p, n); i < n; i += AsciiPrefixLength(p + i, n - i)) {
        if (m_bytes[p[i]] != p[i])
            return true;
        ++i;
    }
    return false;
}

bool TextCodec::bytesComeBack(std::string_view bytes) const {
    if (m_everyByte)
        return true;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = AsciiPrefixLength(p, n); i < n; i += AsciiPrefixLength(p + i, n - i)) {
        if (m_bytes[p[i]] == kNoCharacter)
            return false;
        ++i;
    }
    return true;
}

char* TextCodec::decodeUtf8(std::string_view piece, char* o) {
    m_scratchChars.clear();
    if (!decode(piece, m_scratchChars))
        return nullptr;
    for (const char32_t cp : m_scratchChars)
        o = putUtf8(cp, o);
    return o;
}

bool TextCodec::comesBack(std::string_view piece) {
    constexpr std::size_t kBlock = 4 * 1024;
    char staged[Utf8Room(kBlock)];
    for (std::size_t at = 0; at < piece.size(); at += kBlock)
        if (decodeUtf8(piece.substr(at, kBlock), staged) == nullptr)
            return false;
    return true;
}

char* TextCodec::encodeTo(std::string_view utf8, char* o) {
    m_scratchBytes.clear();
    if (!encode(utf8, m_scratchBytes))
        return nullptr;
    return std::copy(m_scratchBytes.begin(), m_scratchBytes.end(), o);
}

std::unique_ptr<TextCodec> TextCodec::ForLabel(std::string_view label) {
    const Encoding* e = findEncoding(label);
    if (e == nullptr)
        return nullptr;
    switch (e->family) {
    case Family::SingleByte:
    case Family::UserDefined:
        return std::make_unique<SingleByteCodec>(e->name, e->index, e->family == Family::UserDefined);
    case Family::Gbk:
    case Family::Gb18030:
        return std::make_unique<Gb18030Codec>(e->family == Family::Gbk);
    case Family::Big5:
        return std::make_unique<Big5Codec>();
    case Family::EucJp:
        return std::make_unique<EucJpCodec>();
    case Family::Iso2022Jp:
        return std::make_unique<Iso2022JpCodec>();
    case Family::ShiftJis:
        return std::make_unique<ShiftJisCodec>();
    case Family::EucKr:
        return std::make_unique<EucKrCodec>();
    case Family::Utf8:
    case Family::Utf16:
    case Family::Refused:
        break;
    }
    return nullptr;
}

std::unique_ptr<TextCodec> TextCodec::Utf16(bool bigEndian) {
    return std::make_unique<Utf16Codec>(bigEndian);
}

std::unique_ptr<TextCodec> TextCodec::ForTextForm(std::string_view label) {
    if (label == "UTF-16LE" || label == "UTF-16BE")
        return Utf16(label == "UTF-16BE");
    return ForLabel(label);
}

bool IsUtf8Label(std::string_view label) {
    const Encoding* e = findEncoding(label);
    return e != nullptr && (e->family == Family::Utf8 || e->family == Family::Utf16);
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace mantelix
