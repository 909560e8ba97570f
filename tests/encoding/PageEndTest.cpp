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
        EndCase{"svg_closed_and_self_closed", "<svg><rect/><script>x</svg><svg/><math/>", Inside::Nothing},
        EndCase{"script", "<script>var a = 1;", Inside::RawText, "script"},
        EndCase{"style_with_a_near_end_tag", "<style>p{}</styl", Inside::RawText, "style"},
        EndCase{"textarea", "<textarea>Text", Inside::RawText, "textarea"},
        EndCase{"title", "<title>x</b>", Inside::RawText, "title"},
        EndCase{"noscript_as_with_scripting_on", "<noscript><p>x</p>", Inside::RawText, "noscript"},
        EndCase{"plaintext_never_ends", "<plaintext>a</plaintext>", Inside::RawText, "plaintext"},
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
        EndCase{"utf16_closed", utf16le("<p>x</p>"), Inside::Nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// Random pages of the pieces that matter: the whole page at once (tags and comments
// taken whole) and in pieces of random sizes (taken byte by byte across them) agree.
TEST(PageEndScanner, WholeAndInPiecesAgree) {
    static const char* const kFragments[] = {
        "<p>", "</p>", "<a href=\"x>y\">", "<b title='a'>", "x", " ", ">", "<", "</", "<!", "<?x>", "<!-->",
        "<!--", "-->", "--!>", "-", "<script>", "</script>", "</scr", "<STYLE>", "</style ", "<textarea>",
        "</textarea>", "<svg>", "</svg>", "<svg/>", "<math>", "</math>", "<![CDATA[", "]]>", "=", "\"", "'",
        "/", "<title>", "</title>", "<plaintext>", "<br/>", "<x y=z>", "<!DOCTYPE html>"};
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
}

} // namespace
} // namespace mantelix
