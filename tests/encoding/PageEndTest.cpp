// SPDX-License-Identifier: MIT
#include "encoding/PageEnd.h"
#include "encoding/PageFormScanner.h"
#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace mantelix {
namespace {

using Inside = PageEnd::Inside;

struct EndCase {
    const char* name;
    std::string source;
    Inside inside;
    std::string element = "";
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name << ": source " << test::Printable(c.source);
}

class FindsPageEnd : public ::testing::TestWithParam<EndCase> {};

// Where a page leaves the tokenizer, whole and fed a byte at a time.
TEST_P(FindsPageEnd, AsTheParserLeavesIt) {
    const EndCase& c = GetParam();
    const PageEnd whole = FindPageEnd(c.source);
    EXPECT_EQ(whole.inside, c.inside);
    EXPECT_EQ(whole.element, c.element);
    const bool utf16 = Utf16BomSize(c.source) > 0;
    PageEndScanner bytes(utf16 ? PageEndScanner::Units::Utf16Le : PageEndScanner::Units::Bytes);
    for (const char b : std::string_view(c.source).substr(utf16 ? 2 : 0))
        bytes.feed(std::string_view(&b, 1));
    EXPECT_EQ(bytes.finish(), whole);
    // The same through the form's pass, which the run takes.
    PageFormScanner scanner(true);
    scanner.feed(c.source);
    scanner.finish();
    EXPECT_EQ(scanner.end(), whole);
}

std::string utf16le(std::string_view ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii)
        out += std::string{c, '\0'};
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindsPageEnd,
    ::testing::Values(
        EndCase{"closed_page", "<!DOCTYPE html><html><body><p>x</p></body></html>\n", Inside::Nothing},
        EndCase{"open_elements_are_fine", "<p>a<b>c", Inside::Nothing},
        EndCase{"a_lone_lt_is_text", "x <", Inside::Nothing},
        EndCase{"comments", "<!----><!-- a -- b --><!--><!---><!-- c --!>", Inside::Nothing},
        EndCase{"raw_text_closed_in_any_case", "<SCRIPT>if (a</b) x = '</scr';</ScRiPt ><style>p>a{}</style>",
                Inside::Nothing},
        EndCase{"gt_in_a_quoted_value", "<a title='>' href=\"x>y\">z</a>", Inside::Nothing},
        EndCase{"slash_in_an_unquoted_value", "<svg width=10/><p>", Inside::Foreign, "svg"},
        EndCase{"quote_in_an_unquoted_value", "<p a=b=\"x><script>\">", Inside::RawText, "script"},
        EndCase{"svg_closed_and_self_closed", "<svg><rect/><script>x</svg><svg/><math/>", Inside::Nothing},
        EndCase{"script", "<script>var a = 1;", Inside::RawText, "script"},
        EndCase{"style_with_a_near_end_tag", "<style>p{}</styl", Inside::RawText, "style"},
        EndCase{"textarea", "<textarea>Text", Inside::RawText, "textarea"},
        EndCase{"title", "<title>x</b>", Inside::RawText, "title"},
        EndCase{"noscript_as_with_scripting_on", "<noscript><p>x</p>", Inside::RawText, "noscript"},
        EndCase{"plaintext_never_ends", "<plaintext>a</plaintext>", Inside::RawText, "plaintext"},
        EndCase{"plaintext_in_any_case", "<PlainText title=x>a", Inside::RawText, "plaintext"},
        EndCase{"names_that_only_begin_as_one", "<plaintexts><plaintexx><scripts><svg2><tdx><select2>", Inside::Nothing},
        EndCase{"a_name_at_the_last_bytes", "<p>x</p><SCRIPT>", Inside::RawText, "script"},
        EndCase{"start_tag", "<p class=x", Inside::Tag},
        EndCase{"quoted_value", "<a href=\"x>", Inside::Tag},
        EndCase{"end_tag", "</p", Inside::Tag},
        EndCase{"comment", "<!-- x --", Inside::Comment},
        EndCase{"comment_with_a_false_end", "<!-- -- >", Inside::Comment},
        EndCase{"end_tag_open", "</", Inside::Markup},
        EndCase{"markup_declaration", "<!DOCTYPE html", Inside::Markup},
        EndCase{"processing_instruction", "<?xml version=\"1.0\"", Inside::Markup},
        EndCase{"cdata_in_svg", "<svg><![CDATA[ x", Inside::Markup},
        EndCase{"svg", "<svg><rect>", Inside::Foreign, "svg"},
        EndCase{"math_in_svg", "<math><mi>x</mi><svg></svg>", Inside::Foreign, "math"},
        EndCase{"utf16_script", utf16le("<script>x"), Inside::RawText, "script"},
        EndCase{"utf16_closed", utf16le("<p>x</p>"), Inside::Nothing},
        EndCase{"utf16_open_option", utf16le("<select><option>a"), Inside::Option, "select"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tree the parser builds, as far as it puts the closing into an option's text, which
// the list shows in every engine. Elsewhere the <noscript> keeps the message hidden: in
// an open table, cell, caption or list without an open option, behind an open <p>.
INSTANTIATE_TEST_SUITE_P(
    Tree, FindsPageEnd,
    ::testing::Values(
        EndCase{"open_option", "<select><option>a", Inside::Option, "select"},
        EndCase{"open_option_in_capitals", "<SELECT><Option>a", Inside::Option, "select"},
        EndCase{"option_self_closed_is_open", "<select><option/>", Inside::Option, "select"},
        EndCase{"next_option_open", "<select><option>a</option><option>b", Inside::Option, "select"},
        EndCase{"option_in_optgroup", "<select><optgroup label=g><option>a", Inside::Option, "select"},
        EndCase{"option_in_datalist", "<input list=d><datalist id=d><option value=a>", Inside::Option, "datalist"},
        EndCase{"option_in_a_cell", "<table><tr><td><select><option>a", Inside::Option, "select"},
        EndCase{"option_after_an_inner_table", "<table><tr><td><table><tr><td>x</table><select><option>a",
                Inside::Option, "select"},
        EndCase{"table_inside_an_option", "<select><option>a<table><tr><td>b</td></tr></table>", Inside::Option,
                "select"},
        EndCase{"cell_end_inside_an_inner_table", "<table><tr><td><select><option>a<table></td>", Inside::Option,
                "select"},
        EndCase{"cell_tags_without_a_table", "<select><option>a</td><td>b<tr>", Inside::Option, "select"},
        EndCase{"cell_tag_after_a_closed_table", "<table><tr><td>x</td></tr></table><select><option>a<td>b",
                Inside::Option, "select"},
        EndCase{"table_straight_in_a_table_ends_it", "<table><table></table><select><option>a<td>b", Inside::Option,
                "select"},
        EndCase{"end_tags_that_close_no_option", "<form><select><option>a</optgroup></div></p></form></body></html>",
                Inside::Option, "select"},
        EndCase{"closed_raw_text_in_an_option", "<select><option>a<textarea>b</textarea><script>x</script>",
                Inside::Option, "select"},
        EndCase{"open_select", "<select>", Inside::Nothing},
        EndCase{"open_optgroup", "<select><optgroup>", Inside::Nothing},
        EndCase{"closed_option_in_an_open_select", "<select><option>a</option>", Inside::Nothing},
        EndCase{"select_closed", "<select><option>a</SELECT>x", Inside::Nothing},
        EndCase{"option_outside_a_list", "<select><option>a</select><option>b", Inside::Nothing},
        EndCase{"option_closed_by_optgroup", "<select><option>a<optgroup>", Inside::Nothing},
        EndCase{"optgroup_end_closes_its_option", "<select><optgroup><option>a</optgroup>", Inside::Nothing},
        EndCase{"option_closed_by_hr", "<select><option>a<hr>", Inside::Nothing},
        EndCase{"select_closed_by_input", "<select><option>a<input>", Inside::Nothing},
        EndCase{"select_closed_by_select", "<select><option>a<select>", Inside::Nothing},
        EndCase{"datalist_closed", "<datalist><option>a</datalist>", Inside::Nothing},
        EndCase{"select_closed_by_cell_end", "<table><tr><td><select><option>a</td>", Inside::Nothing},
        EndCase{"select_closed_by_row_end", "<table><tr><td><select><option>a</tr>", Inside::Nothing},
        EndCase{"select_closed_by_table_end", "<table><td><select><option>a</table>", Inside::Nothing},
        EndCase{"select_closed_by_next_cell", "<table><tr><td><select><option>a<th>b", Inside::Nothing},
        EndCase{"select_closed_by_next_row", "<table><tbody><tr><td><select><option>a<tr>", Inside::Nothing},
        EndCase{"select_closed_by_caption", "<table><tr><td><select><option>a<caption>", Inside::Nothing},
        EndCase{"select_closed_by_section", "<table><tr><td><select><option>a<tfoot>", Inside::Nothing},
        EndCase{"option_in_a_template", "<template><select><option>a", Inside::Nothing},
        EndCase{"open_table", "<table>", Inside::Nothing},
        EndCase{"open_cell", "<table><tr><td>x", Inside::Nothing},
        EndCase{"open_header_cell", "<table><thead><tr><th>x", Inside::Nothing},
        EndCase{"open_caption", "<table><caption>x", Inside::Nothing},
        EndCase{"closed_table", "<table><tr><td>x</td></tr></table>", Inside::Nothing},
        EndCase{"open_paragraph_list_item_and_div", "<div><ul><li>a<li>b<p>c<dl><dt>d", Inside::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// Random pages of the pieces that matter: the whole page at once (tags and comments
// taken whole) and in pieces of random sizes (taken byte by byte across them) agree.
TEST(PageEndScanner, WholeAndInPiecesAgree) {
    static const char* const kFragments[] = {
        "<p>", "</p>", "<a href=\"x>y\">", "<b title='a'>", "x", " ", ">", "<", "</", "<!", "<?x>", "<!-->",
        "<!--", "-->", "--!>", "-", "<script>", "</script>", "</scr", "<STYLE>", "</style ", "<textarea>",
        "</textarea>", "<svg>", "</svg>", "<svg/>", "<math>", "</math>", "<![CDATA[", "]]>", "=", "\"", "'",
        "/", "<title>", "</title>", "<plaintext>", "<br/>", "<x y=z>", "<!DOCTYPE html>", "<select>", "</SELECT>",
        "<option>", "</option>", "<optgroup>", "<table>", "</table>", "<tr>", "<TD>", "</td>", "<datalist>", "<hr>",
        "<template>", "</template>"};
    std::mt19937 rng(20261225);
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        const int count = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < count; ++k)
            source += kFragments[rng() % std::size(kFragments)];
        PageEndScanner whole;
        whole.feed(source);
        PageEndScanner pieces;
        for (std::size_t at = 0; at < source.size();) {
            const std::size_t size = 1 + rng() % 7;
            pieces.feed(std::string_view(source).substr(at, size));
            at += size;
        }
        PageEndScanner bytes;
        for (const char c : source)
            bytes.feed(std::string_view(&c, 1));
        ASSERT_EQ(whole.finish(), pieces.finish()) << test::Printable(source);
        ASSERT_EQ(whole.finish(), bytes.finish()) << test::Printable(source);
    }
}

TEST(PageEndText, SaysWhereInGerman) {
    EXPECT_EQ(PageEndText({}), "");
    EXPECT_EQ(PageEndText({Inside::RawText, "script"}), "in einem offenen <script>");
    EXPECT_EQ(PageEndText({Inside::Foreign, "math"}), "in offenem MathML-Inhalt");
    EXPECT_EQ(PageEndText({Inside::Tag, ""}), "mitten in einem Tag");
    EXPECT_EQ(PageEndText({Inside::Option, "datalist"}), "in einem offenen <option> in <datalist>");
}

} // namespace
} // namespace mantelix
