#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"

#include <gtest/gtest.h>

namespace mantelix {
namespace {

const std::string kFrameStart = "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"";
const std::string kFrameMiddle = "\"));//  End --></SCRIPT><NOSCRIPT>";
const std::string kFrameEnd = "</NOSCRIPT></HEAD></HTML>";

TEST(DecodePage, GivesBackSourceAndMessage) {
    DecodedPage page;
    std::string error;
    ASSERT_TRUE(DecodePage(kFrameStart + "Hi%20%3cb%3E%0D%0A" + kFrameMiddle + "a\"b</NOSCRIPT>" + kFrameEnd, page,
                           error))
        << error;
    EXPECT_EQ(page.source, "Hi <b>\r\n"); // lower-case hex digits are still hex digits
    EXPECT_EQ(page.message, "a\"b</NOSCRIPT>");
}

TEST(DecodePage, BytesOtherThanEscapesStandForThemselves) {
    DecodedPage page;
    std::string error;
    ASSERT_TRUE(DecodePage(kFrameStart + "\xE4<b>" + kFrameMiddle + kFrameEnd, page, error)) << error;
    EXPECT_EQ(page.source, "\xE4<b>");
    EXPECT_EQ(page.message, "");
}

struct Refusal {
    const char* name;
    std::string page;
};

class DecodeRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(DecodeRefuses, WithAReason) {
    DecodedPage page;
    std::string error;
    EXPECT_FALSE(DecodePage(GetParam().page, page, error));
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRefuses,
    ::testing::Values(
        Refusal{"empty_file", ""}, Refusal{"plain_html", "<html><body>Hallo</body></html>"},
        Refusal{"lower_case_header", "<html><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"" +
                                         kFrameMiddle + kFrameEnd},
        Refusal{"lf_instead_of_crlf", "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\ndocument.write(unescape(\"" +
                                          kFrameMiddle + kFrameEnd},
        Refusal{"cut_in_the_body", kFrameStart + "abc%2"},
        Refusal{"percent_without_hex", kFrameStart + "%G0" + kFrameMiddle + kFrameEnd},
        Refusal{"percent_with_one_digit", kFrameStart + "%A" + kFrameMiddle + kFrameEnd},
        Refusal{"percent_at_body_end", kFrameStart + "%" + kFrameMiddle + kFrameEnd},
        Refusal{"quote_inside_body", kFrameStart + "ab\"cd" + kFrameMiddle + kFrameEnd},
        Refusal{"raw_line_break_in_body", kFrameStart + "a\nb" + kFrameMiddle + kFrameEnd},
        Refusal{"raw_backslash_in_body", kFrameStart + "a\\nb" + kFrameMiddle + kFrameEnd},
        Refusal{"changed_call_closing", kFrameStart + "ab\")); // End --></SCRIPT><NOSCRIPT>" + kFrameEnd},
        Refusal{"missing_closing", kFrameStart + "ab" + kFrameMiddle + "message"},
        Refusal{"trailing_bytes", kFrameStart + "ab" + kFrameMiddle + kFrameEnd + "\r\n"},
        Refusal{"closing_cut_short", kFrameStart + "ab" + kFrameMiddle + "</NOSCRIPT></HEAD></HTM"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageDecoder, DecodesAcrossAnySplitOfThePage) {
    const std::string source = "<p>%\xE4 \"x\"</p>\r\n";
    const std::string page = EncodePage(source, "msg");
    for (std::size_t split = 0; split <= page.size(); ++split) {
        PageDecoder decoder;
        std::string out;
        ASSERT_TRUE(decoder.feed(std::string_view(page).substr(0, split), out));
        ASSERT_TRUE(decoder.feed(std::string_view(page).substr(split), out));
        ASSERT_TRUE(decoder.finish()) << decoder.error();
        EXPECT_EQ(out, source) << split;
        EXPECT_EQ(decoder.message(), "msg") << split;
    }
}

} // namespace
} // namespace mantelix
