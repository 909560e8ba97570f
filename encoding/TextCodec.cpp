// SPDX-License-Identifier: MIT
#include "encoding/TextCodec.h"

#include "encoding/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace mantelix {

namespace {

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

// How glibc's converters differ from what browsers decode: the encodings whose
// undefined bytes 0x80 to 0x9F browsers take as the control characters of the same
// number, single bytes mapped otherwise, and byte pairs that glibc decodes to other
// characters than browsers do (those pages keep their bytes).
enum class Family { Utf8, Utf16, Windows, Iso, Other, MultiByte, UserDefined, Unsupported };

struct ByteFix {
    unsigned char byte;
    char32_t cp;
};

struct Encoding {
    std::string_view name;  // as browsers name it
    std::string_view glibc; // the converter that decodes it, or empty
    Family family;
    std::initializer_list<std::string_view> labels;
};

// clang-format off
const Encoding kEncodings[] = {
    {"UTF-8", "", Family::Utf8, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"IBM866", "IBM866", Family::Iso, {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2", "ISO-8859-2", Family::Iso, {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2", "latin2"}},
    {"ISO-8859-3", "ISO-8859-3", Family::Iso, {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3", "latin3"}},
    {"ISO-8859-4", "ISO-8859-4", Family::Iso, {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4", "latin4"}},
    {"ISO-8859-5", "ISO-8859-5", Family::Iso, {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5", "iso_8859-5:1988"}},
    {"ISO-8859-6", "ISO-8859-6", Family::Iso, {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7", "ISO-8859-7", Family::Iso, {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8", "ISO-8859-8", Family::Iso, {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
    {"ISO-8859-8-I", "ISO-8859-8", Family::Iso, {"csiso88598i", "iso-8859-8-i", "logical"}},
    {"ISO-8859-10", "ISO-8859-10", Family::Iso, {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", "ISO-8859-13", Family::Iso, {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", "ISO-8859-14", Family::Iso, {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15", "ISO-8859-15", Family::Iso, {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", "ISO-8859-16", Family::Iso, {"iso-8859-16"}},
    {"KOI8-R", "KOI8-R", Family::Iso, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {"KOI8-U", "KOI8-U", Family::Other, {"koi8-ru", "koi8-u"}},
    {"macintosh", "MACINTOSH", Family::Other, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"windows-874", "CP874", Family::Windows, {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"windows-1250", "CP1250", Family::Windows, {"cp1250", "windows-1250", "x-cp1250"}},
    {"windows-1251", "CP1251", Family::Windows, {"cp1251", "windows-1251", "x-cp1251"}},
    {"windows-1252", "CP1252", Family::Windows, {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"}},
    {"windows-1253", "CP1253", Family::Windows, {"cp1253", "windows-1253", "x-cp1253"}},
    {"windows-1254", "CP1254", Family::Windows, {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"windows-1255", "CP1255", Family::Windows, {"cp1255", "windows-1255", "x-cp1255"}},
    {"windows-1256", "CP1256", Family::Windows, {"cp1256", "windows-1256", "x-cp1256"}},
    {"windows-1257", "CP1257", Family::Windows, {"cp1257", "windows-1257", "x-cp1257"}},
    {"windows-1258", "CP1258", Family::Windows, {"cp1258", "windows-1258", "x-cp1258"}},
    {"x-mac-cyrillic", "MAC-CYRILLIC", Family::Other, {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {"GBK", "GB18030", Family::MultiByte, {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
    {"gb18030", "GB18030", Family::MultiByte, {"gb18030"}},
    {"Big5", "BIG5-HKSCS", Family::MultiByte, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", "EUC-JP", Family::MultiByte, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", "", Family::Unsupported, {"csiso2022jp", "iso-2022-jp"}},
    {"Shift_JIS", "CP932", Family::MultiByte, {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {"EUC-KR", "CP949", Family::MultiByte, {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
    {"replacement", "", Family::Unsupported, {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {"UTF-16BE", "", Family::Utf16, {"unicodefffe", "utf-16be"}},
    {"UTF-16LE", "", Family::Utf16, {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    {"x-user-defined", "", Family::UserDefined, {"x-user-defined"}},
};

// Single bytes glibc maps otherwise than browsers.
const std::map<std::string_view, std::vector<ByteFix>> kByteFixes = {
    {"windows-1255", {{0xCA, 0x05BA}}},
    {"KOI8-U", {{0xAE, 0x045E}, {0xBE, 0x040E}}},
    {"macintosh", {{0xC6, 0x2206}, {0xF0, 0xF8FF}}},
    {"x-mac-cyrillic", {{0xFF, 0x20AC}}},
};

// Byte pairs that glibc decodes to other characters than browsers (sorted).
const std::map<std::string_view, std::vector<std::uint16_t>> kPairFixes = {
    {"GBK", {0xA3A0, 0xFE51, 0xFE52, 0xFE53, 0xFE6C, 0xFE76, 0xFE91}},
    {"gb18030", {0xA3A0, 0xFE51, 0xFE52, 0xFE53, 0xFE6C, 0xFE76, 0xFE91}},
    {"Big5", {0x8862, 0x8864, 0x88A3, 0x88A5, 0xA145, 0xA14E, 0xA1C2, 0xA1E3, 0xA1F2, 0xA1F3, 0xA241, 0xA242,
              0xA244, 0xA246, 0xA247}},
    {"EUC-JP", {0xA1A1, 0xA1C1, 0xA1C2, 0xA1DD, 0xA1F1, 0xA1F2, 0xA2CC}},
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

// A glibc converter, closed with its owner.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    // Converts as much of [in, in + n) as it can into `out`; returns the bytes taken
    // and sets `error` for bytes that cannot be converted (EINVAL for a character cut
    // short at the end is no error).
    std::size_t run(const char* in, std::size_t n, std::string& out, bool& error) {
        error = false;
        char* ip = const_cast<char*>(in);
        std::size_t left = n;
        for (;;) {
            const std::size_t at = out.size();
            const std::size_t room = 4 * left + 32;
            out.resize(at + room);
            char* op = out.data() + at;
            std::size_t outLeft = room;
            const std::size_t r = iconv(m_cd, &ip, &left, &op, &outLeft);
            out.resize(at + room - outLeft);
            if (r != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            error = errno != EINVAL;
            break;
        }
        return n - left;
    }

    bool flush(std::string& out) {
        char buf[64];
        char* op = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(m_cd, nullptr, nullptr, &op, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        return r != static_cast<std::size_t>(-1);
    }

private:
    iconv_t m_cd;
};

char32_t readUtf32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<char32_t>(u[0]) | static_cast<char32_t>(u[1]) << 8 | static_cast<char32_t>(u[2]) << 16 |
           static_cast<char32_t>(u[3]) << 24;
}

// Each byte's character in a single-byte encoding as browsers decode it, with the
// bytes that do not come back as themselves (undefined, or a second byte for one
// character) left out.
std::array<char32_t, 256> buildByteTable(const Encoding& e) {
    std::array<char32_t, 256> t{};
    for (unsigned b = 0; b < 0x80; ++b)
        t[b] = b;
    if (e.family == Family::UserDefined) {
        for (unsigned b = 0x80; b < 0x100; ++b)
            t[b] = 0xF780 + b - 0x80;
        return t;
    }
    Iconv cd("UTF-32LE", std::string(e.glibc).c_str());
    for (unsigned b = 0x80; b < 0x100; ++b) {
        t[b] = kNoCharacter;
        if (!cd.ok())
            continue;
        cd.reset();
        const char in = static_cast<char>(b);
        std::string out;
        bool error = false;
        const std::size_t took = cd.run(&in, 1, out, error);
        // The Hebrew and Vietnamese converters hold a letter back for marks that may follow.
        if (!error && took == 1 && cd.flush(out) && out.size() == 4)
            t[b] = readUtf32(out.data());
        else if (e.family == Family::Windows && b < 0xA0)
            t[b] = b;
    }
    if (const auto fixes = kByteFixes.find(e.name); fixes != kByteFixes.end())
        for (const ByteFix& f : fixes->second)
            t[f.byte] = f.cp;
    for (unsigned b = 0x80; b < 0x100; ++b)
        for (unsigned a = 0; a < b && t[b] != kNoCharacter; ++a)
            if (t[a] == t[b])
                t[b] = kNoCharacter;
    return t;
}

const std::array<char32_t, 256>& cachedByteTable(const Encoding& e) {
    static std::mutex mutex;
    static std::map<std::string_view, std::array<char32_t, 256>> tables;
    const std::lock_guard lock(mutex);
    auto it = tables.find(e.name);
    if (it == tables.end())
        it = tables.emplace(e.name, buildByteTable(e)).first;
    return it->second;
}

// Reads UTF-8 arriving in pieces, one character at a time.
class Utf8Reader {
public:
    // Calls `take(cp)` for each character of `piece`; false at bytes that are not UTF-8.
    template <typename Take>
    bool read(std::string_view piece, Take&& take) {
        return read(piece, take, [&](std::string_view run) {
            for (const char c : run)
                if (!take(static_cast<char32_t>(c)))
                    return false;
            return true;
        });
    }
    // The same with runs of ASCII handed to `takeAscii` at once.
    template <typename Take, typename TakeAscii>
    bool read(std::string_view piece, Take&& take, TakeAscii&& takeAscii) {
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
    void reset() { m_cutSize = 0; }

private:
    unsigned char m_cut[4] = {};
    std::size_t m_cutSize = 0;
};

class SingleByteCodec final : public TextCodec {
public:
    explicit SingleByteCodec(const Encoding& e) : TextCodec(Kind::SingleByte, std::string(e.name)) {
        m_bytes = cachedByteTable(e);
        m_everyByte = std::find(m_bytes.begin(), m_bytes.end(), kNoCharacter) == m_bytes.end();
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

    bool encode(std::string_view utf8, std::string& out) override {
        // Only a decoder encodes; the table back is made for it alone.
        if (m_reverse.empty()) {
            for (unsigned b = 0x80; b < 0x100; ++b)
                if (m_bytes[b] != kNoCharacter)
                    m_reverse.emplace(m_bytes[b], static_cast<unsigned char>(b));
        }
        return m_reader.read(
            utf8,
            [&](char32_t cp) {
                if (cp < 0x80) {
                    out.push_back(static_cast<char>(cp));
                    return true;
                }
                const auto it = m_reverse.find(cp);
                if (it == m_reverse.end())
                    return false;
                out.push_back(static_cast<char>(it->second));
                return true;
            },
            [&](std::string_view run) {
                out.append(run);
                return true;
            });
    }
    bool finishEncode(std::string&) override { return m_reader.finish(); }
    void reset() override { m_reader.reset(); }

private:
    std::unordered_map<char32_t, unsigned char> m_reverse;
    Utf8Reader m_reader;
};

class Utf16Codec final : public TextCodec {
public:
    explicit Utf16Codec(bool bigEndian)
        : TextCodec(bigEndian ? Kind::Utf16Be : Kind::Utf16Le, bigEndian ? "UTF-16BE" : "UTF-16LE"),
          m_big(bigEndian) {}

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

// The Chinese, Japanese and Korean encodings, through glibc. Decoding also encodes the
// characters back and holds them against the bytes they came from, and walks the
// sequences itself for the few that glibc decodes otherwise than browsers.
class MultiByteCodec final : public TextCodec {
public:
    explicit MultiByteCodec(const Encoding& e)
        : TextCodec(Kind::MultiByte, std::string(e.name)), m_decoder("UTF-32LE", std::string(e.glibc).c_str()),
          m_back(std::string(e.glibc).c_str(), "UTF-32LE"), m_encoder(std::string(e.glibc).c_str(), "UTF-8") {
        if (const auto fixes = kPairFixes.find(e.name); fixes != kPairFixes.end())
            m_pairFixes = &fixes->second;
    }

    bool ok() const { return m_decoder.ok() && m_back.ok() && m_encoder.ok(); }

    bool decode(std::string_view piece, std::u32string& out) override {
        if (m_failed || !walk(piece))
            return fail();
        m_pending.append(piece);
        bool error = false;
        m_utf32.clear();
        const std::size_t took = m_decoder.run(m_pending.data(), m_pending.size(), m_utf32, error);
        if (error)
            return fail();
        m_expect.append(m_pending, 0, took);
        m_pending.erase(0, took);
        m_bytes32.clear();
        m_back.run(m_utf32.data(), m_utf32.size(), m_bytes32, error);
        if (error || !matchBack())
            return fail();
        for (std::size_t i = 0; i + 4 <= m_utf32.size(); i += 4)
            out.push_back(readUtf32(m_utf32.data() + i));
        return true;
    }

    bool finishDecode() override {
        if (m_failed || !m_pending.empty() || m_need != 0)
            return false;
        m_bytes32.clear();
        // A character still held back at the end (one that marks may combine with)
        // would be held back just so when the text is encoded again.
        if (!m_back.flush(m_bytes32) || !m_bytes32.empty())
            return false;
        return m_expect.empty();
    }

    bool encode(std::string_view utf8, std::string& out) override {
        m_encodePending.append(utf8);
        bool error = false;
        const std::size_t took = m_encoder.run(m_encodePending.data(), m_encodePending.size(), out, error);
        m_encodePending.erase(0, took);
        return !error;
    }
    bool finishEncode(std::string& out) override { return m_encodePending.empty() && m_encoder.flush(out); }

    void reset() override {
        m_decoder.reset();
        m_back.reset();
        m_encoder.reset();
        m_pending.clear();
        m_expect.clear();
        m_encodePending.clear();
        m_need = 0;
        m_failed = false;
    }

private:
    bool fail() {
        m_failed = true;
        return false;
    }

    // The bytes encoded back must be those decoded, in order.
    bool matchBack() {
        if (m_bytes32.size() > m_expect.size() || m_expect.compare(0, m_bytes32.size(), m_bytes32) != 0)
            return false;
        m_expect.erase(0, m_bytes32.size());
        return true;
    }

    // Walks the byte sequences as browsers read them: false at a single byte above
    // 0x7F that browsers do not take on its own, or a pair they decode otherwise.
    bool walk(std::string_view piece) {
        const bool eucJp = m_name == "EUC-JP";
        const bool chinese = m_name == "GBK" || m_name == "gb18030";
        for (const char ch : piece) {
            const auto c = static_cast<unsigned char>(ch);
            if (m_need > 0) {
                m_sequence = m_sequence << 8 | c;
                ++m_length;
                // A four-byte sequence in GB18030: its second byte is a digit.
                if (chinese && m_length == 2 && c >= 0x30 && c <= 0x39)
                    m_need = 3;
                if (--m_need == 0 && m_length == 2 && m_pairFixes != nullptr &&
                    std::binary_search(m_pairFixes->begin(), m_pairFixes->end(), static_cast<std::uint16_t>(m_sequence)))
                    return false;
                continue;
            }
            if (c < 0x80)
                continue;
            m_sequence = c;
            m_length = 1;
            if (m_name == "Shift_JIS") {
                m_need = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 1 : 0;
            } else if (eucJp) {
                if (c < 0x8E || (c > 0x8F && c < 0xA1) || c == 0xFF)
                    return false;
                m_need = c == 0x8F ? 2 : 1;
            } else {
                if (c == 0x80 && m_name == "Big5")
                    return false;
                m_need = c >= 0x81 && c <= 0xFE ? 1 : 0;
            }
        }
        return true;
    }

    Iconv m_decoder;
    Iconv m_back;
    Iconv m_encoder;
    const std::vector<std::uint16_t>* m_pairFixes = nullptr;
    std::string m_pending;       // bytes not decoded yet: a character cut short
    std::string m_expect;        // bytes decoded, not yet matched by those encoded back
    std::string m_utf32;         // scratch
    std::string m_bytes32;       // scratch
    std::string m_encodePending; // UTF-8 not encoded yet
    unsigned m_need = 0;         // bytes still to come of the current sequence
    unsigned m_length = 0;
    std::uint32_t m_sequence = 0;
    bool m_failed = false;
};

} // namespace

std::unique_ptr<TextCodec> TextCodec::ForLabel(std::string_view label) {
    const Encoding* e = findEncoding(label);
    if (e == nullptr)
        return nullptr;
    switch (e->family) {
    case Family::Windows:
    case Family::Iso:
    case Family::Other:
    case Family::UserDefined:
        return std::make_unique<SingleByteCodec>(*e);
    case Family::MultiByte: {
        auto codec = std::make_unique<MultiByteCodec>(*e);
        if (!codec->ok())
            return nullptr;
        return codec;
    }
    case Family::Utf8:
    case Family::Utf16:
    case Family::Unsupported:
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
