#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/SimdTargets.h"

#include <gtest/gtest.h>

#include <random>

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
        Refusal{"closing_cut_short", kFrameStart + "ab" + kFrameMiddle + "</NOSCRIPT></HEAD></HTM"},
        // "%u" escapes: UTF-16 code units of characters above ASCII, pairs whole.
        Refusal{"unit_with_three_digits", kFrameStart + "%u00E" + kFrameMiddle + kFrameEnd},
        Refusal{"unit_not_hex", kFrameStart + "%u00G4" + kFrameMiddle + kFrameEnd},
        Refusal{"unit_capital_u", kFrameStart + "%U00E4" + kFrameMiddle + kFrameEnd},
        Refusal{"unit_for_ascii", kFrameStart + "%u0041" + kFrameMiddle + kFrameEnd},
        Refusal{"high_surrogate_at_body_end", kFrameStart + "%uD83D" + kFrameMiddle + kFrameEnd},
        Refusal{"high_surrogate_then_letter", kFrameStart + "%uD83Da" + kFrameMiddle + kFrameEnd},
        Refusal{"high_surrogate_then_byte_escape", kFrameStart + "%uD83D%41" + kFrameMiddle + kFrameEnd},
        Refusal{"two_high_surrogates", kFrameStart + "%uD83D%uD83D%uDE00" + kFrameMiddle + kFrameEnd},
        Refusal{"low_surrogate_alone", kFrameStart + "%uDE00" + kFrameMiddle + kFrameEnd},
        Refusal{"unit_then_escaped_high_byte", kFrameStart + "%u00E4%E4" + kFrameMiddle + kFrameEnd},
        Refusal{"escaped_high_byte_then_unit", kFrameStart + "%E4a%u00E4" + kFrameMiddle + kFrameEnd},
        Refusal{"raw_high_byte_then_unit", kFrameStart + "\xE4%u00E4" + kFrameMiddle + kFrameEnd},
        Refusal{"unit_then_raw_high_byte", kFrameStart + "%u00E4\xE4" + kFrameMiddle + kFrameEnd},
        // In front of the frame only what the encoder puts there for this very source.
        Refusal{"declaration_the_source_lacks", "<!DOCTYPE html>" + kFrameStart + "x" + kFrameMiddle + kFrameEnd},
        Refusal{"declaration_missing_in_front", kFrameStart + "%3C%21DOCTYPE%20html%3E" + kFrameMiddle + kFrameEnd},
        Refusal{"declaration_differs", "<!DOCTYPE HTML>" + kFrameStart + "%3C%21DOCTYPE%20html%3E" + kFrameMiddle +
                                           kFrameEnd},
        Refusal{"comment_in_front", "<!-- x -->" + kFrameStart + "%3C%21%2D%2D%20x%20%2D%2D%3E" + kFrameMiddle +
                                        kFrameEnd},
        Refusal{"declaration_without_end", "<!DOCTYPE html" + kFrameStart + kFrameMiddle + kFrameEnd},
        Refusal{"white_space_in_front", " " + kFrameStart + "%20" + kFrameMiddle + kFrameEnd},
        Refusal{"mark_missing_in_front", kFrameStart + "%uFEFFx" + kFrameMiddle + kFrameEnd},
        Refusal{"mark_bytes_missing_in_front", kFrameStart + "%EF%BB%BF%E4" + kFrameMiddle + kFrameEnd},
        Refusal{"mark_cut_short", "\xEF\xBB" + kFrameStart + kFrameMiddle + kFrameEnd},
        Refusal{"mark_after_declaration", "<!DOCTYPE html>\xEF\xBB\xBF" + kFrameStart + "%3C%21DOCTYPE%20html%3E" +
                                              kFrameMiddle + kFrameEnd},
        Refusal{"declaration_past_the_window", "<!DOCTYPE html>" + kFrameStart + std::string(64 * 1024, 'a') +
                                                   "%3C%21DOCTYPE%20html%3E" + kFrameMiddle + kFrameEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodePage, UnitEscapesGiveUtf8) {
    struct Case {
        std::string body;
        std::string source;
    };
    for (const Case& c : {Case{"%u00E4%20%u20AC", "\xC3\xA4 \xE2\x82\xAC"}, Case{"%uD83D%uDE00", "\xF0\x9F\x98\x80"},
                          Case{"%uDBFF%uDFFF%u0080", "\xF4\x8F\xBF\xBF\xC2\x80"},
                          Case{"%u20ac", "\xE2\x82\xAC"} /* hexadecimal digits in either case, as for bytes */}) {
        DecodedPage page;
        std::string error;
        ASSERT_TRUE(DecodePage(kFrameStart + c.body + kFrameMiddle + kFrameEnd, page, error)) << error << c.body;
        EXPECT_EQ(page.source, c.source);
    }
}

TEST(DecodePage, GivesBackTheMarkAndKeepsTheDeclarationInTheBody) {
    const std::string bom = "\xEF\xBB\xBF";
    DecodedPage page;
    std::string error;
    ASSERT_TRUE(DecodePage(bom + "<!doctype html>" + kFrameStart + "%0A%3C%21doctype%20html%3E%u00E4" + kFrameMiddle +
                               kFrameEnd,
                           page, error))
        << error;
    EXPECT_EQ(page.source, bom + "\n<!doctype html>\xC3\xA4");
    ASSERT_TRUE(DecodePage(bom + kFrameStart + "x" + kFrameMiddle + kFrameEnd, page, error)) << error;
    EXPECT_EQ(page.source, bom + "x");
}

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

TEST(PageDecoder, DecodesAUtf8PageWithItsPrefixAcrossAnySplit) {
    const std::string source = "\xEF\xBB\xBF<!DOCTYPE html><p>\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80</p>";
    const std::string page = EncodePage(source, "m\xC3\xBC");
    for (std::size_t a = 0; a <= page.size(); ++a) {
        for (std::size_t b = a; b <= page.size(); b += 7) {
            PageDecoder decoder;
            std::string out;
            ASSERT_TRUE(decoder.feed(std::string_view(page).substr(0, a), out));
            ASSERT_TRUE(decoder.feed(std::string_view(page).substr(a, b - a), out));
            ASSERT_TRUE(decoder.feed(std::string_view(page).substr(b), out));
            ASSERT_TRUE(decoder.finish()) << decoder.error();
            ASSERT_EQ(out, source) << a << " " << b;
            ASSERT_EQ(decoder.message(), "m&#252;");
        }
    }
}

struct Decoded {
    bool ok;
    std::string out, error;
};

Decoded decodeOn(const std::string& target, const std::string& page, std::size_t split) {
    testing::UseSimdTarget(target);
    PageDecoder decoder;
    Decoded d;
    d.ok = decoder.feed(std::string_view(page).substr(0, split), d.out) &&
           decoder.feed(std::string_view(page).substr(split), d.out) && decoder.finish();
    d.error = decoder.error();
    testing::UseSimdTarget("");
    return d;
}

// Pages, whole and with faults put in, decode on every instruction set exactly as one
// byte at a time does (which the plain C++ target does throughout): the same source,
// or the same refusal with the same reason and offset.
TEST(PageDecoder, EveryTargetDecodesAndRefusesAsTheReadingOfBytes) {
    static const std::string kWords[] = {"Gr\xC3\xBC\xC3\x9F" "e", "und", "<p class=\"x\">", "\xE2\x80\x9E" "a\xE2\x80\x9C",
                                         "\xF0\x9F\x98\x80", "</p>\r\n", "100%", "\"q\"", "text", "\xDF\xBF"};
    static const std::string kFaults[] = {"%", "%u", "\"", "\\", "\n", "G", "0", "\xE4", "%E4", "%u0041", "%uD83D",
                                          "%uDE00", "%u00e4", "%7f", "u", "%u00E"};
    const std::vector<std::string> targets = testing::SimdTargetNames();
    std::mt19937 rng(31);
    for (int round = 0; round < 400; ++round) {
        std::string source = round % 4 == 0 ? "" : "<!DOCTYPE html>";
        const std::size_t size = rng() % (round % 20 == 0 ? 100'000 : 3000);
        while (source.size() < size)
            source += round % 5 == 1 ? std::string(1, static_cast<char>(rng())) : kWords[rng() % std::size(kWords)] + " ";
        std::string page = EncodePage(source, "m", round % 3 == 0 ? Windows1252AlnumTable() : Utf8AlnumTable());
        const std::size_t body = page.find("unescape(\"") + 10;
        for (int f = 0; f < round % 3; ++f) {
            const std::size_t at = body + rng() % (page.size() - body);
            if (rng() % 2 == 0)
                page.insert(at, kFaults[rng() % std::size(kFaults)]);
            else
                page.erase(at, 1 + rng() % 6);
        }
        const std::size_t split = rng() % (page.size() + 1);
        // The last target is the plain C++ one, which has no vector blocks.
        const Decoded want = decodeOn(targets.back(), page, split);
        if (round % 3 == 0) {
            ASSERT_TRUE(want.ok) << want.error;
            ASSERT_EQ(want.out, source);
        }
        for (const std::string& target : targets) {
            const Decoded got = decodeOn(target, page, split);
            ASSERT_EQ(got.ok, want.ok) << target << " round " << round << ": " << got.error << " / " << want.error;
            ASSERT_EQ(got.error, want.error) << target << " round " << round;
            if (want.ok) {
                ASSERT_EQ(got.out, want.out) << target << " round " << round;
            }
        }
    }
}

} // namespace
} // namespace mantelix
