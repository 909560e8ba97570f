// SPDX-License-Identifier: MIT
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PagePrefix.h"
#include "encoding/SimdTargets.h"
#include "tests/support/Printable.h"

#include <cctype>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>

namespace mantelix {
namespace {

const std::string kHeader = "<HTML><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--";
const std::string kFrameStart = kHeader + "\r\ndocument.write(unescape(\"";
const std::string kFrameMiddle = "\"));//  End --></SCRIPT><NOSCRIPT>";
const std::string kFrameEnd = "</NOSCRIPT></HEAD></HTML>";
// Between the bodies of a page in pieces.
const std::string kBreak = "\"));//  End --></SCRIPT><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"";
const std::string kBom = "\xEF\xBB\xBF";
const std::string kUtf8 = "<meta charset=\"utf-8\">";

// A character of the multilingual plane in UTF-8.
std::string Utf8(unsigned cp) {
    if (cp < 0x800)
        return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

// Every byte of `text` as "%XX".
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += '%';
        out += "0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4];
        out += "0123456789ABCDEF"[c & 15];
    }
    return out;
}

const std::string kXhtml = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";

std::string framed(const std::string& body, const std::string& message = "") {
    return kFrameStart + body + kFrameMiddle + message + kFrameEnd;
}

struct Accepted {
    const char* name;
    std::string page;
    std::string source;
    std::string message = "";
};

void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name << ": page " << test::Printable(c.page);
}

class DecodeAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(DecodeAccepts, GivingBackSourceAndMessageExactly) {
    DecodedPage page;
    std::string error;
    ASSERT_TRUE(DecodePage(GetParam().page, page, error)) << error;
    EXPECT_EQ(page.source, GetParam().source);
    EXPECT_EQ(page.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAccepts,
    ::testing::Values(
        Accepted{"example", framed("Hi%20%3Cb%3E%0D%0A", "a\"b</NOSCRIPT>"), "Hi <b>\r\n", "a\"b</NOSCRIPT>"},
        // Hexadecimal digits in either case, each digit in either place of an escape.
        Accepted{"every_hex_digit_upper_case", framed("%01%23%45%67%89%AB%CD%EF%10%32%54%76%98%BA%DC%FE"),
                 "\x01\x23\x45\x67\x89\xAB\xCD\xEF\x10\x32\x54\x76\x98\xBA\xDC\xFE"},
        Accepted{"every_hex_digit_lower_case", framed("%ab%cd%ef%ba%dc%fe"), "\xAB\xCD\xEF\xBA\xDC\xFE"},
        Accepted{"hex_digits_mixed_case", framed("%3f%3F%aB%Cd"), "??\xAB\xCD"},
        Accepted{"every_unit_digit_upper_case", framed("%u0123%u4567%u89AB%uCDEF"),
                 "\xC4\xA3\xE4\x95\xA7\xE8\xA6\xAB\xEC\xB7\xAF"},
        Accepted{"unit_digits_lower_and_mixed_case", framed("%u89ab%ucdef%uFFfd"),
                 "\xE8\xA6\xAB\xEC\xB7\xAF\xEF\xBF\xBD"},
        Accepted{"bytes_other_than_escapes_stand_for_themselves", framed("\xE4<b>"), "\xE4<b>"},
        // "%u" escapes: UTF-16 code units of characters above ASCII, pairs whole.
        Accepted{"units_and_bytes", framed("%u00E4%20%u20AC"), "\xC3\xA4 \xE2\x82\xAC"},
        Accepted{"surrogate_pair", framed("%uD83D%uDE00"), "\xF0\x9F\x98\x80"},
        Accepted{"highest_pair_and_lowest_unit", framed("%uDBFF%uDFFF%u0080"), "\xF4\x8F\xBF\xBF\xC2\x80"},
        // What stands in front of the frame: the mark goes back into the source, the
        // declaration also stands in the body.
        Accepted{"mark_and_declaration_in_front",
                 kBom + "<!doctype html>" + kUtf8 + framed("%0A%3C%21doctype%20html%3E%u00E4"),
                 kBom + "\n<!doctype html>\xC3\xA4"},
        Accepted{"mark_in_front", kBom + framed("x"), kBom + "x"},
        Accepted{"declared_encoding_in_front",
                 "<meta charset=\"Latin1\">" + framed("%3Cmeta%20charset%3D%22Latin1%22%3E%E4"),
                 "<meta charset=\"Latin1\">\xE4"},
        // Earlier forms: without the declared encoding, and with nothing in front.
        Accepted{"mark_and_declaration_without_the_encoding",
                 kBom + "<!doctype html>" + framed("%0A%3C%21doctype%20html%3E%u00E4"),
                 kBom + "\n<!doctype html>\xC3\xA4"},
        Accepted{"declaration_only_in_the_body", framed("%3C%21DOCTYPE%20html%3E"), "<!DOCTYPE html>"},
        Accepted{"mark_only_in_the_body_as_a_character", framed("%uFEFFx%u00E4"), kBom + "x\xC3\xA4"},
        Accepted{"mark_only_in_the_body_as_bytes", framed("%EF%BB%BF%E4"), kBom + "\xE4"},
        Accepted{"encoding_only_in_the_body", framed("%3Cmeta%20charset%3Dutf%2D8%3E%u00E4"),
                 "<meta charset=utf-8>\xC3\xA4"},
        // What editors and version control do to a page.
        Accepted{"lf_after_the_header", kHeader + "\ndocument.write(unescape(\"x" + kFrameMiddle + "m" + kFrameEnd, "x",
                 "m"},
        Accepted{"white_space_after_the_end", framed("x", "m") + " \t\r\n\r\n", "x", "m"},
        // In pieces: the bodies one after another, each element whole; the characters
        // of one body and the bytes of another are the same source's.
        Accepted{"in_pieces", framed("%3Cp%3Ea" + kBreak + "%3Cp%3E%u00E4" + kBreak + "%3C/p%3E", "m"),
                 "<p>a<p>\xC3\xA4</p>", "m"},
        Accepted{"in_pieces_lf_after_a_header", framed("a" + kBreak.substr(0, 58) + "\n" + kBreak.substr(60) + "b"),
                 "ab"},
        // An XHTML declaration behind the comment that keeps a file from being taken
        // for XML, and as versions before wrote it, without.
        Accepted{"xhtml_declaration_behind_its_comment", std::string(kHtmlComment) + kXhtml + framed(escaped(kXhtml)),
                 kXhtml},
        Accepted{"xhtml_declaration_without_its_comment", kXhtml + framed(escaped(kXhtml)), kXhtml},
        Accepted{"all_of_it",
                 kBom + "<!DOCTYPE html>" + kUtf8 + kHeader +
                     "\ndocument.write(unescape(\"%3C%21DOCTYPE%20html%3E%u00E4" + kFrameMiddle + kFrameEnd + "\n",
                 kBom + "<!DOCTYPE html>\xC3\xA4"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    std::string page;
    const char* reason; // a part of the error
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name << ": page " << test::Printable(c.page) << ", refused for " << test::Printable(c.reason);
}

class DecodeRefuses : public ::testing::TestWithParam<Refusal> {};

// On every instruction set: a fault one vector kernel lets through is still a fault.
TEST_P(DecodeRefuses, ForItsReason) {
    for (const std::string& target : testing::SimdTargetNames()) {
        ASSERT_TRUE(testing::UseSimdTarget(target));
        DecodedPage page;
        std::string error;
        EXPECT_FALSE(DecodePage(GetParam().page, page, error)) << target;
        EXPECT_NE(error.find(GetParam().reason), std::string::npos) << target << ": " << error;
    }
    testing::UseSimdTarget("");
}

constexpr const char* kNotAFrame = "beginnt nicht mit dem Skriptrahmen";
constexpr const char* kNoEnd = "endet nicht mit";

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRefuses,
    ::testing::Values(
        Refusal{"empty_file", "", "endet im Skriptrahmen"},
        Refusal{"plain_html", "<html><body>Hallo</body></html>", kNotAFrame},
        Refusal{"lower_case_header",
                "<html><HEAD><SCRIPT LANGUAGE=\"Javascript\"><!--\r\ndocument.write(unescape(\"" + kFrameMiddle +
                    kFrameEnd,
                kNotAFrame},
        Refusal{"cr_alone_after_the_header", kHeader + "\rdocument.write(unescape(\"" + kFrameMiddle + kFrameEnd,
                kNotAFrame},
        Refusal{"two_lfs_after_the_header", kHeader + "\n\ndocument.write(unescape(\"" + kFrameMiddle + kFrameEnd,
                kNotAFrame},
        Refusal{"cut_in_the_body", kFrameStart + "abc%2", "endet im Rumpf"},
        Refusal{"percent_without_hex", framed("%G0"), "folgen nicht zwei Hexadezimalziffern"},
        Refusal{"percent_with_one_digit", framed("%A"), "folgen nicht zwei Hexadezimalziffern"},
        Refusal{"percent_at_body_end", framed("%"), "folgen nicht zwei Hexadezimalziffern"},
        Refusal{"quote_inside_body", kFrameStart + "ab\"cd" + kFrameMiddle + kFrameEnd, "endet nicht, wo"},
        Refusal{"raw_line_break_in_body", framed("a\nb"), "Byte 0x0A unmaskiert"},
        Refusal{"raw_cr_in_body", framed("a\rb"), "Byte 0x0D unmaskiert"},
        Refusal{"raw_cr_deep_in_a_long_body", framed(std::string(67, 'a') + "\r" + std::string(130, 'b')),
                "Byte 0x0D unmaskiert"},
        Refusal{"raw_backslash_in_body", framed("a\\nb"), "Byte 0x5C unmaskiert"},
        Refusal{"changed_call_closing", kFrameStart + "ab\")); // End --></SCRIPT><NOSCRIPT>" + kFrameEnd,
                "endet nicht, wo"},
        Refusal{"missing_closing", kFrameStart + "ab" + kFrameMiddle + "message", kNoEnd},
        Refusal{"break_changed", framed("a" + kBreak.substr(0, 30) + "x" + kBreak.substr(31) + "b"), "endet nicht, wo"},
        Refusal{"break_without_a_next_body", kFrameStart + "a" + kBreak, "endet im Rumpf"},
        Refusal{"break_inside_a_surrogate_pair", framed("%uD83D" + kBreak + "%uDE00"), "ohne die zweite"},
        Refusal{"break_between_bytes_and_characters", framed("%E4" + kBreak + "%u00E4"),
                "Escape in einem Rumpf aus einzelnen Bytes"},
        Refusal{"bytes_after_the_end", framed("ab") + "\r\nx", kNoEnd},
        Refusal{"form_feed_after_the_end", framed("ab") + "\f", kNoEnd},
        Refusal{"closing_cut_short", kFrameStart + "ab" + kFrameMiddle + "</NOSCRIPT></HEAD></HTM", kNoEnd},
        Refusal{"closing_broken_by_white_space", kFrameStart + "ab" + kFrameMiddle + "</NOSCRIPT></HEAD></HTML >",
                kNoEnd},
        // "%u" escapes: UTF-16 code units of characters above ASCII, pairs whole.
        Refusal{"unit_with_three_digits", framed("%u00E"), "folgen nicht vier Hexadezimalziffern"},
        Refusal{"unit_not_hex", framed("%u00G4"), "folgen nicht vier Hexadezimalziffern"},
        Refusal{"unit_capital_u", framed("%U00E4"), "folgen nicht zwei Hexadezimalziffern"},
        Refusal{"unit_for_ascii", framed("%u0041"), "Escape f\303\274r ein ASCII-Zeichen"},
        Refusal{"unit_for_delete", framed("%u007F"), "Escape f\303\274r ein ASCII-Zeichen"},
        Refusal{"high_surrogate_at_body_end", framed("%uD83D"), "ohne die zweite"},
        Refusal{"high_surrogate_then_letter", framed("%uD83Da"), "ohne die zweite"},
        Refusal{"high_surrogate_then_byte_escape", framed("%uD83D%41"), "ohne die zweite"},
        Refusal{"two_high_surrogates", framed("%uD83D%uD83D%uDE00"), "ohne die zweite"},
        Refusal{"low_surrogate_alone", framed("%uDE00"), "ohne die erste"},
        Refusal{"unit_then_escaped_high_byte", framed("%u00E4%E4"), "maskiertes Byte \303\274ber 0x7F in einem Rumpf aus"},
        Refusal{"escaped_high_byte_then_unit", framed("%E4a%u00E4"), "Escape in einem Rumpf aus einzelnen Bytes"},
        Refusal{"raw_high_byte_then_unit", framed("\xE4%u00E4"), "Escape in einem Rumpf aus einzelnen Bytes"},
        Refusal{"unit_then_raw_high_byte", framed("%u00E4\xE4"), "unmaskiert in einem Rumpf aus"},
        // In front of the frame only what the encoder puts there for this very source.
        Refusal{"declaration_the_source_lacks", "<!DOCTYPE html>" + framed("x"),
                "Deklaration vor dem Rahmen ist nicht die"},
        Refusal{"declaration_differs", "<!DOCTYPE HTML>" + framed("%3C%21DOCTYPE%20html%3E"),
                "Deklaration vor dem Rahmen ist nicht die"},
        Refusal{"mark_in_front_and_declaration_only_in_the_body", kBom + framed("%3C%21DOCTYPE%20html%3E"),
                "Dokumenttyp-Deklaration, die nicht vor dem Rahmen steht"},
        Refusal{"comment_in_front", "<!-- x -->" + framed("%3C%21%2D%2D%20x%20%2D%2D%3E"),
                "Deklaration vor dem Rahmen ist nicht die"},
        Refusal{"html_comment_before_a_declaration_without_xhtml",
                std::string(kHtmlComment) + "<!DOCTYPE html>" + framed(escaped("<!DOCTYPE html>")),
                "Kommentar ohne die XHTML-Deklaration"},
        Refusal{"html_comment_without_a_declaration", std::string(kHtmlComment) + framed("x"),
                "Kommentar ohne die XHTML-Deklaration"},
        Refusal{"html_comment_twice",
                std::string(kHtmlComment) + std::string(kHtmlComment) + kXhtml + framed(escaped(kXhtml)), kNotAFrame},
        Refusal{"html_comment_behind_the_declaration", kXhtml + std::string(kHtmlComment) + framed(escaped(kXhtml)),
                kNotAFrame},
        Refusal{"declaration_without_end", "<!DOCTYPE html" + kFrameStart + kFrameMiddle + kFrameEnd, kNotAFrame},
        Refusal{"two_declarations", "<!DOCTYPE html><!DOCTYPE html>" + framed("%3C%21DOCTYPE%20html%3E"), kNotAFrame},
        Refusal{"white_space_in_front", " " + framed("%20"), kNotAFrame},
        Refusal{"mark_cut_short", "\xEF\xBB" + framed(""), kNotAFrame},
        Refusal{"mark_after_declaration", "<!DOCTYPE html>\xEF\xBB\xBF" + framed("%3C%21DOCTYPE%20html%3E"),
                kNotAFrame},
        Refusal{"declaration_past_the_window",
                "<!DOCTYPE html>" + framed(std::string(64 * 1024, 'a') + "%3C%21DOCTYPE%20html%3E"),
                "Deklaration vor dem Rahmen ist nicht die"},
        Refusal{"utf8_declared_for_ascii", kUtf8 + framed("x"), "die Quelle ist aber kein UTF-8-Text"},
        Refusal{"utf8_declared_for_bytes", kUtf8 + framed("%E4"), "die Quelle ist aber kein UTF-8-Text"},
        Refusal{"utf8_text_byte_by_byte_behind_a_declared_encoding",
                kUtf8 + framed("%3Cmeta%20charset%3D%22utf%2D8%22%3E%C3%A4"), "UTF-8-Text Byte f\303\274r Byte maskiert"},
        Refusal{"utf8_text_byte_by_byte_after_a_long_ascii_body",
                kUtf8 + framed("%3Cmeta%20charset%3D%22utf%2D8%22%3E" + std::string(100'000, 'a') + "%C3%A4"),
                "UTF-8-Text Byte f\303\274r Byte maskiert"},
        Refusal{"encoding_differs", "<meta charset=\"latin1\">" + framed("%3Cmeta%20charset%3Dutf%2D8%3E"),
                "nicht die, die die Quelle deklariert"},
        Refusal{"encoding_in_another_case", "<meta charset=\"utf-8\">" + framed("%3Cmeta%20charset%3DUTF%2D8%3E"),
                "nicht die, die die Quelle deklariert"},
        Refusal{"encoding_the_source_declares_only_too_late",
                kUtf8 + framed("%3Cp%3E" + std::string(1024, 'a') + "%3Cmeta%20charset%3Dutf%2D8%3E"),
                "die Quelle ist aber kein UTF-8-Text"},
        Refusal{"encoding_in_front_but_not_the_mark", kUtf8 + framed("%uFEFF%u00E4"), "Bytereihenfolge-Markierung"},
        Refusal{"encoding_before_the_declaration", kUtf8 + "<!DOCTYPE html>" + framed("%3C%21DOCTYPE%20html%3E%u00E4"),
                kNotAFrame},
        Refusal{"encoding_twice", kUtf8 + kUtf8 + framed("%u00E4"), kNotAFrame},
        Refusal{"encoding_unquoted", "<meta charset=utf-8>" + framed("%u00E4"), kNotAFrame},
        Refusal{"encoding_empty", "<meta charset=\"\">" + framed("%u00E4"), kNotAFrame},
        Refusal{"encoding_label_overlong", "<meta charset=\"" + std::string(100, 'a') + "\">" + framed("x"),
                kNotAFrame}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
    const char* name;
    std::string page;
    std::string source;
    std::string message;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name << ": page " << test::Printable(c.page);
}

class DecodeInPieces : public ::testing::TestWithParam<SplitCase> {};

// Into a buffer of exactly the room it asks for, so that the sanitizer build sees any
// byte written past it (a piece of one byte may finish a character of four).
bool FeedIntoItsRoom(PageDecoder& decoder, std::string_view piece, std::string& out) {
    const auto room = std::make_unique<char[]>(PageDecoder::FeedRoom(piece.size()));
    char* o = room.get();
    const bool ok = decoder.feedTo(piece, o);
    out.append(room.get(), o);
    return ok;
}

// Cut into three pieces anywhere (the middle one possibly empty, so every cut into two
// as well), with and without keeping the message, appended to a string or written into
// the room each piece asks for.
TEST_P(DecodeInPieces, GivesWhatTheWholePageGives) {
    const SplitCase& c = GetParam();
    const std::string_view page = c.page;
    for (const bool keepMessage : {true, false}) {
        for (std::size_t a = 0; a <= page.size(); ++a) {
            for (std::size_t b = a; b <= page.size(); b += 7) {
                PageDecoder decoder(keepMessage);
                std::string out;
                const bool intoRoom = (a + b) % 2 == 1;
                const auto feed = [&](std::string_view piece) {
                    return intoRoom ? FeedIntoItsRoom(decoder, piece, out) : decoder.feed(piece, out);
                };
                ASSERT_TRUE(feed(page.substr(0, a))) << decoder.error();
                ASSERT_TRUE(feed(page.substr(a, b - a))) << decoder.error();
                ASSERT_TRUE(feed(page.substr(b))) << decoder.error();
                ASSERT_TRUE(decoder.finish()) << decoder.error() << " at " << a << " " << b;
                ASSERT_EQ(out, c.source) << a << " " << b;
                ASSERT_EQ(decoder.message(), keepMessage ? c.message : "") << a << " " << b;
            }
        }
    }
}

// The check of the decoded text skips a body's ASCII start, in whatever pieces it comes.
TEST(PageDecoder, Utf8TextByteByByteIsRefusedWhereverThePiecesAreCut) {
    const std::string page =
        kUtf8 + framed("%3Cmeta%20charset%3D%22utf%2D8%22%3E" + std::string(20'000, 'a') + "%C3%A4" +
                       std::string(20'000, 'b'));
    for (std::size_t cut : {std::size_t{10}, page.size() / 2, page.find("%C3") + 2, page.size() - 30}) {
        PageDecoder decoder;
        std::string out;
        const bool ok = decoder.feed(std::string_view(page).substr(0, cut), out) &&
                        decoder.feed(std::string_view(page).substr(cut), out) && decoder.finish();
        EXPECT_FALSE(ok) << cut;
        EXPECT_NE(decoder.error().find("UTF-8-Text Byte f\303\274r Byte maskiert"), std::string::npos) << decoder.error();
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
                                          "%uDE00", "%u00e4", "%7f", "u", "%u00E",
                                          // Bytes with the low four bits of one that cannot stand in the body.
                                          "\r", ":", "\x1D", "\xA2", "|", "\x8A"};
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

// "%u" escapes in every lane of a vector block and across the end of one, between
// letters, byte escapes and escapes of other lengths, and next to escapes that look much
// like them but are faults: every one of U+0080 to U+00FF, and characters of two and
// three bytes from the whole range, with the ends of the ranges and of the surrogates.
TEST(PageDecoder, EveryTargetReadsTheUnitsInEveryLane) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::vector<unsigned> latin, wide = {0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x100, 0x20AC, 0xFFFD, 0x3B1};
    for (unsigned cp = 0x80; cp <= 0xFF; ++cp)
        latin.push_back(cp);
    for (unsigned cp = 0x123; cp < 0xD800; cp = cp * 5 / 3 + 7)
        wide.push_back(cp);
    static const std::string kNear[] = {"", "%u007F", "%u0100", "%u00G0", "%u0G80", "%u00e4", "%u00E", "%uD800",
                                        "%uDFFF", "%u07FF", "%E4", "%u0041", "%u0000", "%uG800", "%u800"};
    const std::vector<std::string> targets = testing::SimdTargetNames();
    for (const std::vector<unsigned>* characters : {&latin, &wide}) {
        std::string body, source;
        for (unsigned cp : *characters) {
            body += std::string("%u") + kDigits[cp >> 12] + kDigits[(cp >> 8) & 15] + kDigits[(cp >> 4) & 15] +
                    kDigits[cp & 15];
            source += Utf8(cp);
            const std::string between[] = {"", "a", "%20", "%u20AC", "bc"};
            const std::string bytes[] = {"", "a", " ", "\xE2\x82\xAC", "bc"};
            body += between[cp % 5];
            source += bytes[cp % 5];
        }
        for (std::size_t pad = 0; pad < 64; ++pad) {
            for (std::size_t k = 0; k < std::size(kNear); ++k) {
                std::string text = std::string(pad, 'x') + body;
                // In front of an escape, so that it stays whole.
                text.insert(std::min(text.find('%', pad + (k * 97 + pad * 13) % body.size()), text.size()), kNear[k]);
                const std::string page = framed(text);
                const Decoded want = decodeOn(targets.back(), page, page.size());
                if (k == 0) {
                    ASSERT_TRUE(want.ok) << want.error;
                    ASSERT_EQ(want.out, std::string(pad, 'x') + source);
                }
                for (const std::string& target : targets) {
                    const Decoded got = decodeOn(target, page, page.size());
                    ASSERT_EQ(got.ok, want.ok) << target << " pad " << pad << " " << kNear[k];
                    ASSERT_EQ(got.error, want.error) << target << " pad " << pad << " " << kNear[k];
                    ASSERT_EQ(got.out, want.out) << target << " pad " << pad << " " << kNear[k];
                }
            }
        }
    }
}

// Every byte value in each digit's place of a byte escape and of a "%u" escape, at
// lanes across a block's end: only the sixteen digits of either case read as digits.
TEST(PageDecoder, EveryTargetTakesOnlyHexadecimalDigitsAsDigits) {
    const std::string kEscapes[] = {"%E4", "%u00E4", "%u20AC"};
    const std::vector<std::string> targets = testing::SimdTargetNames();
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (const std::string& escape : kEscapes) {
            for (std::size_t digit = escape[1] == 'u' ? 2 : 1; digit < escape.size(); ++digit) {
                std::string changed = escape;
                changed[digit] = static_cast<char>(byte);
                for (std::size_t pad : {0, 14, 15, 30, 31, 62, 63}) {
                    const std::string page = framed(std::string(pad, 'x') + changed + std::string(70, 'y'));
                    const Decoded want = decodeOn(targets.back(), page, page.size());
                    if (std::isxdigit(static_cast<int>(byte)) != 0) {
                        ASSERT_TRUE(want.ok || escape.starts_with("%u")) << byte << " " << escape << ": " << want.error;
                    } else {
                        ASSERT_FALSE(want.ok) << byte << " " << escape;
                    }
                    for (const std::string& target : targets) {
                        const Decoded got = decodeOn(target, page, page.size());
                        ASSERT_EQ(got.ok, want.ok) << target << " byte " << byte << " in " << escape << " pad " << pad;
                        ASSERT_EQ(got.error, want.error) << target << " byte " << byte << " in " << escape;
                        ASSERT_EQ(got.out, want.out) << target << " byte " << byte << " in " << escape;
                    }
                }
            }
        }
    }
}

const std::string kUtf8Source = kBom + "<!DOCTYPE html><p>\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80</p>";
const std::string kLatin1Source =
    "<!DOCTYPE html><meta http-equiv=\"content-type\" content=\"text/html;charset=cp1252\">"
    "<p>gr\xFC\xDF</p>";

const std::string kPairBeforeLetters = kBom + "<p>\xF0\x9F\x98\x80" + std::string(80, 'a') + "</p>";

std::string withLfAfterTheHeader(std::string page) {
    return page.replace(page.find("\r\n"), 2, "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeInPieces,
    ::testing::Values(
        SplitCase{"bytes", EncodePage("<p>%\xE4 \"x\"</p>\r\n", "msg"), "<p>%\xE4 \"x\"</p>\r\n", "msg"},
        SplitCase{"utf8_with_mark_and_declaration", EncodePage(kUtf8Source, "m\xC3\xBC"), kUtf8Source, "m&#252;"},
        SplitCase{"declared_encoding", EncodePage(kLatin1Source, "m"), kLatin1Source, "m"},
        // A piece that begins with the last digit of a surrogate pair gives three bytes
        // more than it has, when letters follow.
        SplitCase{"surrogate_pair_before_letters", EncodePage(kPairBeforeLetters, "m"), kPairBeforeLetters, "m"},
        SplitCase{"lf_and_white_space_after_the_end",
                  withLfAfterTheHeader(EncodePage(kLatin1Source, "a  b")) + std::string(150, ' ') + "\r\n",
                  kLatin1Source, "a  b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only white space after the closing is dropped, also when the decoder keeps no more
// of the message than the closing and the white space comes in a piece of its own.
// One decoder, reset between pages, reads each as a new one would, whatever form and
// fate the page before had: a page in pieces, one refused halfway, one in the text form.
TEST(PageDecoder, ResetReadsTheNextPageAsANewDecoder) {
    std::string big = "<body>";
    while (big.size() < 100'000)
        big += "<p>\xC3\xA4 text</p>";
    const std::vector<std::string> pages = {
        EncodePage(big, "m", Utf8AlnumTable(), PageLayout::InPieces),
        framed("%u00E4") + "x",
        kBom + "<!doctype html>" + kUtf8 + framed("%0A%3C%21doctype%20html%3E%u00E4"),
        EncodePage("<meta charset=windows-1252><p>\x80\xE4</p>", "m"),
        kFrameStart + "%uD83D",
        EncodePage("<p>\xE4</p>", "Nachricht"),
        framed("%3Cp%3E"),
    };
    PageDecoder reused(true);
    for (int round = 0; round < 2; ++round) {
        for (const std::string& page : pages) {
            SCOPED_TRACE(test::Printable(page.substr(0, 80)));
            PageDecoder fresh(true);
            std::string want, got;
            const bool ok = fresh.feed(page, want) && fresh.finish();
            reused.reset();
            EXPECT_EQ(reused.feed(page, got) && reused.finish(), ok);
            EXPECT_EQ(got, want);
            EXPECT_EQ(reused.error(), fresh.error());
            EXPECT_EQ(reused.message(), fresh.message());
            EXPECT_EQ(reused.pieces(), fresh.pieces());
        }
    }
}

TEST(PageDecoder, WhiteSpaceInsideTheClosingIsNoEnd) {
    for (const bool keepMessage : {true, false}) {
        PageDecoder decoder(keepMessage);
        std::string out;
        ASSERT_TRUE(decoder.feed(kFrameStart + "x" + kFrameMiddle + "m</NOSCRIPT></HEAD></HTM", out));
        ASSERT_TRUE(decoder.feed(std::string(200, ' '), out));
        ASSERT_TRUE(decoder.feed("L>", out));
        EXPECT_FALSE(decoder.finish());
        EXPECT_NE(decoder.error().find(kNoEnd), std::string::npos) << decoder.error();
    }
}

TEST(PageDecoder, UsesTheFrontOnlyOnce) {
    // The page of a page: the inner page's front is source text, not a front.
    const std::string once = EncodePage(kUtf8Source, "m");
    DecodedPage decoded;
    std::string error;
    ASSERT_TRUE(DecodePage(EncodePage(once, "m"), decoded, error)) << error;
    EXPECT_EQ(decoded.source, once);
}

} // namespace
} // namespace mantelix
