// SPDX-License-Identifier: MIT
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PageFormat.h"
#include "charset/TextCodec.h"
#include "encoding/Utf8.h"

#include <gtest/gtest.h>

#include <random>

namespace mantelix {
namespace {

std::string randomBytes(std::mt19937_64& rng, std::size_t size, int alphabet) {
    std::string s(size, '\0');
    std::uniform_int_distribution<int> byte(0, alphabet - 1);
    for (char& c : s)
        c = static_cast<char>(byte(rng));
    return s;
}

void appendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Valid UTF-8 of about `size` bytes: ASCII mark-up and characters of every plane,
// the edges of each UTF-8 length and of the surrogate range included.
std::string randomUtf8(std::mt19937_64& rng, std::size_t size) {
    static constexpr char32_t kEdges[] = {0x7F,   0x80,   0x7FF,  0x800,   0xD7FF,  0xE000,
                                          0xFEFF, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<char32_t> bmp(0x80, 0xFFFF), astral(0x10000, 0x10FFFF);
    std::uniform_int_distribution<std::size_t> edge(0, std::size(kEdges) - 1);
    std::string s;
    while (s.size() < size) {
        const int k = kind(rng);
        char32_t cp;
        if (k < 4)
            cp = static_cast<char32_t>(rng() % 128);
        else if (k < 7)
            cp = bmp(rng);
        else if (k < 9)
            cp = astral(rng);
        else
            cp = kEdges[edge(rng)];
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        appendUtf8(cp, s);
    }
    return s;
}

const std::string kBom = "\xEF\xBB\xBF";

// Sources of every kind the encoder tells apart, with and without a mark and a
// declaration in front.
std::string randomSource(std::mt19937_64& rng, int round) {
    static const std::string kStarts[] = {"",
                                          "<!DOCTYPE html>",
                                          "\r\n  <!doctype HTML>",
                                          "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\n\"strict.dtd\">",
                                          "<!DOCTYPE",
                                          "<!-- c --><!DOCTYPE html>",
                                          "<meta charset=\"UTF-8\">",
                                          "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" "
                                          "content=\"text/html; charset=iso-8859-1\">",
                                          "<!doctype html><meta charset=bogus><meta charset='koi8-r'>",
                                          "<!-- <meta charset=\"utf-8\"> -->",
                                          "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                          "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta "
                                          "http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"};
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    const std::size_t size = round % 50 == 7 ? 200'000 : length(rng); // some beyond the prefix window
    std::string body;
    switch (round % 5) {
    case 0: // any bytes
        body = randomBytes(rng, size, 256);
        break;
    case 1: // ASCII
        body = randomBytes(rng, size, 128);
        break;
    case 2: // valid UTF-8
        body = randomUtf8(rng, size);
        break;
    case 3: { // valid UTF-8 but for one byte
        body = randomUtf8(rng, size + 1);
        body[rng() % body.size()] = static_cast<char>(0x80 + rng() % 128);
        break;
    }
    case 4: // text in pieces of either kind, so characters and bytes mix
        while (body.size() < size)
            body += rng() % 2 ? randomUtf8(rng, 1 + rng() % 20) : randomBytes(rng, 1 + rng() % 5, 256);
        break;
    }
    std::string source = (rng() % 3 == 0 ? kBom : "") + kStarts[rng() % std::size(kStarts)];
    if (rng() % 8 == 0)
        source += kBom; // a second mark is a character of the page
    return source + body;
}

// Splits `text` at random places and feeds the pieces to `take`.
template <class Take> void inRandomPieces(std::mt19937_64& rng, std::string_view text, Take take) {
    while (!text.empty()) {
        const std::size_t n = std::min<std::size_t>(text.size(), rng() % 5 == 0 ? rng() % 4 : rng() % 4000);
        take(text.substr(0, n));
        text.remove_prefix(n);
    }
}

// Decoding an encoded page gives back exactly the source and the message as it
// stands in the page, for any bytes and either table; the page is longer than the
// source, and encoding or decoding in pieces gives the same as at once.
TEST(RoundTrip, EncodeThenDecodeIsIdentity) {
    std::mt19937_64 rng(20261224);
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    for (const AlnumTable* table : {&Utf8AlnumTable(), &Windows1252AlnumTable()}) {
        for (int round = 0; round < 600; ++round) {
            std::string source;
            if (round < 2) // the empty and a big source of any bytes
                source = randomBytes(rng, round == 0 ? 0 : 3'000'000, 256);
            else
                source = randomSource(rng, round);
            const std::string message = rng() % 2 ? randomBytes(rng, length(rng) % 64, 256) : randomUtf8(rng, 40);
            const std::string page = EncodePage(source, message, *table);
            SCOPED_TRACE("round " + std::to_string(round));

            const PageForm form = ExaminePage(source);
            ASSERT_GT(page.size(), source.size());
            ASSERT_EQ(page.substr(0, form.prefix.text().size()), form.prefix.text());
            const std::string_view body = std::string_view(source).substr(form.prefix.bom ? 3 : 0);
            // UTF-8 text, unless the page declares another encoding (it is then its text in that).
            const std::string label = PageCharset(source.substr(0, kPrefixWindow));
            ASSERT_EQ(form.unicode,
                      IsValidUtf8(body) &&
                          AsciiPrefixLength(reinterpret_cast<const unsigned char*>(body.data()), body.size()) <
                              body.size() &&
                          (label.empty() || IsUtf8Label(label) || form.prefix.bom));

            DecodedPage decoded;
            std::string error;
            ASSERT_TRUE(DecodePage(page, decoded, error)) << error;
            ASSERT_EQ(decoded.source, source);
            ASSERT_EQ(decoded.message, PageMessage(message));

            // The forms that earlier versions wrote decode to the same source: without
            // the declared encoding, and (where the body holds the whole source) with
            // nothing in front.
            if (!form.prefix.charset.empty() && !form.prefix.textForm) {
                PagePrefix earlier = form.prefix;
                earlier.charset.clear();
                ASSERT_TRUE(DecodePage(earlier.text() + page.substr(form.prefix.text().size()), decoded, error))
                    << error;
                ASSERT_EQ(decoded.source, source);
            }
            if (!form.prefix.bom && !form.prefix.textForm) {
                ASSERT_TRUE(DecodePage(page.substr(form.prefix.text().size()), decoded, error)) << error;
                ASSERT_EQ(decoded.source, source);
            }

            if (source.size() > 100'000)
                continue;
            PageFormScanner scanner;
            inRandomPieces(rng, source, [&](std::string_view piece) { scanner.feed(piece); });
            ASSERT_EQ(scanner.finish(), form);
            PageEncoder encoder(*table);
            std::string pieces;
            encoder.begin(form, pieces);
            inRandomPieces(rng, source, [&](std::string_view piece) { encoder.body(piece, pieces); });
            ASSERT_TRUE(encoder.end(message, pieces));
            ASSERT_EQ(pieces, page);

            PageDecoder decoder;
            std::string out;
            inRandomPieces(rng, page, [&](std::string_view piece) { ASSERT_TRUE(decoder.feed(piece, out)); });
            ASSERT_TRUE(decoder.finish()) << decoder.error();
            ASSERT_EQ(out, source);
        }
    }
}

// A page of mark-up: paragraphs, lists, tables, comments, scripts, SVG and the like in
// any order, its text ASCII, UTF-8 or single bytes, with a head or without.
std::string randomMarkup(std::mt19937_64& rng, std::size_t size, int kind) {
    static const char* const kParts[] = {
        "<p class=\"a\">Text &amp; mehr</p>\n", "<ul><li>eins<li>zwei</ul>", "<table><tr><td>z</td></tr></table>",
        "<!-- <p> -->", "<script>var s = \"</p><table>\";</script>", "<svg><rect/></svg>", "<select><option>o</select>",
        "<template><p>t</template>", "<pre>\nvor</pre>", "<div title='<b>'>", "</div>", " a < b ", "<br>",
        "<textarea><p></textarea>"};
    std::string s = rng() % 2 ? "<!DOCTYPE html><html><head><title>T</title></head><body>" : "<p>";
    while (s.size() < size) {
        s += kParts[rng() % std::size(kParts)];
        if (kind == 1)
            s += "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
        else if (kind == 2)
            s += "\xE4\xFC";
    }
    return s + "</body></html>\n";
}

// In pieces a page decodes to exactly its source in every form, whether encoded at once
// or piece by piece; a large page gets several script elements, and where there is no
// place to cut, or the text is UTF-16, the page is the whole one byte for byte.
TEST(RoundTrip, InPiecesDecodesToTheSource) {
    std::mt19937_64 rng(20270105);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int kind = round % 3;
        std::string source = randomMarkup(rng, round < 3 ? 1000 : 20'000 + rng() % 700'000, kind);
        if (round % 4 == 3)
            source = kBom + source;
        if (round % 6 == 5)
            source = "<meta charset=windows-1252>" + source; // the text form
        const std::string message = "Ohne JavaScript \xC3\xA4";
        const std::string page = EncodePage(source, message, Utf8AlnumTable(), PageLayout::InPieces);
        std::size_t breaks = 0;
        for (std::size_t at = page.find(page::kPieceBreak); at != std::string::npos;
             at = page.find(page::kPieceBreak, at + 1))
            ++breaks;
        if (source.size() > 2 * kFirstPieceSize)
            EXPECT_GE(breaks, source.size() / kLaterPieceSize);
        else
            EXPECT_EQ(breaks, 0u);

        DecodedPage decoded;
        std::string error;
        ASSERT_TRUE(DecodePage(page, decoded, error)) << error;
        ASSERT_EQ(decoded.source, source);
        ASSERT_EQ(decoded.message, PageMessage(message));

        PageEncoder encoder(Utf8AlnumTable(), PageLayout::InPieces);
        std::string streamed;
        encoder.begin(ExaminePage(source), streamed);
        inRandomPieces(rng, source, [&](std::string_view piece) { encoder.body(piece, streamed); });
        ASSERT_TRUE(encoder.end(message, streamed));
        ASSERT_EQ(streamed, page);
        EXPECT_EQ(encoder.pieces(), breaks + 1);

        PageDecoder decoder;
        std::string out;
        inRandomPieces(rng, page, [&](std::string_view piece) { ASSERT_TRUE(decoder.feed(piece, out)); });
        ASSERT_TRUE(decoder.finish()) << decoder.error();
        ASSERT_EQ(out, source);
        EXPECT_EQ(decoder.pieces(), breaks + 1);

        // Pieces of a few hundred bytes: many breaks, in every form.
        PageEncoder small(Utf8AlnumTable(), PageLayout::InPieces, 1 + rng() % 300, 1 + rng() % 3000);
        std::string many;
        small.begin(ExaminePage(source), many);
        inRandomPieces(rng, source, [&](std::string_view piece) { small.body(piece, many); });
        ASSERT_TRUE(small.end(message, many));
        ASSERT_TRUE(DecodePage(many, decoded, error)) << error;
        ASSERT_EQ(decoded.source, source);
        if (source.size() > 2000) {
            EXPECT_GT(small.pieces(), 2u);
        }
    }
    const std::string table = "<body><table>" + std::string(300'000, 'x') + "</table>";
    // U+613C U+203E: the bytes "<a> ", which are no tag in UTF-16.
    std::string utf16 = "\xFF\xFE";
    while (utf16.size() < 400'000)
        utf16 += "<a> ";
    for (const std::string& whole : {table, utf16, std::string()})
        EXPECT_EQ(EncodePage(whole, "m", Utf8AlnumTable(), PageLayout::InPieces),
                  EncodePage(whole, "m", Utf8AlnumTable()));
}

TEST(RoundTrip, DecodingATwiceEncodedPageGivesTheOnceEncodedPage) {
    for (const std::string source : {"<html><body>\xC3\xA4</body></html>", "\xEF\xBB\xBF<!DOCTYPE html>\xE2\x82\xAC"}) {
        const std::string once = EncodePage(source, "m");
        const std::string twice = EncodePage(once, "m");
        DecodedPage decoded;
        std::string error;
        ASSERT_TRUE(DecodePage(twice, decoded, error)) << error;
        EXPECT_EQ(decoded.source, once);
        ASSERT_TRUE(DecodePage(decoded.source, decoded, error)) << error;
        EXPECT_EQ(decoded.source, source);
    }
}

} // namespace
} // namespace mantelix
