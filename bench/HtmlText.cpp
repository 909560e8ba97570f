// SPDX-License-Identifier: MIT
#include "bench/HtmlText.h"

#include "charset/TextCodec.h"

#include <array>
#include <cstdlib>
#include <random>
#include <string_view>

namespace mantelix::bench {

namespace {

constexpr std::array<std::string_view, 40> kWords = {
    "the",     "page",    "and",    "of",       "site",    "our",     "with",    "for",    "you",     "more",
    "about",   "contact", "news",   "service",  "opening", "hours",   "product", "price",  "order",   "shipping",
    "welcome", "team",    "Berlin", "Hamburg",  "Monday",  "January", "offer",   "new",    "details", "download",
    "in",      "to",      "is",     "customer", "support", "privacy", "imprint", "events", "gallery", "information"};
constexpr std::array<std::string_view, 8> kGermanWords = {"f\xC3\xBCr",
                                                          "\xC3\x96"
                                                          "ffnungszeiten",
                                                          "Stra\xC3\x9F"
                                                          "e",
                                                          "M\xC3\xBCnchen",
                                                          "Gr\xC3\xBC\xC3\x9F"
                                                          "e",
                                                          "K\xC3\xB6ln",
                                                          "\xC3\xA4hnlich",
                                                          "Preis: 5 \xE2\x82\xAC"};
// German words, the ASCII ones and those with characters beyond it, each next to how
// it is written without them.
constexpr std::array<std::string_view, 40> kGermanAscii = {
    "der",    "die",   "und",      "in",      "den",     "von",       "zu",      "das",    "mit",     "sich",
    "auf",    "ist",   "im",       "dem",     "nicht",   "ein",       "eine",    "als",    "auch",    "an",
    "werden", "aus",   "hat",      "dass",    "sie",     "nach",      "wird",    "bei",    "Seite",   "Angebot",
    "Kontakt", "Preise", "Termine", "Service", "Anfahrt", "Impressum", "Hamburg", "Berlin", "Montag", "Januar"};
struct Spelling {
    std::string_view utf8, ascii;
};
constexpr std::array<Spelling, 24> kGermanUmlaut = {{
    {"f\xC3\xBCr", "fuer"},
    {"\xC3\xBC" "ber", "ueber"},
    {"k\xC3\xB6nnen", "koennen"},
    {"\xC3\x96" "ffnungszeiten", "Oeffnungszeiten"},
    {"Stra\xC3\x9F" "e", "Strasse"},
    {"M\xC3\xBC" "nchen", "Muenchen"},
    {"Gr\xC3\xBC\xC3\x9F" "e", "Gruesse"},
    {"K\xC3\xB6ln", "Koeln"},
    {"\xC3\xA4hnlich", "aehnlich"},
    {"B\xC3\xA4" "ckerei", "Baeckerei"},
    {"nat\xC3\xBCrlich", "natuerlich"},
    {"sch\xC3\xB6n", "schoen"},
    {"gr\xC3\xB6\xC3\x9F" "er", "groesser"},
    {"Qualit\xC3\xA4t", "Qualitaet"},
    {"B\xC3\xBCro", "Buero"},
    {"Gesch\xC3\xA4" "ft", "Geschaeft"},
    {"zur\xC3\xBC" "ck", "zurueck"},
    {"\xC3\x9C" "bersicht", "Uebersicht"},
    {"Geb\xC3\xA4ude", "Gebaeude"},
    {"Caf\xC3\xA9", "Cafe"},
    // Now and then a character of three bytes: a price, quotation marks, a dash.
    {"5\xC2\xA0\xE2\x82\xAC", "5 EUR"},
    {"\xE2\x80\x9E" "Angebot\xE2\x80\x9C", "&quot;Angebot&quot;"},
    {"\xE2\x80\x93", "-"},
    {"T\xC3\xBCr", "Tuer"},
}};

constexpr std::array<std::string_view, 8> kBlocks = {"p", "div", "li", "td", "h2", "span", "section", "article"};
constexpr std::array<std::string_view, 6> kClasses = {"content", "nav-item", "teaser", "footer", "col-md-6", "row"};

} // namespace

namespace {

// A page of `size` bytes: head, then blocks of mark-up with running text, each word
// from `word(pick, special)`; `special` for one word in sixteen.
template <class Word> std::string Page(std::size_t size, unsigned seed, Word word) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string s;
    s.reserve(size + 512);
    s += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n  <meta charset=\"utf-8\">\n  <title>Start</title>\n"
         "  <link rel=\"stylesheet\" href=\"css/style.css\">\n</head>\n<body>\n";
    while (s.size() < size) {
        const std::string_view tag = kBlocks[pick(kBlocks.size())];
        s.append(2 + 2 * pick(4), ' ');
        s += '<';
        s += tag;
        if (pick(2) == 0) {
            s += " class=\"";
            s += kClasses[pick(kClasses.size())];
            s += '"';
        }
        s += '>';
        const std::size_t words = 4 + pick(24);
        for (std::size_t w = 0; w < words; ++w) {
            if (w > 0)
                s += ' ';
            switch (pick(16)) {
            case 0:
                s += "<a href=\"/";
                s += kWords[pick(kWords.size())];
                s += '/';
                s += kWords[pick(kWords.size())];
                s += "-" + std::to_string(pick(100)) + ".html\">";
                s += word(pick, false);
                s += "</a>";
                break;
            case 1:
                s += "<strong>";
                s += word(pick, false);
                s += "</strong>";
                break;
            case 2:
                s += std::to_string(pick(10000));
                break;
            case 3:
                s += "&amp;";
                break;
            case 4:
                s += word(pick, true);
                break;
            default:
                s += word(pick, false);
            }
            if (pick(10) == 0)
                s += pick(2) == 0 ? "," : ".";
        }
        s += "</";
        s += tag;
        s += ">\n";
    }
    s.resize(size);
    return s;
}

} // namespace

std::string HtmlLikeText(std::size_t size, unsigned seed, bool umlauts) {
    return Page(size, seed, [umlauts](auto& pick, bool special) {
        return special && umlauts ? kGermanWords[pick(kGermanWords.size())] : kWords[pick(kWords.size())];
    });
}

std::string GermanHtmlText(std::size_t size, unsigned seed, bool ascii) {
    // One word in sixteen is special; of the others one in sixteen has characters
    // beyond ASCII too, about one in ten in all.
    return Page(size, seed, [ascii](auto& pick, bool special) {
        if (special || pick(16) == 0) {
            const Spelling& w = kGermanUmlaut[pick(kGermanUmlaut.size())];
            return ascii ? w.ascii : w.utf8;
        }
        return kGermanAscii[pick(kGermanAscii.size())];
    });
}

namespace {

// `utf8` less a character its end cut off, in the encoding `label` names, behind a
// declaration of it.
std::string legacyPage(std::string utf8, const char* label) {
    std::size_t end = utf8.size();
    while (end > 0 && (static_cast<unsigned char>(utf8[end - 1]) & 0xC0) == 0x80)
        --end;
    if (end > 0 && static_cast<unsigned char>(utf8[end - 1]) >= 0xC0)
        utf8.resize(end - 1);
    std::string out = std::string("<meta charset=\"") + label + "\">";
    const auto codec = TextCodec::ForLabel(label);
    // Every character of these pages is one of the encoding's.
    if (codec == nullptr || !codec->encode(utf8, out) || !codec->finishEncode(out))
        std::abort();
    return out;
}

} // namespace

std::string Windows1252Page(std::string utf8) {
    return legacyPage(std::move(utf8), "windows-1252");
}

std::string ChineseHtmlText(std::size_t size, unsigned seed) {
    // Common characters of GB2312, in UTF-8.
    static const std::u32string kHan = U"的一是不了人我在有他这中大来上个国到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可"
                                       U"里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从"
                                       U"动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等"
                                       U"几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山"
                                       U"，。、“”：；！？（）";
    std::mt19937 rng(seed);
    std::string out;
    // The mark-up of the German pages, with each word of running text in Chinese.
    const std::string german = GermanHtmlText(size, seed, true);
    bool inTag = false;
    for (std::size_t i = 0; i < german.size() && out.size() < size;) {
        const char c = german[i];
        if (c == '<' || c == '&')
            inTag = true;
        else if (c == '>' || c == ';')
            inTag = false;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (inTag || !letter) {
            out += c;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < german.size() && ((german[j] >= 'a' && german[j] <= 'z') || (german[j] >= 'A' && german[j] <= 'Z')))
            ++j;
        for (std::size_t k = 0; k < (j - i + 2) / 3; ++k)
            AppendUtf8(kHan[rng() % kHan.size()], out);
        i = j;
    }
    return out;
}

std::string GbkPage(std::string utf8) {
    return legacyPage(std::move(utf8), "gbk");
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string s(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t r = rng();
        for (int k = 0; k < 8; ++k)
            s[i + static_cast<std::size_t>(k)] = static_cast<char>(r >> (8 * k));
    }
    for (std::size_t i = size / 8 * 8; i < size; ++i)
        s[i] = static_cast<char>(rng());
    return s;
}

} // namespace mantelix::bench
