// SPDX-License-Identifier: MIT
#include "encoding/PieceCuts.h"

#include <gtest/gtest.h>

#include <vector>

namespace mantelix {
namespace {

struct CutCase {
    const char* name;
    // The page with '^' at every place a piece may end, and nowhere else.
    std::string_view marked;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

// With pieces of a byte every place is taken: the table lists them all.
const CutCase kCases[] = {
    {"BodyBetweenElements", "<html><head><title>t</title></head><body>^<p>a^</p>\n^<p>b^</p>^</body></html>"},
    {"NotInTheHead", "<!DOCTYPE html><html><head><meta charset=utf-8><link rel=x><style>p{}</style>\n"
                     "<script>x()</script><noscript><p>n</p></noscript></head>\n<body>^<p>a"},
    {"TextBeginsTheBody", "<title>t</title>Hallo ^<b>Welt^</b>"},
    {"WhiteSpaceDoesNot", "<head>\n \t<meta name=a>\n</head>\n"},
    {"ABodyElementBeginsIt", "<html><div>^<p>x"},
    {"LessThanAsText", "<body>^<p>a < b <3 ^<i>c^</i>"},
    {"TagWithQuotedValues", "<body>^<p title=\"a>b <i>\" class='<c>' data-x=<y>z^</p>"},
    {"Comments", "<body>^<!-- <p> --> ^<!----> ^<!--> ^<!---> ^<!-- a --!> ^<p>"},
    {"ProcessingInstructionAndBogus", "<body>^<? x <p> ?> ^<! x <p> > ^</ x <p> > ^<p>"},
    {"RawText",
     "<body>^<script>if (a<b) document.write('<p>')</script>^<style>p>q{}</style>^<textarea><p></textarea>^"
     "<title><p></title>^<xmp><p></xmp>^<noscript><p></noscript>^<iframe><p></iframe>^<noembed><p></noembed>^"
     "<noframes><p></noframes>^<p>"},
    {"RawTextEndTagsInAnyCase", "<body>^<SCRIPT>a</scriptx>b</ScRiPt >^<p>"},
    {"Tables", "<body>^<table><tr><td>a<p>b</p></td></tr><caption>c</caption></table>^<p>"},
    {"NestedTables", "<body>^<table><tr><td><table><tr><td>x</td></tr></table><p>y</td></tr></table>^<p>"},
    {"Lists", "<body>^<ul>^<li>a^<li>b^</ul>^<ol>^<li>c^</ol>^<dl>^<dt>d^<dd>e^</dl>"},
    {"Select", "<body>^<select><option>a<optgroup><option>b</select>^<p>"},
    {"Template", "<body>^<template><p>x<template><p></template><p></template>^<p>"},
    {"TemplateInTheHead", "<head><template><p>text</p></template></head>"},
    {"Svg", "<body>^<svg viewBox='0 0 1 1'><g><rect/><text>t</text></g><svg></svg></svg>^<p>"},
    {"SvgCDataAndSelfClosing", "<body>^<svg/>^<p>^<svg><![CDATA[</svg><p>]]></svg>^<p>"},
    {"MathMl", "<body>^<math><mi>x</mi><math></math></math>^<p>"},
    {"Frameset", "<html><head></head><frameset><frame src=a><noframes><p>x</noframes></frameset></html>"},
    {"FramesetAfterABody", "<body>^<div>^</div>^<frameset><p>"},
    {"NothingAfterTheBody", "<body>^<p>a^</p>^</body><!-- c --><p>b"},
    {"NothingAfterTheHtmlEnd", "<body>^<p>a^</html>\n<p>"},
    {"Plaintext", "<body>^<plaintext><p></plaintext><p>"},
    {"PreAndNewlines", "<body>^<pre>^<b>x^</b>\n^</pre>"},
};

class PieceCutsTable : public ::testing::TestWithParam<CutCase> {};

std::vector<std::size_t> marks(std::string_view marked, std::string& page) {
    std::vector<std::size_t> at;
    for (const char c : marked) {
        if (c == '^')
            at.push_back(page.size());
        else
            page += c;
    }
    return at;
}

std::vector<std::size_t> cutsOf(std::string_view page, std::size_t split) {
    PieceCuts cuts(1, 1);
    std::vector<std::size_t> found;
    std::size_t base = 0;
    // In two parts, so that what reaches across them is read on.
    for (std::string_view part : {page.substr(0, split), page.substr(split)}) {
        for (;;) {
            const std::size_t cut = cuts.next(part);
            if (cut == std::string_view::npos)
                break;
            found.push_back(base + cut);
            part.remove_prefix(cut);
            base += cut;
        }
        base += part.size();
    }
    EXPECT_EQ(cuts.pieces(), found.size() + 1);
    return found;
}

TEST_P(PieceCutsTable, EveryAllowedPlaceAndNoOther) {
    std::string page;
    const std::vector<std::size_t> expected = marks(GetParam().marked, page);
    EXPECT_EQ(cutsOf(page, page.size()), expected);
    // Split anywhere, only a '<' at the very end of the first part is passed over.
    for (std::size_t split = 0; split <= page.size(); ++split) {
        std::vector<std::size_t> want;
        for (const std::size_t at : expected)
            if (at + 1 != split)
                want.push_back(at);
        ASSERT_EQ(cutsOf(page, split), want) << "split at " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PieceCutsTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A piece ends at the first place once it has its size: the first is small, the
// others larger, counted in bytes of the page.
TEST(PieceCuts, PiecesHaveTheirSizes) {
    std::string page = "<body>";
    const std::string paragraph = "<p>" + std::string(95, 'x') + "</p>"; // 102 bytes
    while (page.size() < 100'000)
        page += paragraph;
    PieceCuts cuts(1000, 10'000);
    std::vector<std::size_t> sizes;
    std::string_view rest = page;
    for (std::size_t cut; (cut = cuts.next(rest)) != std::string_view::npos; rest.remove_prefix(cut))
        sizes.push_back(cut);
    ASSERT_GE(sizes.size(), 8u);
    // The first piece ends at the first '<' of a paragraph past 1000 bytes; later ones
    // past 10000 bytes, at most one paragraph further.
    std::size_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t size = sizes[i];
        total += size;
        const std::size_t want = i == 0 ? 1000 : 10'000;
        EXPECT_GE(size, want) << i;
        EXPECT_LT(size, want + paragraph.size()) << i;
        EXPECT_EQ(page.compare(total, 3, "<p>") == 0 || page.compare(total, 4, "</p>") == 0, true) << i;
    }
}

} // namespace
} // namespace mantelix
