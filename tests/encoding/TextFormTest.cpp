// SPDX-License-Identifier: MIT
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PagePrefix.h"
#include "charset/TextCodec.h"
#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string_view>

namespace mantelix {
namespace {

const std::string kFrameStart = "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"";
const std::string kFrameMiddle = "\"));//  End --></SCRIPT><NOSCRIPT>";
const std::string kFrameEnd = "</NOSCRIPT></HEAD></HTML>";

std::string framed(const std::string& body) {
    return kFrameStart + body + kFrameMiddle + "m" + kFrameEnd;
}

std::string meta(const std::string& label) {
    return "<meta charset=" + label + ">";
}
// What the page's own declaration becomes in the body.
std::string escapedMeta(const std::string& label) {
    std::string out = "%3Cmeta%20charset%3D";
    for (const char c : label)
        out += c == '-' ? std::string("%2D") : c == '_' ? std::string("%5F") : std::string(1, c);
    return out + "%3E";
}

struct TextCase {
    const char* name;
    std::string source;
    std::string front; // what stands in front of the frame
    std::string body;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name << ": source " << test::Printable(c.source);
}

class TextForm : public ::testing::TestWithParam<TextCase> {};

// Each page becomes its text, and decoding gives back its bytes, at once and in
// pieces of every small size (characters and escapes cut anywhere).
TEST_P(TextForm, WritesTheTextAndGivesBackTheBytes) {
    const TextCase& c = GetParam();
    const std::string page = EncodePage(c.source, "m");
    EXPECT_EQ(page, c.front + framed(c.body));

    DecodedPage decoded;
    std::string error;
    ASSERT_TRUE(DecodePage(page, decoded, error)) << error;
    EXPECT_EQ(decoded.source, c.source);
    for (std::size_t size = 1; size <= 7; ++size) {
        PageDecoder decoder;
        std::string source;
        for (std::size_t at = 0; at < page.size(); at += size)
            ASSERT_TRUE(decoder.feed(std::string_view(page).substr(at, size), source)) << decoder.error();
        ASSERT_TRUE(decoder.finish()) << decoder.error();
        EXPECT_EQ(source, c.source) << "pieces of " << size;
    }
    // Encoded in pieces just the same.
    PageFormScanner scanner;
    for (std::size_t at = 0; at < c.source.size(); at += 3)
        scanner.feed(std::string_view(c.source).substr(at, 3));
    const PageForm form = scanner.finish();
    EXPECT_EQ(form, ExaminePage(c.source));
    PageEncoder encoder;
    std::string pieces;
    encoder.begin(form, pieces);
    for (std::size_t at = 0; at < c.source.size(); at += 3)
        encoder.body(std::string_view(c.source).substr(at, 3), pieces);
    ASSERT_TRUE(encoder.end("m", pieces));
    EXPECT_EQ(pieces, page);
}

// UTF-16 with its mark.
std::string utf16(std::u16string_view s, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : s) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

std::string text(const std::string& label) {
    return TextCharsetDeclaration(label);
}

// Every byte 0x80 to 0x9F of windows-1252 (five of them control characters).
std::string windows1252High() {
    std::string s;
    for (int b = 0x80; b < 0xA0; ++b)
        s += static_cast<char>(b);
    return s;
}
const std::string kWindows1252High = "%u20AC%u0081%u201A%u0192%u201E%u2026%u2020%u2021%u02C6%u2030%u0160%u2039"
                                     "%u0152%u008D%u017D%u008F%u0090%u2018%u2019%u201C%u201D%u2022%u2013%u2014"
                                     "%u02DC%u2122%u0161%u203A%u0153%u009D%u017E%u0178";

// A GBK page with a character whose first byte is the last of the encoder's blocks of
// 8 KiB (`cut` true) or the first of the next one.
std::string gbkAcrossBlocks(bool cut) {
    std::string s = meta("gbk");
    s.append(8 * 1024 - (cut ? 1 : 0) - s.size(), 'a');
    return s + "\xD6\xD0" "b";
}
std::string gbkAcrossBlocksBody(bool cut) {
    return escapedMeta("gbk") + std::string(8 * 1024 - (cut ? 1 : 0) - meta("gbk").size(), 'a') + "%u4E2Db";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextForm,
    ::testing::Values(
        TextCase{"gbk_character_cut_by_a_block_end", gbkAcrossBlocks(true), text("gbk"), gbkAcrossBlocksBody(true)},
        TextCase{"gbk_ascii_run_ending_at_a_block_end", gbkAcrossBlocks(false), text("gbk"),
                 gbkAcrossBlocksBody(false)},
        TextCase{"windows_1252_every_byte_0x80_to_0x9F", meta("windows-1252") + windows1252High(),
                 text("windows-1252"), escapedMeta("windows-1252") + kWindows1252High},
        // A page that declares nothing is windows-1252 to a browser: its text where a byte
        // between 0x80 and 0x9F stands for another character than in Latin-1 (the five
        // that windows-1252 leaves to the control characters come back as those).
        TextCase{"undeclared_quotes_euro_and_dash", "<!DOCTYPE html><p>\x80 \x84q\x93 \x96</p>",
                 "<!DOCTYPE html>" + text("windows-1252"),
                 "%3C%21DOCTYPE%20html%3E%3Cp%3E%u20AC%20%u201Eq%u201C%20%u2013%3C%2Fp%3E"},
        TextCase{"undeclared_every_byte_0x80_to_0x9F", windows1252High(), text("windows-1252"), kWindows1252High},
        TextCase{"undeclared_euro_among_latin1_letters", "gr\xFC\xDFn 5\x80", text("windows-1252"),
                 "gr%u00FC%u00DFn%205%u20AC"},
        TextCase{"latin1_label_is_windows_1252", meta("ISO-8859-1") + "\x84Zitat\x93 \x96 gr\xFC\xDF",
                 text("ISO-8859-1"), escapedMeta("ISO-8859-1") + "%u201EZitat%u201C%20%u2013%20gr%u00FC%u00DF"},
        TextCase{"latin9_euro", meta("iso-8859-15") + "\xA4", text("iso-8859-15"), escapedMeta("iso-8859-15") + "%u20AC"},
        TextCase{"koi8_r", meta("koi8-r") + "\xF0\xD2\xC9\xD7\xC5\xD4", text("koi8-r"),
                 escapedMeta("koi8-r") + "%u041F%u0440%u0438%u0432%u0435%u0442"},
        TextCase{"koi8_u_as_browsers_have_it", meta("koi8-u") + "\xAE\xBE", text("koi8-u"),
                 escapedMeta("koi8-u") + "%u045E%u040E"},
        TextCase{"x_user_defined_is_windows_1252", meta("x-user-defined") + "\x80\xFF", text("x-user-defined"),
                 escapedMeta("x-user-defined") + "%u20AC%u00FF"},
        TextCase{"windows_1255_point", meta("windows-1255") + "\xCA", text("windows-1255"),
                 escapedMeta("windows-1255") + "%u05BA"},
        TextCase{"shift_jis", meta("Shift_JIS") + "\x93\xFA\x96\x7B\x8C\xEA \xB1", text("Shift_JIS"),
                 escapedMeta("Shift_JIS") + "%u65E5%u672C%u8A9E%20%uFF71"},
        TextCase{"euc_kr", meta("euc-kr") + "\xC7\xD1\xB1\xB9\xBE\xEE", text("euc-kr"),
                 escapedMeta("euc-kr") + "%uD55C%uAD6D%uC5B4"},
        TextCase{"gbk", meta("gbk") + "\xD6\xD0\xCE\xC4", text("gbk"), escapedMeta("gbk") + "%u4E2D%u6587"},
        TextCase{"gb18030_four_bytes", meta("gb18030") + "\x81\x30\x81\x30\x95\x32\x82\x36", text("gb18030"),
                 escapedMeta("gb18030") + "%u0080%uD840%uDC00"},
        TextCase{"big5", meta("big5") + "\xA4\xA4\xA4\xE5", text("big5"), escapedMeta("big5") + "%u4E2D%u6587"},
        TextCase{"euc_jp", meta("euc-jp") + "\xC6\xFC\xCB\xDC\x8E\xB1", text("euc-jp"),
                 escapedMeta("euc-jp") + "%u65E5%u672C%uFF71"},
        // The escape back to ASCII after the last character is the encoder's, and comes
        // back from the text's end.
        TextCase{"iso_2022_jp_ending_in_japanese", meta("iso-2022-jp") + "<p>\x1B$BF|K\\8l\x1B(B", text("iso-2022-jp"),
                 escapedMeta("iso-2022-jp") + "%3Cp%3E%u65E5%u672C%u8A9E"},
        TextCase{"declared_by_an_xml_declaration_behind_which_the_doctype_stands",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE html>\xE4",
                 "<!DOCTYPE html>" + text("ISO-8859-1"),
                 "%3C%3Fxml%20version%3D%221%2E0%22%20encoding%3D%22ISO%2D8859%2D1%22%3F%3E%0A%3C%21DOCTYPE%20html%3E%"
                 "u00E4"},
        TextCase{"utf16le_with_a_mark", utf16(u"<!-- x -->\n<!DOCTYPE html>\u00E4\U0001F600", false),
                 "<!DOCTYPE html>" + text("UTF-16LE"), "%3C%21%2D%2D%20x%20%2D%2D%3E%0A%3C%21DOCTYPE%20html%3E%u00E4%uD83D%uDE00"},
        TextCase{"utf16be_with_a_mark", utf16(u"<p>\u20AC", true), text("UTF-16BE"), "%3Cp%3E%u20AC"},
        TextCase{"utf16_declaring_something_else", utf16(u"<meta charset=latin1>\u00E4", false), text("UTF-16LE"),
                 escapedMeta("latin1") + "%u00E4"},
        TextCase{"utf16_mark_alone", "\xFF\xFE", text("UTF-16LE"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BytesCase {
    const char* name;
    std::string source;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name << ": source " << test::Printable(c.source);
}

class KeepsBytes : public ::testing::TestWithParam<BytesCase> {};

// Where the text would not give back exactly the bytes (or where browsers read them
// otherwise than glibc), the page keeps the single-byte form, and decoding still
// gives it back.
TEST_P(KeepsBytes, WhereTheTextWouldNotGiveThemBack) {
    const std::string& source = GetParam().source;
    const PageForm form = ExaminePage(source);
    EXPECT_FALSE(form.prefix.textForm);
    EXPECT_FALSE(form.unicode);
    const std::string page = EncodePage(source, "m");
    EXPECT_EQ(page.find("%u"), std::string::npos);
    DecodedPage decoded;
    std::string error;
    ASSERT_TRUE(DecodePage(page, decoded, error)) << error;
    EXPECT_EQ(decoded.source, source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepsBytes,
    ::testing::Values(BytesCase{"pure_ascii", meta("windows-1252") + "<p>x"},
                      BytesCase{"undeclared_latin1_letters_only", "<p>gr\xFC\xDFn \xE4\xF6\xFF\xA0"},
                      BytesCase{"undeclared_control_bytes_windows_1252_leaves_alone",
                                "<p>\x81\x8D\x8F\x90\x9D gr\xFC\xDFn"},
                      BytesCase{"undeclared_not_utf8_behind_a_utf8_mark", "\xEF\xBB\xBF\x80\x93"},
                      BytesCase{"windows_1253_undefined_byte", meta("windows-1253") + "\xE1\xAA"},
                      BytesCase{"shift_jis_cut_at_the_end", meta("shift_jis") + "\x93\xFA\x93"},
                      BytesCase{"shift_jis_byte_browsers_refuse", meta("shift_jis") + "\xA0"},
                      BytesCase{"gbk_pair_glibc_reads_otherwise", meta("gbk") + "\xA3\xA0"},
                      BytesCase{"gbk_no_character_amid_a_long_ascii_run",
                                meta("gbk") + "\xD6\xD0" + std::string(100, 'a') + "\xFF" + std::string(100, 'a')},
                      BytesCase{"gbk_lead_at_a_block_end_without_its_byte",
                                meta("gbk") + "\xD6\xD0" + std::string(8 * 1024 - 13, 'a') + "\xD6"},
                      BytesCase{"big5_single_0x80", meta("big5") + "\x80"},
                      BytesCase{"iso_2022_jp_ending_in_japanese_without_the_escape_back",
                                meta("iso-2022-jp") + "<p>\x1B$BF|K\\8l"},
                      BytesCase{"euc_jp_control_byte", meta("euc-jp") + "\x85"},
                      BytesCase{"utf16_odd_length", std::string("\xFF\xFEx\0y", 5)},
                      BytesCase{"utf16_lone_surrogate", std::string("\xFF\xFE\x00\xD8x\0", 6)},
                      BytesCase{"encoding_browsers_refuse", meta("iso-2022-kr") + "\xE4"},
                      BytesCase{"utf8_text_behind_another_declaration_that_does_not_come_back",
                                meta("windows-1253") + "\xC2\xAA"},
                      BytesCase{"declaration_in_front_would_end_too_late",
                                "<!DOCTYPE html SYSTEM \"" + std::string(990, 'x') + "\">" + meta("latin1") + "\xE4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages written before the text form, with a declaration of another encoding in front
// and UTF-8 text behind it, still decode to their UTF-8 bytes.
TEST(TextForm, EarlierPagesOfUtf8TextBehindAnotherDeclarationStillDecode) {
    const std::string source = meta("latin1") + "caf\xC3\xA9";
    DecodedPage decoded;
    std::string error;
    ASSERT_TRUE(DecodePage("<meta charset=\"latin1\">" + framed(escapedMeta("latin1") + "caf%u00E9"), decoded, error))
        << error;
    EXPECT_EQ(decoded.source, source);
    // Today the same source is its text in that encoding.
    EXPECT_EQ(EncodePage(source, "m"), text("latin1") + framed(escapedMeta("latin1") + "caf%u00C3%u00A9"));
}

// Pages that earlier versions wrote, whose front was found by their rules (the
// declaration only at the very start, the encoding only in the first kilobyte), still
// decode.
TEST(TextForm, FrontsFoundByEarlierRulesStillDecode) {
    for (const std::string& source :
         {std::string("<!-- c --><!DOCTYPE html><p>\xC3\xA4"),
          "<!DOCTYPE html><head><!--" + std::string(2000, '-') + "--><meta charset=utf-8><p>x",
          std::string("<?xml version=\"1.0\"?><!DOCTYPE html><p>\xC3\xA4")}) {
        SCOPED_TRACE(source.substr(0, 30));
        const PageForm form = ExaminePage(source);
        const std::string page = EncodePage(source, "m");
        const PagePrefix earlier = FindPagePrefix(source, form.unicode, PrefixRules::Before);
        ASSERT_NE(earlier, form.prefix);
        DecodedPage decoded;
        std::string error;
        ASSERT_TRUE(DecodePage(earlier.text() + page.substr(form.prefix.text().size()), decoded, error)) << error;
        EXPECT_EQ(decoded.source, source);
    }
}

struct RefusedCase {
    const char* name;
    std::string page;
    std::string reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name << ": page " << test::Printable(c.page);
}

class TextFormRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TextFormRefused, ForItsReason) {
    DecodedPage decoded;
    std::string error;
    EXPECT_FALSE(DecodePage(GetParam().page, decoded, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormRefused,
    ::testing::Values(
        RefusedCase{"character_without_bytes", text("latin1") + framed(escapedMeta("latin1") + "%u4E2D"),
                    "hat keine Bytes in latin1"},
        RefusedCase{"byte_above_ascii", text("latin1") + framed(escapedMeta("latin1") + "%E4"), "Byte \303\274ber 0x7F"},
        RefusedCase{"encoding_without_text", text("utf-8") + framed("%u00E4"), "nicht stehen kann"},
        RefusedCase{"encoding_the_text_does_not_declare", text("koi8-r") + framed(escapedMeta("latin1") + "%u00A0"),
                    "nicht die, die die Quelle deklariert"},
        RefusedCase{"declared_by_the_page_but_not_in_front", text("latin1") + framed("%u00E4"),
                    "nicht die, die die Quelle deklariert"},
        RefusedCase{"undeclared_but_not_windows_1252_in_front", text("latin1") + framed("%u20AC"),
                    "nicht die, die die Quelle deklariert"}),
    [](const auto& info) { return std::string(info.param.name); });

// Random text in each encoding, decoded and encoded back by the codec and through a
// whole page, in random pieces.
TEST(TextCodec, RandomTextComesBackInEveryEncoding) {
    std::mt19937_64 rng(20261225);
    for (const char* label : {"windows-1252", "windows-1250", "windows-1251", "iso-8859-2", "iso-8859-7", "koi8-r",
                              "macintosh", "shift_jis", "euc-kr", "gbk", "gb18030", "big5",
                              "euc-jp"}) {
        SCOPED_TRACE(label);
        auto codec = TextCodec::ForLabel(label);
        ASSERT_NE(codec, nullptr);
        // Random characters the encoding has, through its bytes.
        std::string bytes;
        for (int i = 0; i < 3000; ++i) {
            const char32_t cp = rng() % 3 == 0 ? static_cast<char32_t>(0x20 + rng() % 0x5F)
                                               : static_cast<char32_t>(0xA0 + rng() % (rng() % 2 ? 0x600 : 0xA000));
            std::string one;
            AppendUtf8(cp, one);
            std::string b;
            codec->reset();
            if (!codec->encode(one, b) || !codec->finishEncode(b) || b.empty())
                continue;
            std::u32string back;
            codec->reset();
            if (!codec->decode(b, back) || !codec->finishDecode() || back != std::u32string(1, cp))
                continue; // a character of two byte sequences: the text gives back one of them
            if (!ExaminePage(meta(label) + b).prefix.textForm)
                continue; // bytes that browsers read otherwise
            bytes += b;
        }
        const std::string source = meta(label) + bytes;
        const std::string page = EncodePage(source, "m");
        ASSERT_TRUE(ExaminePage(source).prefix.textForm);
        DecodedPage decoded;
        std::string error;
        ASSERT_TRUE(DecodePage(page, decoded, error)) << error;
        ASSERT_EQ(decoded.source, source);
        PageDecoder decoder;
        std::string pieces;
        for (std::size_t at = 0; at < page.size();) {
            const std::size_t size = 1 + rng() % 50;
            ASSERT_TRUE(decoder.feed(std::string_view(page).substr(at, size), pieces)) << decoder.error();
            at += size;
        }
        ASSERT_TRUE(decoder.finish());
        ASSERT_EQ(pieces, source);
    }
}

} // namespace
} // namespace mantelix
