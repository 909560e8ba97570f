// SPDX-License-Identifier: MIT
#include "charset/CharsetDeclaration.h"

#include <algorithm>
#include <vector>

namespace mantelix {

namespace {

// Every label of the encodings browsers implement, in lower case.
// clang-format off
constexpr std::string_view kLabels[] = {
    // UTF-8
    "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8",
    // single-byte encodings
    "866", "cp866", "csibm866", "ibm866",
    "csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
    "latin2",
    "csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
    "latin3",
    "csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
    "latin4",
    "csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
    "iso_8859-5:1988",
    "arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
    "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987",
    "csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
    "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek",
    "csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
    "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual",
    "csiso88598i", "iso-8859-8-i", "logical",
    "csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6",
    "iso-8859-13", "iso8859-13", "iso885913",
    "iso-8859-14", "iso8859-14", "iso885914",
    "csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9",
    "iso-8859-16",
    "cskoi8r", "koi", "koi8", "koi8-r", "koi8_r",
    "koi8-ru", "koi8-u",
    "csmacintosh", "mac", "macintosh", "x-mac-roman",
    "dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874",
    "cp1250", "windows-1250", "x-cp1250",
    "cp1251", "windows-1251", "x-cp1251",
    "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
    "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
    "x-cp1252",
    "cp1253", "windows-1253", "x-cp1253",
    "cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
    "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254",
    "cp1255", "windows-1255", "x-cp1255",
    "cp1256", "windows-1256", "x-cp1256",
    "cp1257", "windows-1257", "x-cp1257",
    "cp1258", "windows-1258", "x-cp1258",
    "x-mac-cyrillic", "x-mac-ukrainian",
    // Chinese, Japanese, Korean
    "chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk",
    "gb18030",
    "big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5",
    "cseucpkdfmtjapanese", "euc-jp", "x-euc-jp",
    "csiso2022jp", "iso-2022-jp",
    "csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis",
    "cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
    "ksc_5601", "windows-949",
    // encodings a page is refused in, and UTF-16, which a declaration in the page turns into UTF-8
    "csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement",
    "unicodefffe", "utf-16be",
    "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le",
    "x-user-defined",
};
// clang-format on

bool isSpace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The label of a known encoding, trimmed, or empty.
std::string_view knownLabel(std::string_view value) {
    const std::string_view label = trimmed(value);
    return IsEncodingLabel(label) ? label : std::string_view();
}

// The encoding a Content-Type value such as "text/html; charset=utf-8" names, or empty.
std::string_view charsetOfContent(std::string_view s) {
    constexpr std::string_view kCharset = "charset";
    std::size_t pos = 0;
    for (;;) {
        std::size_t at = std::string_view::npos;
        for (std::size_t i = pos; i + kCharset.size() <= s.size(); ++i) {
            if (equalsIgnoringCase(s.substr(i, kCharset.size()), kCharset)) {
                at = i;
                break;
            }
        }
        if (at == std::string_view::npos)
            return {};
        pos = at + kCharset.size();
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
        if (pos == s.size() || s[pos] != '=')
            continue;
        ++pos;
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
        if (pos == s.size())
            return {};
        if (s[pos] == '"' || s[pos] == '\'') {
            const std::size_t end = s.find(s[pos], pos + 1);
            if (end == std::string_view::npos)
                return {};
            return knownLabel(s.substr(pos + 1, end - pos - 1));
        }
        std::size_t end = pos;
        while (end < s.size() && !isSpace(s[end]) && s[end] != ';')
            ++end;
        return knownLabel(s.substr(pos, end - pos));
    }
}

struct Attribute {
    std::string name;  // in lower case
    std::string value; // as it stands
};

// The steps of the prescan over a window of bytes; running out of the window ends it
// without a result.
class Prescan {
public:
    explicit Prescan(std::string_view s) : m_s(s) {}

    std::string run() {
        while (m_pos < m_s.size()) {
            const std::string_view rest = m_s.substr(m_pos);
            if (rest.starts_with("<!--")) {
                // Up to the first "-->", whose dashes may be those of "<!--" itself.
                const std::size_t end = m_s.find("-->", m_pos + 2);
                if (end == std::string_view::npos)
                    return {};
                m_pos = end + 2;
            } else if (rest.size() > 5 && equalsIgnoringCase(rest.substr(0, 5), "<meta") &&
                       (isSpace(rest[5]) || rest[5] == '/')) {
                m_pos += 5;
                bool ended = false;
                std::string label = meta(ended);
                if (ended)
                    return {};
                if (!label.empty())
                    return label;
            } else if (rest.size() > 1 && rest[0] == '<' &&
                       (isLetter(rest[1]) || (rest[1] == '/' && rest.size() > 2 && isLetter(rest[2])))) {
                while (m_pos < m_s.size() && !isSpace(m_s[m_pos]) && m_s[m_pos] != '>')
                    ++m_pos;
                Attribute a;
                Got got;
                while ((got = attribute(a)) == Got::Attribute) {
                }
                if (got == Got::End)
                    return {};
            } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
                m_pos = m_s.find('>', m_pos + 1);
                if (m_pos == std::string_view::npos)
                    return {};
            }
            ++m_pos;
        }
        return {};
    }

    // The walk of the engines' prescans: tags as a tokenizer reads them, the text of
    // <script>, <style>, <title>, <noscript> and their like skipped (a declaration
    // there is none), up to the first tag that does not belong in a head. A
    // declaration whose tag begins within the first kPrescanWindow bytes counts
    // wherever it stands; one further on only while the head goes on.
    std::string head() {
        while (m_pos < m_s.size()) {
            if (m_s[m_pos] != '<') {
                const std::size_t lt = m_s.find('<', m_pos);
                if (lt == std::string_view::npos)
                    return {};
                m_pos = lt;
                continue;
            }
            if (!m_inHead && m_pos >= kPrescanWindow)
                return {};
            const std::string_view rest = m_s.substr(m_pos);
            if (rest.starts_with("<!--")) {
                if (rest.starts_with("<!-->") || rest.starts_with("<!--->")) {
                    m_pos += rest[4] == '>' ? 5 : 6;
                    continue;
                }
                std::size_t end = m_s.find("--", m_pos + 4);
                for (;; end = m_s.find("--", end + 1)) {
                    if (end == std::string_view::npos)
                        return {};
                    if (m_s.substr(end, 3) == "-->" || m_s.substr(end, 4) == "--!>")
                        break;
                }
                m_pos = m_s.find('>', end) + 1;
                continue;
            }
            const bool endTag = rest.size() > 2 && rest[1] == '/' && isLetter(rest[2]);
            if (!endTag && !(rest.size() > 1 && isLetter(rest[1]))) {
                if (rest.starts_with("<!") || rest.starts_with("<?") || rest.starts_with("</")) {
                    m_pos = m_s.find('>', m_pos + 1);
                    if (m_pos == std::string_view::npos)
                        return {};
                }
                ++m_pos;
                continue;
            }
            m_pos += endTag ? 2 : 1;
            std::string name;
            while (m_pos < m_s.size() && !isSpace(m_s[m_pos]) && m_s[m_pos] != '>' && m_s[m_pos] != '/')
                name += lower(m_s[m_pos++]);
            if (!endTag && name == "meta") {
                bool ended = false;
                std::string label = meta(ended);
                if (ended)
                    return {};
                if (!label.empty())
                    return label;
            } else {
                Attribute a;
                Got got;
                while ((got = attribute(a)) == Got::Attribute) {
                }
                if (got == Got::End)
                    return {};
            }
            ++m_pos; // the '>'
            static constexpr std::string_view kInHead[] = {"script", "noscript", "style", "link", "meta",
                                                           "object", "title",    "base"};
            const bool headTag = std::find(std::begin(kInHead), std::end(kInHead), name) != std::end(kInHead) ||
                                 (!endTag && (name == "html" || name == "head"));
            if (!headTag)
                m_inHead = false;
            // Not <noscript>: Chromium's and WebKit's prescans read its content as tags and
            // take a declaration there, and most visitors come with one of those (Firefox
            // skips it).
            static constexpr std::string_view kRawText[] = {"script", "style",   "title",   "textarea",
                                                            "xmp",    "iframe",  "noembed", "noframes"};
            if (!endTag && name == "plaintext")
                return {}; // text to the end, with no end tag
            if (!endTag && std::find(std::begin(kRawText), std::end(kRawText), name) != std::end(kRawText)) {
                // Up to the end tag of the same name.
                for (;;) {
                    const std::size_t close = m_s.find("</", m_pos);
                    if (close == std::string_view::npos)
                        return {};
                    m_pos = close;
                    const std::string_view after = m_s.substr(close + 2);
                    if (after.size() > name.size() && equalsIgnoringCase(after.substr(0, name.size()), name) &&
                        (isSpace(after[name.size()]) || after[name.size()] == '/' || after[name.size()] == '>'))
                        break;
                    m_pos += 2;
                }
            }
        }
        return {};
    }

private:
    enum class Got { Attribute, None, End };

    bool atEnd() const { return m_pos >= m_s.size(); }
    char at() const { return m_s[m_pos]; }

    // The attributes of a <meta> tag; the label it declares, or empty. `ended` when the
    // window ends inside the tag.
    std::string meta(bool& ended) {
        std::vector<std::string> names;
        bool gotPragma = false;
        enum class Need { Unknown, Pragma, NoPragma } need = Need::Unknown;
        enum class Charset { Unset, Failure, Known } charset = Charset::Unset;
        std::string label;
        Attribute a;
        for (;;) {
            const Got got = attribute(a);
            if (got == Got::End) {
                ended = true;
                return {};
            }
            if (got == Got::None)
                break;
            if (std::find(names.begin(), names.end(), a.name) != names.end())
                continue;
            names.push_back(a.name);
            if (a.name == "http-equiv") {
                if (equalsIgnoringCase(a.value, "content-type"))
                    gotPragma = true;
            } else if (a.name == "content") {
                const std::string_view found = charsetOfContent(a.value);
                if (!found.empty() && charset == Charset::Unset) {
                    label = std::string(found);
                    charset = Charset::Known;
                    need = Need::Pragma;
                }
            } else if (a.name == "charset") {
                const std::string_view found = knownLabel(a.value);
                label = std::string(found);
                charset = found.empty() ? Charset::Failure : Charset::Known;
                need = Need::NoPragma;
            }
        }
        if (need == Need::Unknown || (need == Need::Pragma && !gotPragma) || charset != Charset::Known)
            return {};
        return label;
    }

    Got attribute(Attribute& a) {
        a.name.clear();
        a.value.clear();
        while (!atEnd() && (isSpace(at()) || at() == '/'))
            ++m_pos;
        if (atEnd())
            return Got::End;
        if (at() == '>')
            return Got::None;
        for (;; ++m_pos) {
            if (atEnd())
                return Got::End;
            const char c = at();
            if (c == '=' && !a.name.empty()) {
                ++m_pos;
                return value(a);
            }
            if (isSpace(c))
                break;
            if (c == '/' || c == '>')
                return Got::Attribute;
            a.name += lower(c);
        }
        while (!atEnd() && isSpace(at()))
            ++m_pos;
        if (atEnd())
            return Got::End;
        if (at() != '=')
            return Got::Attribute;
        ++m_pos;
        return value(a);
    }

    Got value(Attribute& a) {
        while (!atEnd() && isSpace(at()))
            ++m_pos;
        if (atEnd())
            return Got::End;
        const char first = at();
        if (first == '"' || first == '\'') {
            for (++m_pos; !atEnd(); ++m_pos) {
                if (at() == first) {
                    ++m_pos;
                    return Got::Attribute;
                }
                a.value += at();
            }
            return Got::End;
        }
        if (first == '>')
            return Got::Attribute;
        for (; !atEnd(); ++m_pos) {
            if (isSpace(at()) || at() == '>')
                return Got::Attribute;
            a.value += at();
        }
        return Got::End;
    }

    std::string_view m_s;
    std::size_t m_pos = 0;
    bool m_inHead = true;
};

// The encoding an XML declaration at the very start names: <?xml ... encoding="..."?>.
std::string xmlDeclared(std::string_view s) {
    if (!s.starts_with("<?xml"))
        return {};
    const std::size_t end = s.find("?>");
    if (end == std::string_view::npos)
        return {};
    const std::string_view decl = s.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t i = at + 8;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i == decl.size() || decl[i] != '=')
        return {};
    ++i;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i == decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return {};
    const std::size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(knownLabel(decl.substr(i + 1, close - i - 1)));
}

} // namespace

bool IsEncodingLabel(std::string_view label) {
    label = trimmed(label);
    return std::any_of(std::begin(kLabels), std::end(kLabels),
                       [&](std::string_view known) { return equalsIgnoringCase(label, known); });
}

std::string DeclaredCharset(std::string_view start) {
    return Prescan(start.substr(0, std::min(start.size(), kPrescanWindow))).run();
}

std::string PageCharset(std::string_view window) {
    if (std::string label = Prescan(window).head(); !label.empty())
        return label;
    return xmlDeclared(window);
}

} // namespace mantelix
