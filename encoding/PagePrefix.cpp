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

std::string PagePrefix::text() const {
    std::string text = bom ? std::string(kUtf8Bom) : std::string();
    text += doctype;
    if (!charset.empty())
        text += CharsetDeclaration(charset);
    return text;
}

std::string CharsetDeclaration(std::string_view label) {
    return std::string(page::kCharsetOpening) + std::string(label) + std::string(page::kCharsetClosing);
}

PagePrefix FindPagePrefix(std::string_view start, bool unicode) {
    if (start.size() > kPrefixWindow)
        start = start.substr(0, kPrefixWindow);
    PagePrefix prefix;
    std::string_view rest = start;
    if (rest.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        prefix.bom = true;
        rest.remove_prefix(kUtf8Bom.size());
    }
    std::size_t i = 0;
    while (i < rest.size() && isHtmlSpace(rest[i]))
        ++i;
    rest.remove_prefix(i);
    if (startsWithDoctype(rest)) {
        const std::size_t end = rest.find('>');
        if (end != std::string_view::npos)
            prefix.doctype = std::string(rest.substr(0, end + 1));
    }
    prefix.charset = DeclaredCharset(start);
    if (prefix.charset.empty() && unicode)
        prefix.charset = "utf-8";
    if (!prefix.charset.empty() && prefix.text().size() > kPrescanWindow)
        prefix.charset.clear();
    return prefix;
}

} // namespace mantelix
