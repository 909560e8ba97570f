#include "encoding/PagePrefix.h"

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

PagePrefix FindPagePrefix(std::string_view start) {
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
    return prefix;
}

} // namespace mantelix
