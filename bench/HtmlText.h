// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

namespace mantelix::bench {

// `size` bytes that look like the pages of a web site: nested tags with attributes,
// indentation, words of running text, links, entities, now and then a digit. With
// `umlauts`, some words are German ones with characters beyond ASCII, in UTF-8.
std::string HtmlLikeText(std::size_t size, unsigned seed = 1, bool umlauts = false);

// `size` bytes of a German site's page in UTF-8: the same mark-up, German words, about
// one in ten with an umlaut or another character beyond ASCII (now and then one of
// three bytes: a euro sign, quotation marks, a dash). With `ascii` the same page
// with those words as they are written without such characters ("fuer" for "für").
std::string GermanHtmlText(std::size_t size, unsigned seed = 1, bool ascii = false);

// A German page of GermanHtmlText() in windows-1252, declaring it at its start (a
// character cut off at its end left out).
std::string Windows1252Page(std::string utf8);

// `size` bytes of a Chinese site's page in UTF-8: the mark-up of GermanHtmlText() with
// its running text in Chinese characters and punctuation.
std::string ChineseHtmlText(std::size_t size, unsigned seed = 1);
// A page of ChineseHtmlText() in GBK, declaring it at its start.
std::string GbkPage(std::string utf8);

// `size` bytes, each equally likely.
std::string RandomBytes(std::size_t size, unsigned seed = 1);

} // namespace mantelix::bench
