// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"
#include "run/PageFiles.h"
#include "encoding/PageFormat.h"
#include "encoding/SimdTargets.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "tests/support/Printable.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>

namespace mantelix {
namespace {

const std::string kFrameStart = "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"";
const std::string kFrameMiddle = "\"));//  End --></SCRIPT><NOSCRIPT>";
const std::string kFrameEnd = "</NOSCRIPT></HEAD></HTML>";

std::string framed(const std::string& body, const std::string& message) {
    return kFrameStart + body + kFrameMiddle + message + kFrameEnd;
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kUtf8 = "<meta charset=\"utf-8\">";

struct BodyCase {
    const char* name;
    std::string source;
    std::string body;
    std::string front = ""; // what stands in front of the frame
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name << ": source " << test::Printable(c.source);
}

class EncodeBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(EncodeBody, GivesFrontAndBodyByteForByte) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(EncodePage(c.source, "msg"), c.front + framed(c.body, "msg"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeBody,
    ::testing::Values(
        BodyCase{"empty", "", ""}, BodyCase{"letters_and_digits_unchanged", "AZaz09Hello2026", "AZaz09Hello2026"},
        BodyCase{"example_tag_and_line_break", "Hi <b>\r\n", "Hi%20%3Cb%3E%0D%0A"},
        BodyCase{"percent_quote_backslash", "%\"\\", "%25%22%5C"},
        BodyCase{"control_bytes_two_upper_hex_digits", std::string("\0\x01\x0a\x0d\x1f\x7f", 6), "%00%01%0A%0D%1F%7F"},
        BodyCase{"every_byte_above_0x7F_escaped_in_utf8", "\xC3\xA4\xFF\x81", "%C3%A4%FF%81"},
        BodyCase{"punctuation", " !#&'()*+,-./:;=?@[]^_`{|}~",
                 "%20%21%23%26%27%28%29%2A%2B%2C%2D%2E%2F%3A%3B%3D%3F%40%5B%5D%5E%5F%60%7B%7C%7D%7E"},
        // Valid UTF-8 with characters above ASCII: each becomes its UTF-16 code
        // units, and the page declares UTF-8 in front.
        BodyCase{"utf8_umlaut_and_euro", "<p>\xC3\xA4 \xE2\x82\xAC", "%3Cp%3E%u00E4%20%u20AC", kUtf8},
        BodyCase{"utf8_typographic_quotes_and_dash",
                 "\xE2\x80\x9E"
                 "a\xE2\x80\x9C\xE2\x80\x93",
                 "%u201Ea%u201C%u2013", kUtf8},
        BodyCase{"utf8_emoji_as_surrogate_pair", "x\xF0\x9F\x98\x80", "x%uD83D%uDE00", kUtf8},
        BodyCase{"utf8_lowest_and_highest", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "%u0080%uFFFF%uDBFF%uDFFF", kUtf8},
        BodyCase{"utf8_mark_inside_is_a_character", "a\xEF\xBB\xBF", "a%uFEFF", kUtf8},
        // Anything else byte by byte, as a pure-ASCII page always was (where no byte is
        // one of windows-1252's characters between 0x80 and 0x9F).
        BodyCase{"latin1_bytes", "gr\xFC\xDF", "gr%FC%DF"},
        BodyCase{"one_bad_byte_makes_it_all_bytes", "\xC3\xA4\xE4", "%C3%A4%E4"},
        BodyCase{"cut_character_at_the_end", "\xC3\xA4\xE3\xA1", "%C3%A4%E3%A1"},
        BodyCase{"encoded_surrogate", "\xED\xB0\xBF", "%ED%B0%BF"}, BodyCase{"overlong_slash", "\xC0\xAF", "%C0%AF"},
        // A byte-order mark and a declaration go in front of the frame; the body
        // keeps the whole source except the mark.
        BodyCase{"declaration", "<!DOCTYPE html>\n<p>", "%3C%21DOCTYPE%20html%3E%0A%3Cp%3E", "<!DOCTYPE html>"},
        BodyCase{"mark_white_space_declaration_utf8", kBom + " <!doctype html>\xC3\xA4",
                 "%20%3C%21doctype%20html%3E%u00E4", kBom + "<!doctype html>" + kUtf8},
        BodyCase{"mark_alone", kBom + "x", "x", kBom}, BodyCase{"mark_then_not_utf8", kBom + "\xE4", "%E4", kBom},
        BodyCase{"only_a_mark", kBom, "", kBom},
        // The declaration behind what a parser passes over first: only the declaration goes in front.
        BodyCase{"comment_before_the_declaration", "<!-- c --><!DOCTYPE html>",
                 "%3C%21%2D%2D%20c%20%2D%2D%3E%3C%21DOCTYPE%20html%3E", "<!DOCTYPE html>"},
        BodyCase{"xml_declaration_before_the_declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE html>",
                 "%3C%3Fxml%20version%3D%221%2E0%22%3F%3E%0A%3C%21DOCTYPE%20html%3E", "<!DOCTYPE html>"},
        // The encoding the source declares, with its label as given, in whatever
        // form the source declares it.
        BodyCase{"declared_utf8_ascii_page", "<meta charset=UTF-8>x", "%3Cmeta%20charset%3DUTF%2D8%3Ex",
                 "<meta charset=\"UTF-8\">"},
        BodyCase{"declared_latin1_page",
                 "<!DOCTYPE html><meta http-equiv=\"Content-Type\" content=\"text/html; "
                 "charset=windows-1252\">\xE4",
                 "%3C%21DOCTYPE%20html%3E%3Cmeta%20http%2Dequiv%3D%22Content%2DType%22%20content%3D%22"
                 "text%2Fhtml%3B%20charset%3Dwindows%2D1252%22%3E%u00E4",
                 "<!DOCTYPE html>" + TextCharsetDeclaration("windows-1252")},
        // A page in another encoding than UTF-8 is its text in that encoding, even where
        // its bytes would also be UTF-8.
        BodyCase{"declared_latin1_utf8_bytes", "<meta charset=latin1>\xC3\xA4",
                 "%3Cmeta%20charset%3Dlatin1%3E%u00C3%u00A4", TextCharsetDeclaration("latin1")},
        BodyCase{"unknown_label_ascii_page", "<meta charset=x>", "%3Cmeta%20charset%3Dx%3E"},
        BodyCase{"unknown_label_utf8_text", "<meta charset=x>\xC3\xA4", "%3Cmeta%20charset%3Dx%3E%u00E4", kUtf8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodePage, MessageStandsUnescapedAndEmptyMessageJoinsTheClosing) {
    EXPECT_EQ(EncodePage("x", "Bitte <br><br>\r\n&amp;"), framed("x", "Bitte <br><br>\r\n&amp;"));
    EXPECT_EQ(EncodePage("x", ""), kFrameStart + "x" + kFrameMiddle + kFrameEnd);
}

// Characters above ASCII in a UTF-8 message become character references, so the
// page is pure ASCII; a message in another character set stays as typed.
TEST(EncodePage, MessageCharactersAboveAsciiBecomeReferences) {
    struct Case {
        std::string typed;
        std::string inPage;
    };
    for (const Case& c :
         {Case{"Bitte <b>JS</b>\r\n", "Bitte <b>JS</b>\r\n"},
          Case{std::string(kDefaultVisitorMessage),
               "Sie m&#252;ssen JavaScript aktivieren, wenn Sie diese Seite korrekt anzeigen "
               "m&#246;chten.\r\n<br><br>\r\nVielen Dank f&#252;r Ihr Verst&#228;ndnis.\r\n"},
          Case{"\xE2\x82\xAC 5 \xF0\x9F\x98\x80", "&#8364; 5 &#128512;"}, Case{"f\xFCr", "f\xFCr"}, Case{"", ""}}) {
        EXPECT_EQ(PageMessage(c.typed), c.inPage);
        EXPECT_EQ(EncodePage("x", c.typed), framed("x", c.inPage));
    }
}

TEST(EncodePage, EmptySourceIsTheBareFrame) {
    const std::string page = EncodePage("", "");
    EXPECT_EQ(page.size(), 132u);
    EXPECT_EQ(page, kFrameStart + kFrameMiddle + kFrameEnd);
}

TEST(EncodePage, TheTableDecidesAboutBytesAboveAscii) {
    // \xE4 \xF6 \xFC \xDF \xE9 in Windows-1252 are letters there and stay as they are.
    const std::string latin1 = "\xE4\xF6\xFC\xDF\xE9\xD7";
    EXPECT_EQ(EncodePage(latin1, "", Windows1252AlnumTable()), framed("\xE4\xF6\xFC\xDF\xE9%D7", ""));
    EXPECT_EQ(EncodePage(latin1, "", Utf8AlnumTable()), framed("%E4%F6%FC%DF%E9%D7", ""));
}

TEST(EncodePage, AsciiClassificationIsTheSameInEveryTable) {
    for (const AlnumTable* t : {&Utf8AlnumTable(), &Windows1252AlnumTable()})
        for (int c = 0; c < 128; ++c)
            EXPECT_EQ((*t)[c], std::isalnum(c) != 0) << c;
}

TEST(EncodePage, OutputIsAlwaysLongerThanTheSource) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    for (const AlnumTable* t : {&Utf8AlnumTable(), &Windows1252AlnumTable()}) {
        const std::string page = EncodePage(all, "", *t);
        EXPECT_GT(page.size(), all.size() + 131);
    }
}

TEST(PageEncoder, PiecesThatAreNotTheExaminedSourceAreRefused) {
    const PageForm form = ExaminePage("\xC3\xA4");
    for (const std::string& other : {std::string("\xE4"), std::string("\xC3")}) {
        PageEncoder encoder;
        std::string out;
        encoder.begin(form, out);
        encoder.body(other, out);
        EXPECT_FALSE(encoder.end("", out));
    }
}

// However the source comes in pieces, the page is the one EncodePage gives.
enum class Pieces {
    EverySplitInThree, // cut anywhere, inside a character or the byte-order mark too
    Of333Bytes,
    FileInChunks, // through EncodeFile, in chunks of 64 KiB
};

struct PiecewiseCase {
    const char* name;
    std::string source;
    Pieces pieces;
};

void PrintTo(const PiecewiseCase& c, std::ostream* os) {
    *os << c.name << ": source " << test::Printable(c.source) << ", pieces " << static_cast<int>(c.pieces);
}

class EncodeInPieces : public ::testing::TestWithParam<PiecewiseCase> {};

TEST_P(EncodeInPieces, GivesTheWholePage) {
    const PiecewiseCase& c = GetParam();
    const std::string_view source = c.source;
    const std::string whole = EncodePage(source, kDefaultVisitorMessage);
    const PageForm form = ExaminePage(source);
    switch (c.pieces) {
    case Pieces::EverySplitInThree:
        for (std::size_t a = 0; a <= source.size(); ++a) {
            for (std::size_t b = a; b <= source.size(); ++b) {
                PageEncoder encoder;
                std::string out;
                // Appended to a string, or written into exactly the room each piece asks
                // for, so that the sanitizer build sees any byte written past it.
                const auto body = [&, intoRoom = (a + b) % 2 == 1](std::string_view piece) {
                    if (!intoRoom)
                        return encoder.body(piece, out);
                    const auto room = std::make_unique<char[]>(encoder.bodyRoom(piece.size()));
                    out.append(room.get(), encoder.bodyTo(piece, room.get()));
                };
                encoder.begin(form, out);
                body(source.substr(0, a));
                body(source.substr(a, b - a));
                body(source.substr(b));
                ASSERT_TRUE(encoder.end(kDefaultVisitorMessage, out));
                ASSERT_EQ(out, whole) << a << " " << b;
            }
        }
        break;
    case Pieces::Of333Bytes: {
        PageEncoder encoder;
        std::string out;
        encoder.begin(form, out);
        for (std::size_t at = 0; at < source.size(); at += 333)
            encoder.body(source.substr(at, 333), out);
        ASSERT_TRUE(encoder.end(kDefaultVisitorMessage, out));
        EXPECT_EQ(out, whole);
        break;
    }
    case Pieces::FileInChunks: {
        test::TempDir dir;
        test::WriteFileBytes(dir.file("in"), source);
        File in, out;
        ASSERT_TRUE(in.open(dir.file("in"), File::Mode::Read));
        ASSERT_TRUE(out.open(dir.file("out"), File::Mode::Create));
        PageEncoder encoder;
        std::uint64_t written = 0;
        ASSERT_TRUE(EncodeFile(encoder, in, out, kDefaultVisitorMessage, written));
        out.close();
        EXPECT_EQ(written, whole.size());
        EXPECT_TRUE(test::ReadFileBytes(dir.file("out")) == whole);
        break;
    }
    }
}

std::string everyByteScrambled() {
    std::string source;
    for (int i = 0; i < 5000; ++i)
        source.push_back(static_cast<char>((i * 7919) & 0xFF));
    return source;
}

class EncodeOnEveryTarget : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(testing::UseSimdTarget(GetParam())); }
    void TearDown() override { testing::UseSimdTarget(""); }
};

TEST_P(EncodeOnEveryTarget, Utf8PageInRandomPiecesIsTheScalarEscapingOfItsBody) {
    // German text: umlauts, a euro sign or quotation marks now and then, an emoji.
    static const std::string kWords[] = {"Gr\xC3\xBC\xC3\x9F" "e", "und", "Stra\xC3\x9F" "e", "<p class=\"x\">",
                                         "\xE2\x80\x9EPreis\xE2\x80\x9C", "5\xE2\x82\xAC", "K\xC3\xB6ln", "\xF0\x9F\x98\x80",
                                         "</p>\r\n", "ordinary", "words", "of", "text", "with", "mark-up"};
    std::mt19937 rng(11);
    std::string source = "<!DOCTYPE html>\n";
    while (source.size() < 300'000) {
        source += kWords[rng() % std::size(kWords)];
        source += ' ';
    }
    std::vector<char> body(MaxEscapedSize(source.size()) + 4);
    const Utf8Escaped want = EscapeUtf8Scalar(reinterpret_cast<const unsigned char*>(source.data()), source.size(),
                                              body.data(), EscapeTable(SystemAlnumTable()));
    ASSERT_FALSE(want.invalid);
    const std::string expected =
        ExaminePage(source).prefix.text() + framed(std::string(body.data(), want.written), "m");
    EXPECT_EQ(EncodePage(source, "m"), expected);
    for (int round = 0; round < 4; ++round) {
        PageEncoder encoder;
        std::string out;
        encoder.begin(ExaminePage(source), out);
        for (std::size_t at = 0; at < source.size();) {
            const std::size_t n = rng() % (round == 0 ? 8 : 100'000);
            encoder.body(std::string_view(source).substr(at, n), out);
            at += n;
        }
        ASSERT_TRUE(encoder.end("m", out));
        ASSERT_EQ(out, expected) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, EncodeOnEveryTarget, ::testing::ValuesIn(testing::SimdTargetNames()),
                         [](const auto& info) { return info.param; });
// A character and the form's window both reach across the first chunk boundary.
std::string acrossTheFirstChunk(std::string start, std::string_view end = "") {
    start.resize(64 * 1024 - 1, 'a');
    return start + "\xE2\x82\xAC tail \xF0\x9F\x98\x80" + std::string(end);
}

// UTF-16 with its mark, longer than the window of the form's pass.
std::string utf16Page(std::size_t characters) {
    std::string s = "\xFF\xFE";
    for (const char c : std::string_view("<!DOCTYPE html>"))
        s += std::string{c, '\0'};
    for (std::size_t i = 0; i < characters; ++i)
        s += i % 7 == 0 ? std::string("\xE4\0", 2) : std::string("a\0", 2);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeInPieces,
    ::testing::Values(
        PiecewiseCase{"utf8_with_mark_and_declaration",
                      kBom + "<!DOCTYPE html><p>\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80</p>", Pieces::EverySplitInThree},
        PiecewiseCase{"declared_encoding", "<meta charset=latin1><p>gr\xFC\xDF", Pieces::EverySplitInThree},
        PiecewiseCase{"every_byte_scrambled", everyByteScrambled(), Pieces::Of333Bytes},
        PiecewiseCase{"file_utf8_with_mark_and_declaration", acrossTheFirstChunk(kBom + "<!DOCTYPE html>"),
                      Pieces::FileInChunks},
        PiecewiseCase{"file_with_mark_and_declaration_not_utf8", acrossTheFirstChunk(kBom + "<!DOCTYPE html>", "\xFF"),
                      Pieces::FileInChunks},
        PiecewiseCase{"file_utf8", acrossTheFirstChunk("<p>"), Pieces::FileInChunks},
        PiecewiseCase{"file_not_utf8", acrossTheFirstChunk("<p>", "\xFF"), Pieces::FileInChunks},
        PiecewiseCase{"file_declared_encoding",
                      acrossTheFirstChunk("<meta http-equiv=content-type content=\"charset=cp1252\">"),
                      Pieces::FileInChunks},
        // The text form, its characters cut between pieces.
        PiecewiseCase{"shift_jis_text", "<meta charset=shift_jis><p>\x93\xFA\x96\x7B\x8C\xEA\xB1</p>",
                      Pieces::EverySplitInThree},
        PiecewiseCase{"utf16_text", std::string("\xFE\xFF\0<\0p\0>\x20\xAC\xD8\x3D\xDE\x00", 12),
                      Pieces::EverySplitInThree},
        PiecewiseCase{"file_shift_jis_text", acrossTheFirstChunk("<meta charset=shift_jis>", "\x93\xFA").substr(0, 65535) +
                                                 "\x93\xFA tail", Pieces::FileInChunks},
        PiecewiseCase{"file_utf16_text_past_the_window", utf16Page(100'000), Pieces::FileInChunks}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mantelix

namespace mantelix {
namespace {

std::string repeatedTo(std::string start, std::string_view unit, std::size_t size) {
    while (start.size() < size)
        start += unit;
    return start;
}

constexpr std::string_view kGermanLine = "<p>Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 "
                                         "\xE2\x80\x9EPreise\xE2\x80\x9C in \xE2\x82\xAC</p>\n";
constexpr std::string_view kAsciiLine = "<p class=\"x\">Plain text, 100% ordinary.</p>\n";

// The form first, then the page: the way every page went before it was read once.
std::string encodedKnowingTheForm(std::string_view source) {
    PageEncoder encoder;
    std::string out;
    encoder.begin(ExaminePage(source), out);
    encoder.body(source, out);
    encoder.end(kDefaultVisitorMessage, out);
    return out;
}

struct ForetoldCase {
    const char* name;
    std::string source;
};

void PrintTo(const ForetoldCase& c, std::ostream* os) { *os << c.name; }

class ReadOnce : public ::testing::TestWithParam<ForetoldCase> {};

// Whether or not the start of a page foretells its form, the page read once is the page
// whose form was known first, in memory and from a file alike, byte for byte.
TEST_P(ReadOnce, GivesThePageOfTheFormKnownFirst) {
    const std::string& source = GetParam().source;
    const std::string want = encodedKnowingTheForm(source);
    EXPECT_TRUE(EncodePage(source, kDefaultVisitorMessage) == want);

    test::TempDir dir;
    test::WriteFileBytes(dir.file("in"), source);
    File in, out;
    ASSERT_TRUE(in.open(dir.file("in"), File::Mode::Read));
    ASSERT_TRUE(out.open(dir.file("out"), File::Mode::Create));
    // Written behind what the file already holds, over which a pass that went wrong
    // must not leave a byte.
    ASSERT_TRUE(out.write("XYZ", 3));
    PageEncoder encoder;
    std::uint64_t written = 0;
    PageEnd end;
    ASSERT_TRUE(EncodeFile(encoder, in, out, kDefaultVisitorMessage, written, &end));
    out.close();
    EXPECT_EQ(written, want.size());
    EXPECT_TRUE(test::ReadFileBytes(dir.file("out")) == "XYZ" + want);
    EXPECT_EQ(end, FindPageEnd(source));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnce,
    ::testing::Values(
        ForetoldCase{"utf8_throughout", repeatedTo("", kGermanLine, 300'000)},
        ForetoldCase{"utf8_with_mark_and_open_comment", repeatedTo(kBom + "<!DOCTYPE html>", kGermanLine, 200'000) + "<!--"},
        ForetoldCase{"utf8_then_a_byte_that_is_not", repeatedTo("", kGermanLine, 200'000) + "\xFF" + std::string(kGermanLine)},
        ForetoldCase{"utf8_then_not_right_behind_the_window",
                     repeatedTo("", kGermanLine, kFormWindow).substr(0, kFormWindow) + "\xE4" + "ab"},
        ForetoldCase{"declared_utf8_then_windows_1252",
                     repeatedTo("<meta charset=utf-8>", kGermanLine, 200'000) + "Gr\xFC\xDF" "e \x80"},
        ForetoldCase{"utf8_cut_at_the_end", repeatedTo("", kGermanLine, 200'000) + "\xE2\x82"},
        ForetoldCase{"utf8_across_the_window",
                     repeatedTo("\xC3\xA4", "a", kFormWindow - 1) + std::string(kGermanLine) + "\xF0\x9F\x98\x80"},
        ForetoldCase{"ascii_then_utf8", repeatedTo("", kAsciiLine, 200'000) + std::string(kGermanLine)},
        ForetoldCase{"ascii_then_windows_1252", repeatedTo("", kAsciiLine, 200'000) + "Gr\xFC\xDF" "e \x80"},
        ForetoldCase{"ascii_throughout", repeatedTo("<!DOCTYPE html>", kAsciiLine, 200'000)},
        ForetoldCase{"declared_windows_1252_text",
                     repeatedTo("<meta charset=windows-1252>", "Gr\xFC\xDF" "e \x84Preise\x93 in \x80\n", 200'000)},
        ForetoldCase{"declared_gbk_then_bytes_that_are_not",
                     repeatedTo("<meta charset=gbk>", "\xC4\xE3\xBA\xC3 ", 200'000) + "\xFF\xFF"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mantelix
