#include "bench/HtmlText.h"

#include <array>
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
constexpr std::array<std::string_view, 8> kBlocks = {"p", "div", "li", "td", "h2", "span", "section", "article"};
constexpr std::array<std::string_view, 6> kClasses = {"content", "nav-item", "teaser", "footer", "col-md-6", "row"};

} // namespace

std::string HtmlLikeText(std::size_t size, unsigned seed, bool umlauts) {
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
                s += kWords[pick(kWords.size())];
                s += "</a>";
                break;
            case 1:
                s += "<strong>";
                s += kWords[pick(kWords.size())];
                s += "</strong>";
                break;
            case 2:
                s += std::to_string(pick(10000));
                break;
            case 3:
                s += "&amp;";
                break;
            case 4:
                s += umlauts ? kGermanWords[pick(kGermanWords.size())] : kWords[pick(kWords.size())];
                break;
            default:
                s += kWords[pick(kWords.size())];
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
