#include "encoding/PageEncoder.h"
#include "encoding/PageFormat.h"

#include <gtest/gtest.h>

namespace mantelix {
namespace {

const std::string kFrameStart = "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"";
const std::string kFrameMiddle = "\"));//  End --></SCRIPT><NOSCRIPT>";
const std::string kFrameEnd = "</NOSCRIPT></HEAD></HTML>";

std::string framed(const std::string& body, const std::string& message) {
    return kFrameStart + body + kFrameMiddle + message + kFrameEnd;
}

struct BodyCase {
    const char* name;
    std::string source;
    std::string body;
};

class EncodeBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(EncodeBody, GivesTheBodyByteForByte) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(EncodePage(c.source, "msg"), framed(c.body, "msg"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeBody,
    ::testing::Values(BodyCase{"empty", "", ""},
                      BodyCase{"letters_and_digits_unchanged", "AZaz09Hello2026", "AZaz09Hello2026"},
                      BodyCase{"example_tag_and_line_break", "Hi <b>\r\n", "Hi%20%3Cb%3E%0D%0A"},
                      BodyCase{"percent_quote_backslash", "%\"\\", "%25%22%5C"},
                      BodyCase{"control_bytes_two_upper_hex_digits", std::string("\0\x01\x0a\x0d\x1f\x7f", 6),
                               "%00%01%0A%0D%1F%7F"},
                      BodyCase{"every_byte_above_0x7F_escaped_in_utf8", "\xC3\xA4\xFF\x80", "%C3%A4%FF%80"},
                      BodyCase{"punctuation", " !#&'()*+,-./:;=?@[]^_`{|}~",
                               "%20%21%23%26%27%28%29%2A%2B%2C%2D%2E%2F%3A%3B%3D%3F%40%5B%5D%5E%5F%60%7B%7C%7D%7E"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodePage, MessageStandsUnescapedAndEmptyMessageJoinsTheClosing) {
    EXPECT_EQ(EncodePage("x", "Bitte <br><br>\r\n\xC3\xBC"), framed("x", "Bitte <br><br>\r\n\xC3\xBC"));
    EXPECT_EQ(EncodePage("x", ""), kFrameStart + "x" + kFrameMiddle + kFrameEnd);
}

TEST(EncodePage, EmptySourceIsTheBareFrame) {
    const std::string page = EncodePage("", "");
    EXPECT_EQ(page.size(), 132u);
    EXPECT_EQ(page, kFrameStart + kFrameMiddle + kFrameEnd);
}

TEST(EncodePage, TheTableDecidesAboutBytesAboveAscii) {
    // ä ö ü ß é in Windows-1252 are letters there and stay as they are.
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

TEST(PageEncoder, PiecewiseEncodingEqualsWholeEncoding) {
    std::string source;
    for (int i = 0; i < 5000; ++i)
        source.push_back(static_cast<char>((i * 7919) & 0xFF));
    PageEncoder encoder;
    std::string out;
    encoder.begin(out);
    for (std::size_t at = 0; at < source.size(); at += 333)
        encoder.body(std::string_view(source).substr(at, 333), out);
    encoder.end("m", out);
    EXPECT_EQ(out, EncodePage(source, "m"));
}

} // namespace
} // namespace mantelix
