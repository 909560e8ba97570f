// SPDX-License-Identifier: MIT
#include "encoding/PagePrefix.h"

#include "encoding/PageFormat.h"

namespace mantelix {

namespace {

// White space as an HTML parser skips it before the declaration.
bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool startsWithDoctype(std::string_view s) {
    constexpr std::string_view kDoctype = "<!DOCTYPE";
    if (s.size() < kDoctype.size())
        return false;
    for (std::size_t i = 0; i < kDoctype.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != kDoctype[i])
            return false;
    }
    return true;
}

} // namespace

bool NeedsHtmlComment(std::string_view doctype) {
    constexpr std::string_view kXhtml = "xhtml";
    for (std::size_t at = 0; at + kXhtml.size() <= doctype.size(); ++at) {
        std::size_t i = 0;
        while (i < kXhtml.size() && (doctype[at + i] | 0x20) == kXhtml[i])
            ++i;
        if (i == kXhtml.size())
            return true;
    }
    return false;
}

std::string PagePrefix::text() const {
    std::string text = bom ? std::string(kUtf8Bom) : std::string();
    if (NeedsHtmlComment(doctype))
        text += kHtmlComment;
    text += doctype;
    if (!charset.empty())
        text += textForm ? TextCharsetDeclaration(charset) : CharsetDeclaration(charset);
    return text;
}

std::string TextCharsetDeclaration(std::string_view label) {
    return std::string(page::kTextCharsetOpening) + std::string(label) + std::string(page::kCharsetClosing);
}

std::string CharsetDeclaration(std::string_view label) {
    return std::string(page::kCharsetOpening) + std::string(label) + std::string(page::kCharsetClosing);
}

std::string FindDoctype(std::string_view start, PrefixRules rules) {
    if (start.size() > kPrefixWindow)
        start = start.substr(0, kPrefixWindow);
    std::string_view rest = start;
    if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        rest.remove_prefix(kUtf8Bom.size());
    for (;;) {
        std::size_t i = 0;
        while (i < rest.size() && isHtmlSpace(rest[i]))
            ++i;
        rest.remove_prefix(i);
        if (rules == PrefixRules::Before)
            break;
        // A comment (ended as the tokenizer ends one) or a processing instruction,
        // which the parser reads as a comment too, leaves the mode to the declaration.
        if (rest.starts_with("<!-->") || rest.starts_with("<!--->")) {
            rest.remove_prefix(rest[4] == '>' ? 5 : 6);
        } else if (rest.starts_with("<!--")) {
            std::size_t end = rest.find("--", 4);
            while (end != std::string_view::npos && rest.substr(end, 3) != "-->" && rest.substr(end, 4) != "--!>")
                end = rest.find("--", end + 1);
            if (end == std::string_view::npos)
                return {};
            rest.remove_prefix(rest.find('>', end) + 1);
        } else if (rest.starts_with("<?")) {
            const std::size_t end = rest.find('>');
            if (end == std::string_view::npos)
                return {};
            rest.remove_prefix(end + 1);
        } else {
            break;
        }
    }
    if (startsWithDoctype(rest)) {
        const std::size_t end = rest.find('>');
        if (end != std::string_view::npos)
            return std::string(rest.substr(0, end + 1));
    }
    return {};
}

PagePrefix FindPagePrefix(std::string_view start, bool unicode, PrefixRules rules) {
    if (start.size() > kPrefixWindow)
        start = start.substr(0, kPrefixWindow);
    PagePrefix prefix;
    prefix.bom = start.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    prefix.doctype = FindDoctype(start, rules);
    prefix.charset = rules != PrefixRules::Before ? PageCharset(start) : DeclaredCharset(start);
    if (prefix.charset.empty() && unicode)
        prefix.charset = "utf-8";
    const std::size_t comment =
        rules != PrefixRules::Today && NeedsHtmlComment(prefix.doctype) ? kHtmlComment.size() : 0;
    if (!prefix.charset.empty() && prefix.text().size() - comment > kPrescanWindow)
        prefix.charset.clear();
    return prefix;
}

} // namespace mantelix
