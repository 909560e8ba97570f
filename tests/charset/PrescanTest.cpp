// SPDX-License-Identifier: MIT
#include "charset/CharsetDeclaration.h"
#include "tests/support/Printable.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mantelix {
namespace {

// A declaration that is none where it stands, and the real one behind it.
const std::string kFake = "<meta charset=\"windows-1252\">";
const std::string kReal = "<meta charset=\"utf-8\">";

struct PrescanCase {
    const char* name;
    std::string start;
    std::string label; // empty: none declared
};

void PrintTo(const PrescanCase& c, std::ostream* os) {
    *os << c.name << ": " << test::Printable(c.start.substr(0, 200)) << " declares " << test::Printable(c.label);
}

// Spaces up to `at`, so that what follows begins at byte `at`.
std::string padTo(std::size_t at, const std::string& before = "") {
    return before + std::string(at - before.size(), ' ');
}

class EnginesPrescan : public ::testing::TestWithParam<PrescanCase> {};

// As Chromium, Firefox and WebKitGTK take a page's declaration (each row tried in all
// three as a one-line page).
TEST_P(EnginesPrescan, FindsTheFirstRealDeclaration) {
    EXPECT_EQ(PageCharset(GetParam().start), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnginesPrescan,
    ::testing::Values(
        PrescanCase{"in_a_script_string", "<script>var s='" + kFake + "'</script>" + kReal, "utf-8"},
        PrescanCase{"in_a_style", "<style>/*" + kFake + "*/</style>" + kReal, "utf-8"},
        PrescanCase{"in_a_textarea", "<textarea>" + kFake + "</textarea>" + kReal, "utf-8"},
        PrescanCase{"in_a_title", "<title>" + kFake + "</title>" + kReal, "utf-8"},
        // Chromium's and WebKit's reading; Firefox skips this one.
        PrescanCase{"in_a_noscript_as_chromium_and_webkit_read_it", "<noscript>" + kFake + "</noscript>" + kReal,
                    "windows-1252"},
        PrescanCase{"in_an_xmp", "<xmp>" + kFake + "</xmp>" + kReal, "utf-8"},
        PrescanCase{"in_an_iframe", "<IFRAME>" + kFake + "</IFRAME>" + kReal, "utf-8"},
        PrescanCase{"in_a_comment", "<!-- " + kFake + " -->" + kReal, "utf-8"},
        PrescanCase{"in_a_comment_with_dashes_inside", "<!-- a -- b --- " + kFake + " -->" + kReal, "utf-8"},
        PrescanCase{"behind_a_comment_ended_by_dashes_and_bang", "<!-- a --!>" + kFake + kReal, "windows-1252"},
        PrescanCase{"behind_a_comment_ended_by_its_own_dashes", "<!--->" + kFake + kReal, "windows-1252"},
        PrescanCase{"in_a_comment_that_never_ends", "<!-- " + kFake, ""},
        PrescanCase{"the_first_real_one_counts", kFake + kReal, "windows-1252"},
        PrescanCase{"behind_an_empty_script", "<script></script>" + kFake + kReal, "windows-1252"},
        PrescanCase{"behind_end_tags_that_only_begin_like_the_scripts",
                    "<script>a='</scriptx></scrip>" + kFake + "'</SCRIPT >" + kReal, "utf-8"},
        PrescanCase{"behind_a_style_in_capitals", "<STYLE>" + kFake + "</Style\t>" + kReal, "utf-8"},
        PrescanCase{"in_a_script_that_never_ends", "<script>" + kFake + kReal, ""},
        PrescanCase{"behind_a_script_end_tag_cut_off", "<script>" + kFake + "</script", ""},
        PrescanCase{"behind_plaintext", "<plaintext>" + kReal, ""},
        // Behind a tag of the body, a declaration counts where its tag begins within the
        // first kilobyte, wherever it ends.
        PrescanCase{"begins_on_the_last_byte_of_the_prescan", padTo(kPrescanWindow - 1, "<p>") + kReal, "utf-8"},
        PrescanCase{"begins_just_past_the_prescan", padTo(kPrescanWindow, "<p>") + kReal, ""},
        PrescanCase{"ends_past_the_prescan", padTo(kPrescanWindow - 10, "<p>") + kReal, "utf-8"},
        PrescanCase{"body_tag_right_before_the_end", padTo(kPrescanWindow - 3) + "<p>" + kReal, ""},
        PrescanCase{"head_goes_on_past_the_prescan", padTo(kPrescanWindow, "<title>x</title>") + kReal, "utf-8"},
        PrescanCase{"fake_in_the_head_past_the_prescan",
                    padTo(kPrescanWindow + 10, "<head>") + "<script>'" + kFake + "'</script>" + kReal, "utf-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// The standard's prescan, by which the front of an encoded page is read and which
// earlier versions took, reads the text of a script as tags.
TEST(StandardPrescan, ReadsAScriptsTextAsTags) {
    EXPECT_EQ(DeclaredCharset("<script>var s='" + kFake + "'</script>" + kReal), "windows-1252");
}

} // namespace
} // namespace mantelix
