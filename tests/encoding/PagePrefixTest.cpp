// SPDX-License-Identifier: MIT
#include "encoding/PagePrefix.h"
#include "charset/CharsetDeclaration.h"
#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mantelix {
namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHtml401 = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\r\n"
                             "  \"http://www.w3.org/TR/html4/strict.dtd\">";

struct PrefixCase {
    const char* name;
    std::string start;
    bool bom;
    std::string doctype;
    bool unicode = false; // the source is UTF-8 text
    std::string charset = "";
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
    *os << c.name << ": start " << test::Printable(c.start) << (c.unicode ? ", UTF-8 text" : "");
}

class FindsPrefix : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(FindsPrefix, AtTheStartOfTheSource) {
    const PrefixCase& c = GetParam();
    const PagePrefix prefix = FindPagePrefix(c.start, c.unicode);
    EXPECT_EQ(prefix.bom, c.bom);
    EXPECT_EQ(prefix.doctype, c.doctype);
    EXPECT_EQ(prefix.charset, c.charset);
    EXPECT_EQ(prefix.text(),
              (c.bom ? kBom : "") + c.doctype + (c.charset.empty() ? "" : "<meta charset=\"" + c.charset + "\">"));
    // What stands in front declares to a browser what the source declares.
    if (!c.charset.empty()) {
        EXPECT_EQ(DeclaredCharset(prefix.text()), c.charset);
    }
}

// Declarations so long that "<meta charset="utf-8">" behind them just ends on the last
// byte of the first kilobyte, or (the second) two bytes past it.
std::string longDoctype(std::size_t size) {
    return "<!DOCTYPE html SYSTEM \"" + std::string(size - 25, 'x') + "\">";
}
const std::string kLongDoctype = longDoctype(kPrescanWindow - 22);
const std::string kLongerDoctype = longDoctype(kPrescanWindow - 20);

INSTANTIATE_TEST_SUITE_P(
    Cases, FindsPrefix,
    ::testing::Values(
        PrefixCase{"nothing", "<html><p>x", false, ""}, PrefixCase{"empty", "", false, ""},
        PrefixCase{"html5", "<!DOCTYPE html>\n<html>", false, "<!DOCTYPE html>"},
        PrefixCase{"any_case", "<!doctype HTML><p>", false, "<!doctype HTML>"},
        PrefixCase{"public_id_over_lines", kHtml401 + "\r\n<HTML>", false, kHtml401},
        PrefixCase{"after_white_space", " \t\r\n\f<!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"after_bom_and_white_space", kBom + "\r\n <!DOCTYPE html><p>", true, "<!DOCTYPE html>"},
        PrefixCase{"bom_alone", kBom + "<html>", true, ""}, PrefixCase{"only_a_bom", kBom, true, ""},
        PrefixCase{"cut_bom", "\xEF\xBB<!DOCTYPE html>", false, ""},
        PrefixCase{"bom_after_white_space", " " + kBom + "<!DOCTYPE html>", false, ""},
        PrefixCase{"second_bom_is_not_white_space", kBom + kBom + "<!DOCTYPE html>", true, ""},
        PrefixCase{"comment_first", "<!-- x --><!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"comments_and_white_space", "\n<!---->\n<!-- a -- b --!>  <!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"shortest_comments", "<!--><!---><!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"comment_with_gt_inside", "<!-- <a> --><!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"unended_comment", "<!-- <!DOCTYPE html>", false, ""},
        PrefixCase{"xml_declaration_first", "<?xml version=\"1.0\"?><!DOCTYPE html>", false, "<!DOCTYPE html>"},
        PrefixCase{"bom_and_processing_instructions", kBom + "<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"a\"?>"
                   "\n<!DOCTYPE html>", true, "<!DOCTYPE html>"},
        PrefixCase{"element_first", "<html><!DOCTYPE html>", false, ""},
        PrefixCase{"text_first", "x<!DOCTYPE html>", false, ""},
        PrefixCase{"other_declaration", "<!DOCTYP html>", false, ""}, PrefixCase{"no_end", "<!DOCTYPE html", false, ""},
        PrefixCase{"ends_at_the_first_gt", "<!DOCTYPE a \">\">", false, "<!DOCTYPE a \">"},
        PrefixCase{"last_byte_of_the_window", std::string(kPrefixWindow - 15, ' ') + "<!DOCTYPE html>", false,
                   "<!DOCTYPE html>"},
        PrefixCase{"past_the_window", std::string(kPrefixWindow - 14, ' ') + "<!DOCTYPE html>", false, ""},
        // The declared encoding, as the source gives it; "utf-8" for UTF-8 text that declares none.
        PrefixCase{"declared_charset", "<!DOCTYPE html><meta charset=\"UTF-8\">", false, "<!DOCTYPE html>", false,
                   "UTF-8"},
        PrefixCase{"declared_charset_wins_over_utf8_text", "<meta charset=latin1>", false, "", true, "latin1"},
        PrefixCase{"utf8_text_declares_none", kBom + "<!DOCTYPE html><p>", true, "<!DOCTYPE html>", true, "utf-8"},
        PrefixCase{"ascii_declares_none", "<!DOCTYPE html><p>", false, "<!DOCTYPE html>", false, ""},
        PrefixCase{"unknown_label_is_none", "<meta charset=\"klingon\">", false, "", false, ""},
        PrefixCase{"declaration_just_inside_the_first_kilobyte", kLongDoctype, false, kLongDoctype, true, "utf-8"},
        PrefixCase{"declaration_past_the_first_kilobyte", kLongerDoctype + "<meta charset=utf-8>", false,
                   kLongerDoctype, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrontCase {
    const char* name;
    std::string start;
    std::string front; // what stands in front of the frame
    bool unicode = false;
};

void PrintTo(const FrontCase& c, std::ostream* os) {
    *os << c.name << ": start " << test::Printable(c.start);
}

class FrontOfXhtml : public ::testing::TestWithParam<FrontCase> {};

// A desktop's type guessing, which WebKitGTK asks for a file, takes a file for XML where
// one of these begins in its first 257 bytes.
TEST_P(FrontOfXhtml, KeepsTheXhtmlIdentifiersOutOfTheSniffedBytes) {
    const FrontCase& c = GetParam();
    const std::string front = FindPagePrefix(c.start, c.unicode).text();
    EXPECT_EQ(front, c.front);
    for (const std::string_view sign : {"//W3C//DTD XHTML ", "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd",
                                        "<html xmlns=\"http://www.w3.org/1999/xhtml"})
        EXPECT_EQ(front.substr(0, 256 + sign.size()).find(sign), std::string::npos) << sign;
}

const std::string kXhtml10 = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
const std::string kComment(kHtmlComment);
const std::string kLongXhtml = "<!DOCTYPE html SYSTEM \"xhtml" + std::string(kPrescanWindow - 150, 'x') + "\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontOfXhtml,
    ::testing::Values(
        FrontCase{"xhtml10_as_postgresql_writes_it",
                  kXhtml10 + "\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=UTF-8\" />",
                  kComment + kXhtml10 + "<meta charset=\"UTF-8\">"},
        FrontCase{"xhtml11_in_lower_case_behind_an_xml_declaration",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!doctype html public \"-//w3c//dtd xhtml 1.1//en\">",
                  kComment + "<!doctype html public \"-//w3c//dtd xhtml 1.1//en\"><meta charset=\"utf-8\">"},
        FrontCase{"xhtml_only_in_the_system_identifier",
                  "<!DOCTYPE html SYSTEM \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
                  kComment + "<!DOCTYPE html SYSTEM \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"},
        FrontCase{"behind_the_mark", kBom + kXhtml10 + "<p>\xC3\xA4",
                  kBom + kComment + kXhtml10 + "<meta charset=\"utf-8\">", true},
        FrontCase{"html401_gets_none", kHtml401, kHtml401},
        FrontCase{"html5_gets_none", "<!DOCTYPE html>", "<!DOCTYPE html>"},
        FrontCase{"xhtml_namespace_on_the_element_only", "<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\">",
                  "<!DOCTYPE html>"},
        FrontCase{"none_without_a_declaration", "<html xmlns=\"http://www.w3.org/1999/xhtml\">", ""},
        // The declared encoding must still end in the first kilobyte, comment and all.
        FrontCase{"encoding_pushed_out_of_the_first_kilobyte", kLongXhtml + "<p>\xC3\xA4", kComment + kLongXhtml,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CharsetCase {
    const char* name;
    std::string start;
    std::string label; // empty: none declared
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.name << ": " << test::Printable(c.start) << " declares " << test::Printable(c.label);
}

class DeclaresCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(DeclaresCharset, AsABrowserPrescanFindsIt) {
    EXPECT_EQ(DeclaredCharset(GetParam().start), GetParam().label);
}

const std::string kMeta = "<meta charset=\"utf-8\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaresCharset,
    ::testing::Values(
        CharsetCase{"none", "<html><head><title>x</title></head>", ""}, CharsetCase{"empty", "", ""},
        CharsetCase{"meta_charset", kMeta, "utf-8"},
        CharsetCase{"case_of_the_label_kept", "<META CharSet=\"UTF-8\">", "UTF-8"},
        CharsetCase{"unquoted", "<meta charset=windows-1252>", "windows-1252"},
        CharsetCase{"single_quotes_and_white_space", "<meta  charset = ' Latin1 ' >", "Latin1"},
        CharsetCase{"slash_after_meta", "<meta/charset=\"koi8-r\"/>", "koi8-r"},
        CharsetCase{"after_bom_doctype_and_tags", kBom + "<!DOCTYPE html>\n<html lang=\"de\"><head>" + kMeta, "utf-8"},
        CharsetCase{"http_equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
                    "iso-8859-1"},
        CharsetCase{"content_before_http_equiv",
                    "<meta content='text/html;charset=\"shift_jis\"' http-equiv=content-type>", "shift_jis"},
        CharsetCase{"content_charset_after_a_false_start",
                    "<meta http-equiv=\"content-type\" content=\"charsetx; charset =  gbk;x\">", "gbk"},
        CharsetCase{"content_without_http_equiv", "<meta content=\"text/html; charset=utf-8\">", ""},
        CharsetCase{"content_with_other_http_equiv", "<meta http-equiv=\"refresh\" content=\"0; charset=utf-8\">", ""},
        CharsetCase{"content_quote_unmatched",
                    "<meta http-equiv=\"Content-Type\" content='text/html; charset=\"utf-8'>", ""},
        CharsetCase{"charset_attribute_wins_in_one_tag",
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\" charset=\"utf-8\">",
                    "utf-8"},
        CharsetCase{"charset_attribute_before_content_wins",
                    "<meta charset=\"koi8-r\" http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">",
                    "koi8-r"},
        CharsetCase{"single_quoted_label_inside_content",
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset='koi8-r'\">", "koi8-r"},
        CharsetCase{"form_feeds_as_white_space", "<meta\fcharset\f=\f\"koi8-r\"\f>", "koi8-r"},
        CharsetCase{"unknown_label_then_a_known_one", "<meta charset=\"bogus\"><meta charset=\"latin2\">", "latin2"},
        CharsetCase{"a_repeated_attribute_counts_once", "<meta charset=\"bogus\" charset=\"utf-8\">", ""},
        CharsetCase{"utf16_label_as_given", "<meta charset=\"utf-16\">", "utf-16"},
        CharsetCase{"in_a_comment", "<!-- " + kMeta + " -->", ""},
        CharsetCase{"after_a_comment_closed_by_its_own_dashes", "<!-->" + kMeta, "utf-8"},
        CharsetCase{"in_another_tags_attribute", "<p title='" + kMeta + "'>", ""},
        CharsetCase{"in_a_processing_instruction", "<?x " + kMeta.substr(0, kMeta.size() - 1), ""},
        CharsetCase{"in_a_script_it_counts_for_the_standards_byte_prescan", "<script>var s = '" + kMeta + "';</script>", "utf-8"},
        CharsetCase{"metadata_is_another_tag", "<metadata charset=\"utf-8\">", ""},
        CharsetCase{"tag_not_closed", "<meta charset=\"utf-8\"", ""},
        CharsetCase{"ends_on_the_last_byte_of_the_window", std::string(kPrescanWindow - kMeta.size(), ' ') + kMeta,
                    "utf-8"},
        CharsetCase{"ends_past_the_window", std::string(kPrescanWindow - kMeta.size() + 1, ' ') + kMeta, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class PageDeclares : public ::testing::TestWithParam<CharsetCase> {};

// Past the prescan's first kilobyte a declaration still counts while the head goes
// on, as in Chromium and Firefox; failing all, an XML declaration at the start.
TEST_P(PageDeclares, AsABrowserTakesIt) {
    EXPECT_EQ(PageCharset(GetParam().start), GetParam().label);
}

const std::string kKilobyteComment = "<!--" + std::string(2048, '-') + " " + kMeta + " -->";

INSTANTIATE_TEST_SUITE_P(
    Cases, PageDeclares,
    ::testing::Values(
        CharsetCase{"in_the_prescan", "<p>" + kMeta, "utf-8"}, CharsetCase{"none", "<title>x</title>", ""},
        CharsetCase{"behind_a_long_comment", kKilobyteComment + "<meta charset=koi8-r>", "koi8-r"},
        CharsetCase{"behind_a_long_script_style_and_title",
                    "<html><head><script>if (a<b) document.write('<p>" + std::string(2000, 'x') +
                        "')</script><style>p>a{}</style><title><b>x</b></title><link rel=x><base href=x>"
                        "<meta charset=\"iso-8859-2\">",
                    "iso-8859-2"},
        CharsetCase{"behind_text_in_the_head", std::string(3000, 'x') + "<meta charset=gbk>", "gbk"},
        CharsetCase{"not_behind_the_body", std::string(1100, ' ') + "<body><meta charset=gbk>", ""},
        CharsetCase{"not_behind_the_end_of_the_head", std::string(1100, ' ') + "</head><meta charset=gbk>", ""},
        CharsetCase{"not_behind_an_element_of_the_body", std::string(1100, ' ') + "<p><meta charset=gbk>", ""},
        CharsetCase{"within_the_kilobyte_behind_the_body", "<body>" + kMeta, "utf-8"},
        CharsetCase{"not_in_a_long_comment", kKilobyteComment, ""},
        CharsetCase{"xml_declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<html>", "ISO-8859-1"},
        CharsetCase{"xml_declaration_single_quotes", "<?xml version='1.0' encoding = 'Shift_JIS' ?>", "Shift_JIS"},
        CharsetCase{"xml_declaration_without_encoding", "<?xml version=\"1.0\"?>", ""},
        CharsetCase{"xml_declaration_not_at_the_start", " <?xml version=\"1.0\" encoding=\"koi8-r\"?>", ""},
        CharsetCase{"meta_wins_over_the_xml_declaration",
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><meta charset=\"koi8-r\">", "koi8-r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsEncodingLabel, KnowsTheLabelsInAnyCase) {
    for (const char* label : {"utf-8", "UTF8", " latin1 ", "Shift_JIS", "x-user-defined", "iso-8859-8-i", "gb18030"})
        EXPECT_TRUE(IsEncodingLabel(label)) << label;
    for (const char* label : {"", "utf-7", "utf8 x", "latin-1", "iso-8859-12", "\xC3\xBCtf-8"})
        EXPECT_FALSE(IsEncodingLabel(label)) << label;
}

} // namespace
} // namespace mantelix
