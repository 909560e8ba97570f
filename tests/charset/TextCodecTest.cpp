// SPDX-License-Identifier: MIT
#include "charset/TextCodec.h"
#include "charset/tables/EncodingTables.h"
#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace mantelix {
namespace {

std::string utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t cp : text)
        AppendUtf8(cp, out);
    return out;
}

// The text of `bytes`, or nothing where the codec refuses them.
std::optional<std::u32string> decoded(TextCodec& codec, std::string_view bytes) {
    codec.reset();
    std::u32string out;
    if (!codec.decode(bytes, out) || !codec.finishDecode())
        return std::nullopt;
    return out;
}

std::optional<std::string> encoded(TextCodec& codec, std::u32string_view text) {
    codec.reset();
    std::string out;
    if (!codec.encode(utf8(text), out) || !codec.finishEncode(out))
        return std::nullopt;
    return out;
}

// The same by the block paths, the bytes or the text fed in `pieces`.
std::optional<std::string> fastDecoded(TextCodec& codec, const std::vector<std::string_view>& pieces) {
    codec.reset();
    std::string out;
    for (const std::string_view piece : pieces) {
        std::string room(TextCodec::Utf8Room(piece.size()), '\0');
        const char* end = codec.decodeUtf8(piece, room.data());
        if (end == nullptr)
            return std::nullopt;
        out.append(room.data(), static_cast<std::size_t>(end - room.data()));
    }
    if (!codec.finishDecode())
        return std::nullopt;
    return out;
}

std::optional<std::string> fastEncoded(TextCodec& codec, const std::vector<std::string_view>& pieces) {
    codec.reset();
    std::string out;
    for (const std::string_view piece : pieces) {
        std::string room(TextCodec::BytesRoom(piece.size()), '\0');
        const char* end = codec.encodeTo(piece, room.data());
        if (end == nullptr)
            return std::nullopt;
        out.append(room.data(), static_cast<std::size_t>(end - room.data()));
    }
    if (!codec.finishEncode(out))
        return std::nullopt;
    return out;
}

std::optional<std::string> utf8Of(const std::optional<std::u32string>& text) {
    if (!text)
        return std::nullopt;
    return utf8(*text);
}

std::string hex(std::string_view bytes) {
    std::ostringstream s;
    s << std::hex << std::uppercase;
    for (const char c : bytes)
        s << (static_cast<unsigned char>(c) < 0x10 ? "0" : "") << static_cast<unsigned>(static_cast<unsigned char>(c));
    return s.str();
}

// ---- Labels ---------------------------------------------------------------------------

// Every label of the Encoding Standard with the encoding it names; "" where a page in it
// gets no codec (UTF-8 and UTF-16, which a declaration in the page turns into UTF-8, and
// the encodings browsers refuse).
struct LabelGroup {
    const char* encoding;
    std::vector<std::string_view> labels;
};

const std::vector<LabelGroup> kStandardLabels = {
    {"", {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
      "latin2"}},
    {"ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
      "latin3"}},
    {"ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
      "latin4"}},
    {"ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
      "iso_8859-5:1988"}},
    {"ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e",
      "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597",
      "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598",
      "iso_8859-8", "iso_8859-8:1988", "visual"}},
    {"ISO-8859-8-I", {"csiso88598i", "iso-8859-8-i", "logical"}},
    {"ISO-8859-10", {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", {"iso-8859-16"}},
    {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {"KOI8-U", {"koi8-ru", "koi8-u"}},
    {"macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"windows-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
    {"windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
    // HTML reads x-user-defined in a page's declaration as windows-1252.
    {"windows-1252",
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1",
      "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252",
      "x-user-defined"}},
    {"windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
    {"windows-1254",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989",
      "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
    {"windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
    {"windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
    {"windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
    {"x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {"GBK", {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
    {"gb18030", {"gb18030"}},
    {"Big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
    {"Shift_JIS", {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
    {"EUC-KR",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
      "ksc_5601", "windows-949"}},
    {"", {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
    {"",
     {"unicodefffe", "utf-16be", "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16",
      "utf-16le"}},
};

// The name of the codec a page declaring `label` gets, or "".
std::string codecName(std::string_view label) {
    const auto codec = TextCodec::ForLabel(label);
    return codec == nullptr ? "" : codec->name();
}

TEST(TextCodecLabels, EveryLabelOfTheStandardNamesItsEncoding) {
    for (const LabelGroup& group : kStandardLabels)
        for (const std::string_view label : group.labels)
            EXPECT_EQ(codecName(label), group.encoding) << label;
}

struct LabelCase {
    const char* name;
    std::string label;
    std::string encoding; // the codec's name, or "" for none
    bool utf8 = false;    // IsUtf8Label
};

void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name << ": " << test::Printable(c.label);
}

class TextCodecLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TextCodecLabel, IsTakenAsBrowsersTakeIt) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(codecName(c.label), c.encoding);
    EXPECT_EQ(IsUtf8Label(c.label), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecLabel,
    ::testing::Values(LabelCase{"x_user_defined_is_windows_1252", "x-user-defined", "windows-1252"},
                      LabelCase{"upper_case", "X-User-Defined", "windows-1252"},
                      LabelCase{"surrounding_whitespace", "\t\n\f\r latin1 \r\f\n\t", "windows-1252"},
                      LabelCase{"whitespace_before_only", "  Shift_JIS", "Shift_JIS"},
                      LabelCase{"whitespace_after_only", "EUC-KR\n", "EUC-KR"},
                      LabelCase{"vertical_tab_is_no_whitespace", "\vlatin1", ""},
                      LabelCase{"whitespace_inside", "latin 1", ""}, LabelCase{"a_letter_more", "latin1x", ""},
                      LabelCase{"a_letter_less", "latin", ""},
                      LabelCase{"iso_2022_jp_has_a_codec", "ISO-2022-JP", "ISO-2022-JP"},
                      LabelCase{"replacement_stays_refused", "iso-2022-kr", ""}, LabelCase{"utf8", " UTF-8 ", "", true},
                      LabelCase{"utf16_is_utf8_in_a_page", "utf-16", "", true}, LabelCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Single-byte encodings ------------------------------------------------------------

struct SingleByte {
    const char* label;
    tables::SingleByteIndex index;
};

const SingleByte kSingleByte[] = {
    {"ibm866", tables::SingleByteIndex::Ibm866},
    {"iso-8859-2", tables::SingleByteIndex::Iso8859_2},
    {"iso-8859-3", tables::SingleByteIndex::Iso8859_3},
    {"iso-8859-4", tables::SingleByteIndex::Iso8859_4},
    {"iso-8859-5", tables::SingleByteIndex::Iso8859_5},
    {"iso-8859-6", tables::SingleByteIndex::Iso8859_6},
    {"iso-8859-7", tables::SingleByteIndex::Iso8859_7},
    {"iso-8859-8", tables::SingleByteIndex::Iso8859_8},
    {"iso-8859-8-i", tables::SingleByteIndex::Iso8859_8},
    {"iso-8859-10", tables::SingleByteIndex::Iso8859_10},
    {"iso-8859-13", tables::SingleByteIndex::Iso8859_13},
    {"iso-8859-14", tables::SingleByteIndex::Iso8859_14},
    {"iso-8859-15", tables::SingleByteIndex::Iso8859_15},
    {"iso-8859-16", tables::SingleByteIndex::Iso8859_16},
    {"koi8-r", tables::SingleByteIndex::Koi8R},
    {"koi8-u", tables::SingleByteIndex::Koi8U},
    {"macintosh", tables::SingleByteIndex::Macintosh},
    {"windows-874", tables::SingleByteIndex::Windows874},
    {"windows-1250", tables::SingleByteIndex::Windows1250},
    {"windows-1251", tables::SingleByteIndex::Windows1251},
    {"windows-1252", tables::SingleByteIndex::Windows1252},
    {"windows-1253", tables::SingleByteIndex::Windows1253},
    {"windows-1254", tables::SingleByteIndex::Windows1254},
    {"windows-1255", tables::SingleByteIndex::Windows1255},
    {"windows-1256", tables::SingleByteIndex::Windows1256},
    {"windows-1257", tables::SingleByteIndex::Windows1257},
    {"windows-1258", tables::SingleByteIndex::Windows1258},
    {"x-mac-cyrillic", tables::SingleByteIndex::XMacCyrillic},
};

// Every byte of every single-byte index: its character decodes and encodes back to it;
// a byte without one is refused, by the codec and by its table alike.
TEST(TextCodecSingleByte, EveryByteAsItsIndexHasIt) {
    for (const SingleByte& e : kSingleByte) {
        SCOPED_TRACE(e.label);
        auto codec = TextCodec::ForLabel(e.label);
        ASSERT_NE(codec, nullptr);
        ASSERT_EQ(codec->kind(), TextCodec::Kind::SingleByte);
        const std::array<char32_t, 256>& table = *codec->byteTable();
        bool every = true;
        for (unsigned b = 0; b < 0x100; ++b) {
            SCOPED_TRACE(b);
            const char32_t cp = b < 0x80 ? b : tables::kSingleByte[static_cast<int>(e.index)][b - 0x80];
            const std::string byte(1, static_cast<char>(b));
            if (b >= 0x80 && cp == 0) {
                EXPECT_EQ(decoded(*codec, byte), std::nullopt);
                EXPECT_EQ(table[b], kNoCharacter);
                every = false;
                continue;
            }
            EXPECT_EQ(decoded(*codec, byte), std::u32string(1, cp));
            EXPECT_EQ(table[b], cp);
            EXPECT_EQ(encoded(*codec, std::u32string(1, cp)), byte);
        }
        EXPECT_EQ(codec->everyByteComesBack(), every);
    }
}

struct ByteCase {
    const char* name;
    const char* label;
    unsigned byte;
    char32_t cp; // 0 for none
};

void PrintTo(const ByteCase& c, std::ostream* os) {
    *os << c.name;
}

class TextCodecByte : public ::testing::TestWithParam<ByteCase> {};

// A few bytes as the standard's index files give them, against the generated tables.
TEST_P(TextCodecByte, DecodesAsTheIndexFileHasIt) {
    const ByteCase& c = GetParam();
    auto codec = TextCodec::ForLabel(c.label);
    ASSERT_NE(codec, nullptr);
    const auto text = decoded(*codec, std::string(1, static_cast<char>(c.byte)));
    if (c.cp == 0)
        EXPECT_EQ(text, std::nullopt);
    else
        EXPECT_EQ(text, std::u32string(1, c.cp));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCodecByte,
                         ::testing::Values(ByteCase{"windows_1252_euro", "windows-1252", 0x80, 0x20AC},
                                           ByteCase{"windows_1252_0x81_is_a_control", "windows-1252", 0x81, 0x81},
                                           ByteCase{"windows_1252_0x9F", "windows-1252", 0x9F, 0x0178},
                                           ByteCase{"windows_1253_0xAA_undefined", "windows-1253", 0xAA, 0},
                                           ByteCase{"windows_874_0xDB_undefined", "windows-874", 0xDB, 0},
                                           ByteCase{"iso_8859_8_0xA1_undefined", "iso-8859-8", 0xA1, 0},
                                           ByteCase{"koi8_u_0xAE", "koi8-u", 0xAE, 0x045E},
                                           ByteCase{"macintosh_0xF0", "macintosh", 0xF0, 0xF8FF},
                                           ByteCase{"x_mac_cyrillic_0xFF", "x-mac-cyrillic", 0xFF, 0x20AC},
                                           ByteCase{"windows_1255_0xCA", "windows-1255", 0xCA, 0x05BA},
                                           ByteCase{"iso_8859_2_0xFF", "iso-8859-2", 0xFF, 0x02D9}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Chinese, Japanese, Korean ---------------------------------------------------------

// An index of a multi-byte encoding: its size, each pointer's character and bytes, and
// the characters its encoder writes otherwise than by their pointer.
struct MultiByte {
    const char* label;
    unsigned size;
    std::function<char32_t(unsigned)> codePoint;
    std::function<std::string(unsigned)> bytes; // empty where the pointer has no bytes
    std::function<bool(unsigned)> encoderWrites;
    std::set<char32_t> writtenOtherwise;
    std::u32string after = {}; // the text that follows each character in its bytes
};

std::string two(unsigned a, unsigned b) {
    return {static_cast<char>(a), static_cast<char>(b)};
}

std::string gbBytes(unsigned p) {
    const unsigned t = p % 190;
    return two(p / 190 + 0x81, t + (t < 0x3F ? 0x40 : 0x41));
}

std::set<char32_t> japaneseWrittenOtherwise() {
    std::set<char32_t> s = {0xA5, 0x203E, 0x2212};
    for (char32_t cp = 0xFF61; cp <= 0xFF9F; ++cp)
        s.insert(cp);
    return s;
}

const auto kAll = [](unsigned) { return true; };

std::vector<MultiByte> multiByteIndexes() {
    const auto jis0208 = [](unsigned p) { return static_cast<char32_t>(tables::kJis0208[p]); };
    const auto eucJp = [](unsigned p) { return p < 94 * 94 ? two(0xA1 + p / 94, 0xA1 + p % 94) : std::string(); };
    return {
        {"gbk",
         tables::kGb18030Size,
         [](unsigned p) { return static_cast<char32_t>(tables::kGb18030[p]); },
         gbBytes,
         kAll,
         {0x20AC}},
        {"gb18030",
         tables::kGb18030Size,
         [](unsigned p) { return static_cast<char32_t>(tables::kGb18030[p]); },
         gbBytes,
         kAll,
         {}},
        {"big5",
         tables::kBig5Size,
         tables::Big5CodePoint,
         [](unsigned p) {
             const unsigned t = p % 157;
             return two(p / 157 + 0x81, t + (t < 0x3F ? 0x40 : 0x62));
         },
         // The encoder writes none of the Hong Kong extensions below 0xA1 0x40.
         [](unsigned p) { return p >= (0xA1 - 0x81) * 157; },
         {}},
        {"euc-jp", tables::kJis0208Size, jis0208, eucJp, kAll, japaneseWrittenOtherwise()},
        {"iso-2022-jp", tables::kJis0208Size, jis0208,
         [](unsigned p) {
             return p < 94 * 94 ? "\x1B$B" + two(0x21 + p / 94, 0x21 + p % 94) + "\x1B(B." : std::string();
         },
         kAll, japaneseWrittenOtherwise(), U"."},
        {"shift_jis", tables::kJis0208Size, jis0208,
         [](unsigned p) {
             const unsigned lead = p / 188, t = p % 188;
             return two(lead + (lead < 0x1F ? 0x81 : 0xC1), t + (t < 0x3F ? 0x40 : 0x41));
         },
         // Nor does this one the NEC selection of IBM extensions, which has later pointers too.
         [](unsigned p) { return p < 8272 || p > 8835; }, japaneseWrittenOtherwise()},
        {"euc-kr",
         tables::kEucKrSize,
         [](unsigned p) { return static_cast<char32_t>(tables::kEucKr[p]); },
         [](unsigned p) { return two(p / 190 + 0x81, p % 190 + 0x41); },
         kAll,
         {}},
    };
}

class TextCodecIndex : public ::testing::TestWithParam<MultiByte> {};

void PrintTo(const MultiByte& e, std::ostream* os) {
    *os << e.label;
}

// Each pointer's bytes decode to its character exactly when the encoder writes that
// character as those bytes; otherwise (a character with an earlier pointer, one the
// encoder writes otherwise, a pointer without a character) they are refused. And every
// character of the index encodes to bytes that decode to it.
TEST_P(TextCodecIndex, EveryPointerDecodesOnlyWhereItComesBack) {
    const MultiByte& e = GetParam();
    auto codec = TextCodec::ForLabel(e.label);
    ASSERT_NE(codec, nullptr);
    ASSERT_EQ(codec->kind(), TextCodec::Kind::MultiByte);
    std::set<char32_t> encodable;
    std::size_t roundTrips = 0;
    for (unsigned p = 0; p < e.size; ++p) {
        const std::string bytes = e.bytes(p);
        if (bytes.empty())
            continue;
        const char32_t cp = e.codePoint(p);
        const std::u32string expected = cp + e.after;
        const auto text = decoded(*codec, bytes);
        if (cp == 0) {
            EXPECT_EQ(text, std::nullopt) << "pointer " << p << " has no character, bytes " << hex(bytes);
            continue;
        }
        const auto back = encoded(*codec, expected);
        if (back == bytes) {
            EXPECT_EQ(text, expected) << "pointer " << p << ", bytes " << hex(bytes);
            ++roundTrips;
        } else {
            EXPECT_EQ(text, std::nullopt)
                << "pointer " << p << ", bytes " << hex(bytes) << " encode as " << (back ? hex(*back) : "nothing");
        }
        if (e.encoderWrites(p) && e.writtenOtherwise.count(cp) == 0)
            encodable.insert(cp);
        if (back) {
            EXPECT_EQ(decoded(*codec, *back), expected) << "U+" << std::hex << unsigned(cp);
        }
    }
    // Each character the encoder writes by a pointer round-trips at exactly one.
    EXPECT_EQ(roundTrips, encodable.size());
    for (const char32_t cp : encodable)
        EXPECT_NE(encoded(*codec, std::u32string(1, cp)), std::nullopt) << "U+" << std::hex << unsigned(cp);
}

// The block paths take a lead and the byte after it, and each character of the BMP, from
// tables of their own: every pair of bytes and every character, alone and behind a run of
// ASCII, as the codec takes them one at a time.
TEST_P(TextCodecIndex, BlockPathsAgreeOnEveryPairAndCharacter) {
    const MultiByte& e = GetParam();
    auto codec = TextCodec::ForLabel(e.label);
    ASSERT_NE(codec, nullptr);
    const std::string ascii = "abcdefghi";
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            for (const std::string& bytes : {two(lead, trail) + "x", ascii + two(lead, trail)}) {
                const auto text = utf8Of(decoded(*codec, bytes));
                ASSERT_EQ(fastDecoded(*codec, {bytes}), text) << hex(bytes);
            }
        }
    }
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string text = ascii + utf8(std::u32string_view(&cp, 1));
        ASSERT_EQ(fastEncoded(*codec, {text}), encoded(*codec, std::u32string(ascii.begin(), ascii.end()) + cp))
            << "U+" << std::hex << unsigned(cp);
    }
}

// Whether bytes are text coming back, fed in `pieces`, as comesBack() tells it.
bool checked(TextCodec& codec, const std::vector<std::string_view>& pieces) {
    codec.reset();
    bool ok = true;
    for (const std::string_view piece : pieces)
        ok = codec.comesBack(piece) && ok;
    return codec.finishDecode() && ok;
}

// Checking without the characters, and decoding by the block paths (64 bytes at once
// where the encoding allows), say what decoding one byte at a time says: every pair where
// a block ends between its bytes or just after it, behind runs of leads of either length,
// and seeded pages of pairs, ASCII and stray bytes cut at random places.
// The encodings whose characters above ASCII are bytes above ASCII too (not ISO-2022-JP,
// whose bytes are all ASCII).
class TextCodecPairs : public TextCodecIndex {};

std::vector<MultiByte> pairIndexes() {
    std::vector<MultiByte> all = multiByteIndexes();
    std::erase_if(all, [](const MultiByte& e) { return std::string_view(e.label) == "iso-2022-jp"; });
    return all;
}

TEST_P(TextCodecPairs, CheckingAgreesWithDecoding) {
    const MultiByte& e = GetParam();
    auto codec = TextCodec::ForLabel(e.label);
    ASSERT_NE(codec, nullptr);
    std::vector<std::string> good; // pairs that are characters, to make runs of leads from
    for (unsigned lead = 0x81; lead < 0xFF && good.size() < 8; lead += 7)
        for (unsigned trail = 0xA1; trail < 0xFF && good.size() < 8; trail += 13)
            if (decoded(*codec, two(lead, trail)))
                good.push_back(two(lead, trail));
    ASSERT_FALSE(good.empty()) << "no pairs of bytes above ASCII";
    const std::string tails[] = {std::string(70, 'x'), good[0] + std::string(68, 'x')};
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            for (const std::size_t before : {61u, 62u, 63u}) {
                const std::string run = good[trail % good.size()] + good[lead % good.size()];
                for (const std::string& front : {std::string(before, 'a'),
                                                 std::string(before - 4, 'a') + run, std::string(before - 5, 'a') + run}) {
                    for (const std::string& tail : tails) {
                        const std::string bytes = front + two(lead, trail) + tail;
                        const auto text = utf8Of(decoded(*codec, bytes));
                        ASSERT_EQ(checked(*codec, {bytes}), text.has_value()) << hex(bytes);
                        ASSERT_EQ(fastDecoded(*codec, {bytes}), text) << hex(bytes);
                    }
                }
            }
        }
    }
    std::mt19937 rng(30);
    for (int page = 0; page < 400; ++page) {
        std::string bytes;
        while (bytes.size() < 600) {
            // Mostly good text, so that most pages are.
            const unsigned kind = rng() % 64;
            if (kind < 8)
                bytes.append(rng() % 70, 'q');
            else if (kind < 61)
                bytes += good[rng() % good.size()];
            else if (kind < 62)
                bytes += two(0x80 + rng() % 0x80, rng() % 0x100);
            else
                bytes += static_cast<char>(0x80 + rng() % 0x80);
        }
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size = std::min<std::size_t>(bytes.size() - at, rng() % 400);
            pieces.push_back(std::string_view(bytes).substr(at, size));
            at += size;
        }
        const auto text = utf8Of(decoded(*codec, bytes));
        ASSERT_EQ(checked(*codec, pieces), text.has_value()) << hex(bytes);
        ASSERT_EQ(fastDecoded(*codec, pieces), text) << hex(bytes);
    }
}

std::string indexName(const ::testing::TestParamInfo<MultiByte>& info) {
    std::string name = info.param.label;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Indexes, TextCodecIndex, ::testing::ValuesIn(multiByteIndexes()), indexName);
INSTANTIATE_TEST_SUITE_P(Indexes, TextCodecPairs, ::testing::ValuesIn(pairIndexes()), indexName);

struct BytesCase {
    const char* name;
    const char* label;
    std::string bytes;
    std::optional<std::u32string> text; // none where refused
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name << ": " << test::Printable(c.bytes);
}

class TextCodecBytes : public ::testing::TestWithParam<BytesCase> {};

// Decoding at once and byte by byte, and, where the text comes back, encoding it again.
TEST_P(TextCodecBytes, DecodeAsBrowsersAndComeBack) {
    const BytesCase& c = GetParam();
    auto codec = TextCodec::ForLabel(c.label);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(decoded(*codec, c.bytes), c.text);
    codec->reset();
    std::u32string pieces;
    bool ok = true;
    for (const char b : c.bytes)
        ok = codec->decode(std::string_view(&b, 1), pieces) && ok;
    ok = codec->finishDecode() && ok;
    EXPECT_EQ(ok, c.text.has_value());
    if (c.text) {
        EXPECT_EQ(pieces, *c.text);
        EXPECT_EQ(encoded(*codec, *c.text), c.bytes);
    }
}

// The block paths, with the bytes and the text cut in two at every place: a character cut
// by a piece's end is finished in the next.
TEST_P(TextCodecBytes, BlockPathsAgreeCutAnywhere) {
    const BytesCase& c = GetParam();
    auto codec = TextCodec::ForLabel(c.label);
    ASSERT_NE(codec, nullptr);
    const std::string_view bytes = c.bytes;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
        EXPECT_EQ(fastDecoded(*codec, {bytes.substr(0, cut), bytes.substr(cut)}), utf8Of(c.text)) << "cut at " << cut;
    if (!c.text)
        return;
    const std::string text = utf8(std::u32string_view(*c.text));
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(fastEncoded(*codec, {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)}),
                  c.bytes)
            << "cut at " << cut;
}

const std::string kEsc = "\x1B";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecBytes,
    ::testing::Values(
        // GBK and gb18030
        BytesCase{"gbk_euro_single_byte", "gbk", "\x80\xD6\xD0", U"\u20AC\u4E2D"},
        // Where the block paths read eight bytes of ASCII at once: a run that ends just at
        // the eighth byte, one that ends just before it, a byte that is no character amid it.
        BytesCase{"gbk_ascii_run_of_a_whole_word", "gbk", "abcdefgh\xD6\xD0ijklmnop\xCE\xC4q",
                  U"abcdefgh\u4E2Dijklmnop\u6587q"},
        BytesCase{"gbk_ascii_run_a_byte_short_of_a_word", "gbk", "abcdefg\xD6\xD0hijklmn\x80", U"abcdefg\u4E2Dhijklmn\u20AC"},
        BytesCase{"gbk_no_character_amid_a_long_ascii_run", "gbk", "abcdefghijklmnopq\xFFrstuvwxyzabcdefgh",
                  std::nullopt},
        BytesCase{"gbk_pair_that_does_not_come_back_amid_ascii", "gbk", "abcdefghij\xA3\xA0klmnopqrst", std::nullopt},
        BytesCase{"windows_1253_no_character_amid_a_long_ascii_run", "windows-1253",
                  "abcdefghijklmnopq\xAArstuvwxyzabcdefgh", std::nullopt},
        BytesCase{"windows_1252_letters_and_euro_behind_ascii_runs", "windows-1252",
                  "abcdefgh\xE4ijklmnopq\x80rs\xFC", U"abcdefgh\u00E4ijklmnopq\u20ACrs\u00FC"},
        BytesCase{"gbk_euro_in_two_bytes_comes_back_as_one", "gbk", "\xA2\xE3", std::nullopt},
        BytesCase{"gb18030_euro_in_two_bytes", "gb18030", "\xA2\xE3", U"\u20AC"},
        BytesCase{"gb18030_single_0x80_comes_back_as_two", "gb18030", "\x80", std::nullopt},
        BytesCase{"gbk_0xA3A0_is_an_ideographic_space_of_other_bytes", "gbk", "\xA3\xA0", std::nullopt},
        BytesCase{"gbk_vertical_comma_of_2022", "gbk", "\xA6\xD9\xFE\x59", U"\uFE10\u9FB4"},
        BytesCase{"gb18030_four_bytes", "gb18030", "\x81\x30\x81\x30\x95\x32\x82\x36", U"\u0080\U00020000"},
        BytesCase{"gb18030_four_bytes_of_0xE7C7", "gb18030", "\x81\x35\xF4\x37", U"\uE7C7"},
        BytesCase{"gb18030_four_bytes_of_a_two_byte_character", "gb18030", "\x84\x31\x82\x36", std::nullopt},
        BytesCase{"gbk_writes_no_four_bytes", "gbk", "\x81\x30\x81\x30", std::nullopt},
        BytesCase{"gbk_0xFF", "gbk", "\xFF", std::nullopt},
        BytesCase{"gbk_lead_then_a_space", "gbk", "\xD6 ", std::nullopt},
        BytesCase{"gbk_cut_at_the_end", "gbk", "a\xD6", std::nullopt},
        BytesCase{"gb18030_cut_after_two_of_four", "gb18030", "\x81\x30", std::nullopt},
        BytesCase{"gb18030_cut_after_three_of_four", "gb18030", "\x81\x30\x81", std::nullopt},
        // Big5
        BytesCase{"big5_pairs_glibc_read_otherwise", "big5", "\xA1\x45\xA1\x4E\xA1\xC2\xA1\xE3\xA2\x41\xA2\x42",
                  U"\u2027\uFE51\u00AF\uFF5E\u2215\uFE68"},
        BytesCase{"big5_plane_2", "big5", "\xC8\x7A", U"\U000200CC"},
        BytesCase{"big5_pair_of_two_characters", "big5", "\x88\x62", std::nullopt},
        BytesCase{"big5_hong_kong_extension", "big5", "\x87\x40", std::nullopt},
        BytesCase{"big5_0x80", "big5", "\x80", std::nullopt},
        BytesCase{"big5_cut_at_the_end", "big5", "\xA4", std::nullopt},
        // EUC-JP
        BytesCase{"euc_jp_pairs_glibc_read_otherwise", "euc-jp", "\xA1\xC1\xA1\xC2\xA1\xDD\xA1\xF1\xA1\xF2\xA2\xCC",
                  U"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2"},
        BytesCase{"euc_jp_half_width_katakana", "euc-jp", "\x8E\xB1", U"\uFF71"},
        BytesCase{"euc_jp_jis0212_decodes_but_is_not_written", "euc-jp", "\x8F\xB0\xA1", std::nullopt},
        BytesCase{"euc_jp_control_byte", "euc-jp", "\x85", std::nullopt},
        BytesCase{"euc_jp_cut_after_0x8E", "euc-jp", "\x8E", std::nullopt},
        // Shift_JIS
        BytesCase{"shift_jis", "shift_jis", "\x93\xFA\x96\x7B\x80\xB1", U"\u65E5\u672C\u0080\uFF71"},
        BytesCase{"shift_jis_user_defined_area", "shift_jis", "\xF0\x40", std::nullopt},
        BytesCase{"shift_jis_nec_selected_ibm_extension", "shift_jis", "\xED\x40", std::nullopt},
        BytesCase{"shift_jis_ibm_extension", "shift_jis", "\xFA\x5C", U"\u7E8A"},
        BytesCase{"shift_jis_0xA0", "shift_jis", "\xA0", std::nullopt},
        BytesCase{"shift_jis_cut_at_the_end", "shift_jis", "\x93", std::nullopt},
        // EUC-KR
        BytesCase{"euc_kr", "euc-kr", "\xC7\xD1\xB1\xB9\x81\x41", U"\uD55C\uAD6D\uAC02"},
        BytesCase{"euc_kr_0x80", "euc-kr", "\x80", std::nullopt},
        BytesCase{"euc_kr_trail_below_0x41", "euc-kr", "\xC7\x40", std::nullopt},
        BytesCase{"euc_kr_cut_at_the_end", "euc-kr", "\xC7", std::nullopt},
        // ISO-2022-JP
        BytesCase{"iso_2022_jp", "iso-2022-jp", kEsc + "$BF|K\\8l" + kEsc + "(B.", U"\u65E5\u672C\u8A9E."},
        BytesCase{"iso_2022_jp_ending_in_jis_text", "iso-2022-jp", kEsc + "$BF|" + kEsc + "(B", U"\u65E5"},
        BytesCase{"iso_2022_jp_ending_in_roman", "iso-2022-jp", "a" + kEsc + "(J\\" + kEsc + "(B", U"a\u00A5"},
        BytesCase{"iso_2022_jp_ending_with_an_escape_too_many", "iso-2022-jp", kEsc + "$BF|" + kEsc + "(B" + kEsc + "(B",
                  std::nullopt},
        BytesCase{"iso_2022_jp_ending_in_ascii_with_an_escape", "iso-2022-jp", "a" + kEsc + "(B", std::nullopt},
        BytesCase{"iso_2022_jp_text_around", "iso-2022-jp", "a " + kEsc + "$BF|" + kEsc + "(B b\n", U"a \u65E5 b\n"},
        BytesCase{"iso_2022_jp_roman", "iso-2022-jp", kEsc + "(J\\~a" + kEsc + "(B\\", U"\u00A5\u203Ea\\"},
        BytesCase{"iso_2022_jp_no_way_back_at_the_end", "iso-2022-jp", kEsc + "$BF|", std::nullopt},
        BytesCase{"iso_2022_jp_escape_at_the_end", "iso-2022-jp", "a" + kEsc + "$B", std::nullopt},
        BytesCase{"iso_2022_jp_cut_in_an_escape", "iso-2022-jp", "a" + kEsc + "$", std::nullopt},
        BytesCase{"iso_2022_jp_cut_in_a_pair", "iso-2022-jp", kEsc + "$BF" + kEsc + "(Ba", std::nullopt},
        BytesCase{"iso_2022_jp_old_jis_escape", "iso-2022-jp", kEsc + "$@F|" + kEsc + "(B", std::nullopt},
        BytesCase{"iso_2022_jp_two_escapes_in_a_row", "iso-2022-jp", kEsc + "$B" + kEsc + "(Ba", std::nullopt},
        BytesCase{"iso_2022_jp_needless_escape", "iso-2022-jp", kEsc + "(Ba", std::nullopt},
        BytesCase{"iso_2022_jp_roman_for_ascii", "iso-2022-jp", kEsc + "(Ja" + kEsc + "(B", std::nullopt},
        BytesCase{"iso_2022_jp_half_width_katakana", "iso-2022-jp", kEsc + "(I1" + kEsc + "(B", std::nullopt},
        BytesCase{"iso_2022_jp_line_break_inside_jis", "iso-2022-jp", kEsc + "$BF|\n" + kEsc + "(B", std::nullopt},
        BytesCase{"iso_2022_jp_shift_out", "iso-2022-jp", "a\x0E", std::nullopt},
        BytesCase{"iso_2022_jp_byte_above_ascii", "iso-2022-jp", "a\xA4", std::nullopt},
        BytesCase{"iso_2022_jp_unknown_escape", "iso-2022-jp", kEsc + "$A!!" + kEsc + "(B", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The ISO-2022-JP encoder switches where the characters need it, half-width katakana
// written full-width, and back to ASCII at the end.
TEST(TextCodecIso2022Jp, EncodesWithTheEscapesItNeeds) {
    auto codec = TextCodec::ForLabel("iso-2022-jp");
    EXPECT_EQ(encoded(*codec, U"a\u65E5\u672C\u00A5b\uFF71"),
              "a" + kEsc + "$BF|K\\" + kEsc + "(J\\b" + kEsc + "$B%\"" + kEsc + "(B");
    EXPECT_EQ(encoded(*codec, U"\u001B"), std::nullopt);
    EXPECT_EQ(encoded(*codec, U"\u00E4"), std::nullopt);
}

} // namespace
} // namespace mantelix
