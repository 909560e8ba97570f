// SPDX-License-Identifier: MIT
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PagePrefix.h"
#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mantelix {
namespace {

// Whole pages in the encodings they declare, or that their declaration hides: their form
// and their way back.

const std::string kEsc = "\x1B";

// A declaration that is none where it stands, and the real one behind it.
const std::string kFake = "<meta charset=\"windows-1252\">";
const std::string kReal = "<meta charset=\"utf-8\">";

struct PageCase {
    const char* name;
    std::string source;
    bool textForm;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name << ": " << test::Printable(c.source);
}

class TextCodecPage : public ::testing::TestWithParam<PageCase> {};

// Whole pages: the text form where the text gives back the bytes, and either way the
// page decodes to its source.
TEST_P(TextCodecPage, TakesTheTextFormWhereItComesBack) {
    const PageCase& c = GetParam();
    EXPECT_EQ(ExaminePage(c.source).prefix.textForm, c.textForm);
    const std::string page = EncodePage(c.source, "m");
    EXPECT_EQ(page.find("%u") != std::string::npos, c.textForm);
    DecodedPage back;
    std::string error;
    ASSERT_TRUE(DecodePage(page, back, error)) << error;
    EXPECT_EQ(back.source, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecPage,
    ::testing::Values(
        PageCase{"gbk_with_the_euro_sign", "<meta charset=gbk><p>\x80 \xD6\xD0\xCE\xC4", true},
        PageCase{"big5_with_pairs_glibc_read_otherwise", "<meta charset=big5><p>\xA1\x45\xA4\xA4", true},
        PageCase{"euc_jp_with_pairs_glibc_read_otherwise", "<meta charset=euc-jp><p>\xA1\xC1\xC6\xFC", true},
        PageCase{"iso_2022_jp", "<meta charset=iso-2022-jp><p>" + kEsc + "$BF|K\\8l" + kEsc + "(B</p>\n", true},
        PageCase{"iso_2022_jp_without_escapes", "<meta charset=iso-2022-jp><p>plain", false},
        PageCase{"iso_2022_jp_that_does_not_come_back", "<meta charset=iso-2022-jp><p>" + kEsc + "$@F|" + kEsc + "(B",
                 false},
        PageCase{"x_user_defined_as_windows_1252", "<meta charset=x-user-defined><p>a\x80\xFF", true},
        PageCase{"shift_jis_user_defined_area", "<meta charset=shift_jis><p>\x93\xFA\xF0\x40", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Earlier versions wrote pages declaring x-user-defined as the private-use characters of
// that encoding; they still decode to their bytes.
TEST(TextCodecUserDefined, EarlierPagesStillDecode) {
    const std::string front = TextCharsetDeclaration("x-user-defined");
    const std::string page = front + "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"" +
                             "%3Cmeta%20charset%3Dx%2Duser%2Ddefined%3Ea%uF780%uF7FF" +
                             "\"));//  End --></SCRIPT><NOSCRIPT>m</NOSCRIPT></HEAD></HTML>";
    DecodedPage back;
    std::string error;
    ASSERT_TRUE(DecodePage(page, back, error)) << error;
    EXPECT_EQ(back.source, "<meta charset=x-user-defined>a\x80\xFF");
}

std::string encodedAs(const std::string& source, const PagePrefix& prefix) {
    PageForm form;
    form.prefix = prefix;
    PageEncoder encoder;
    std::string page;
    encoder.begin(form, page);
    encoder.body(source, page);
    encoder.end("m", page);
    return page;
}

// Pages written while the declaration in a script's text counted: their front declares
// it, as text or as single bytes.
TEST(StandardPrescan, PagesThatEarlierVersionsDeclaredByIt) {
    struct Earlier {
        std::string source;
        PagePrefix prefix;
    };
    const std::string script = "<script>var s='<meta charset=\"iso-2022-kr\">'</script>";
    for (const Earlier& e : {Earlier{"<script>var s='" + kFake + "'</script>" + kReal + "gr\xC3\xBCn",
                                     PagePrefix{false, "", "windows-1252", true}},
                             Earlier{"<!-- c --><!DOCTYPE html>" + script + "\xE4",
                                     PagePrefix{false, "<!DOCTYPE html>", "iso-2022-kr", false}}}) {
        SCOPED_TRACE(test::Printable(e.source));
        const PageForm today = ExaminePage(e.source);
        ASSERT_NE(today.prefix.charset, e.prefix.charset);
        DecodedPage decoded;
        std::string error;
        ASSERT_TRUE(DecodePage(encodedAs(e.source, e.prefix), decoded, error)) << error;
        EXPECT_EQ(decoded.source, e.source);
        ASSERT_TRUE(DecodePage(EncodePage(e.source, "m"), decoded, error)) << error;
        EXPECT_EQ(decoded.source, e.source);
    }
}

// The page a visitor sees: a fake declaration makes no text form.
TEST(EnginesPrescan, TheRealDeclarationMakesThePagesForm) {
    const std::string source = "<script>var s='" + kFake + "'</script>" + kReal + "<p>gr\xC3\xBCn \xE2\x82\xAC";
    const PageForm form = ExaminePage(source);
    EXPECT_TRUE(form.unicode);
    EXPECT_FALSE(form.prefix.textForm);
    EXPECT_EQ(form.prefix.charset, "utf-8");
}

} // namespace
} // namespace mantelix
