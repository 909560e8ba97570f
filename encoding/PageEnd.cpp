// SPDX-License-Identifier: MIT
#include "encoding/PageEnd.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace mantelix {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// What ends a run of bytes inside a tag, and inside its name.
constexpr auto kTagStop = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : {'>', '=', '/', '"', '\''})
        t[c] = true;
    return t;
}();
constexpr auto kNameStop = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : {'>', '/', ' ', '\t', '\n', '\f', '\r'})
        t[c] = true;
    return t;
}();
constexpr std::size_t kLongestName = 9; // "plaintext"

// By first letter, the lengths of the names of raw-text, foreign and kept elements (and
// of <hr> and <input>, which close lists): the only names that change the state.
constexpr auto kNameLengths = [] {
    std::array<std::uint16_t, 26> t{};
    for (const std::string_view name :
         {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext",
          "svg", "math", "select", "datalist", "option", "optgroup", "table", "tbody", "thead", "tfoot", "tr", "td",
          "th", "caption", "template", "hr", "input"})
        t[static_cast<std::size_t>(name[0] - 'a')] |= static_cast<std::uint16_t>(1u << name.size());
    return t;
}();

} // namespace

std::size_t PageEndScanner::wholeConstruct(const char* p, std::size_t n, std::size_t i) {
    constexpr std::size_t kSlow = std::string_view::npos;
    std::size_t j = i + 1;
    if (j >= n)
        return kSlow;
    char c = p[j];
    bool end = false;
    if (c == '!') {
        // A comment; anything else after "<!" is rare enough for the slow way.
        if (j + 2 >= n || p[j + 1] != '-' || p[j + 2] != '-')
            return kSlow;
        std::size_t k = j + 3;
        if (k < n && p[k] == '>')
            return k + 1;
        if (k + 1 < n && p[k] == '-' && p[k + 1] == '>')
            return k + 2;
        for (;;) {
            const void* gt = std::memchr(p + k, '>', n - k);
            if (gt == nullptr)
                return kSlow;
            const auto g = static_cast<std::size_t>(static_cast<const char*>(gt) - p);
            if ((g >= k + 2 && p[g - 1] == '-' && p[g - 2] == '-') ||
                (g >= k + 3 && p[g - 1] == '!' && p[g - 2] == '-' && p[g - 3] == '-'))
                return g + 1;
            k = g + 1;
        }
    }
    if (c == '/') {
        end = true;
        if (++j >= n || !isLetter(p[j]))
            return kSlow;
        c = p[j];
    } else if (!isLetter(c)) {
        return c == '?' ? kSlow : j; // a '<' that starts nothing is text
    }
    std::size_t k = j;
    while (k < n && !kNameStop[static_cast<unsigned char>(p[k])])
        ++k;
    if (k >= n)
        return kSlow;
    const std::size_t nameEnd = k;
    bool selfClosing = false;
    for (;;) {
        while (k < n && !kTagStop[static_cast<unsigned char>(p[k])])
            ++k;
        if (k >= n)
            return kSlow;
        const char ch = p[k];
        if (ch == '>')
            break;
        if (ch == '=') {
            ++k;
            while (k < n && isSpace(p[k]))
                ++k;
            if (k >= n)
                return kSlow;
            if (p[k] == '"' || p[k] == '\'') {
                const void* q = std::memchr(p + k + 1, p[k], n - k - 1);
                if (q == nullptr)
                    return kSlow;
                k = static_cast<std::size_t>(static_cast<const char*>(q) - p) + 1;
            } else if (p[k] == '>') {
                break;
            } else {
                // An unquoted value runs to white space or '>': a '/', '=' or quote in it
                // is part of it, so "a=b/>" does not close the tag by itself.
                while (k < n && p[k] != '>' && !isSpace(p[k]))
                    ++k;
                if (k >= n)
                    return kSlow;
                selfClosing = false;
                if (p[k] == '>')
                    break;
            }
            selfClosing = false;
            continue;
        }
        selfClosing = ch == '/' && k + 1 < n && p[k + 1] == '>';
        ++k;
    }
    const auto first = static_cast<std::size_t>(lower(p[j]) - 'a');
    const std::size_t length = nameEnd - j;
    if (length > kLongestName || ((kNameLengths[first] >> length) & 1u) == 0)
        return k + 1;
    // The name as one word, and only where it is one that matters, as a string.
    std::uint64_t word = 0;
    if (j + 8 <= static_cast<std::size_t>(n)) {
        std::memcpy(&word, p + j, 8);
    } else {
        for (std::size_t x = 0; x < length; ++x)
            word |= std::uint64_t{static_cast<unsigned char>(p[j + x])} << (8 * x);
    }
    word |= 0x2020202020202020u;
    if (length < 8)
        word &= (std::uint64_t{1} << (8 * length)) - 1;
    const Tag tag = tagOf(word, length, length > 8 ? p[j + 8] : '\0');
    if (tag == Tag::Other)
        return k + 1;
    m_end = end;
    m_selfClosing = selfClosing;
    endTag(tag, std::string_view(p + j, length));
    return k + 1;
}

std::size_t PageEndScanner::rawTextEnd(const char* p, std::size_t n, std::size_t i) {
    const std::size_t len = m_raw.size();
    for (std::size_t k = i;;) {
        const void* lt = std::memchr(p + k, '<', n - k);
        if (lt == nullptr)
            return n > len + 2 && n - len - 2 > i ? n - len - 2 : i;
        const auto s = static_cast<std::size_t>(static_cast<const char*>(lt) - p);
        if (s + len + 2 >= n)
            return s; // the rest the slow way, from this '<'
        const char delimiter = p[s + len + 2];
        bool same = p[s + 1] == '/';
        for (std::size_t x = 0; same && x < len; ++x)
            same = lower(p[s + 2 + x]) == m_raw[x];
        if (same && (isSpace(delimiter) || delimiter == '/' || delimiter == '>')) {
            m_name = m_raw;
            m_end = true;
            m_raw.clear();
            m_close.clear();
            m_state = delimiter == '>' ? State::Data : State::InTag;
            return s + len + 3;
        }
        k = s + 1;
    }
}

// One step of the byte-by-byte way, straight to the next byte that can change the
// state where that is one byte; returns how many bytes of `piece` are left.
std::size_t PageEndScanner::slowStep(std::string_view piece) {
    const auto skipTo = [&](std::size_t from, char c) {
        const std::size_t at = piece.find(c, from);
        return at == std::string_view::npos ? piece.size() : at;
    };
    const std::size_t i = 0;
    std::size_t at = i;
    switch (m_state) {
    case State::Data:
        at = skipTo(i, '<');
        break;
    case State::RawText:
        if (m_close.empty())
            at = skipTo(i, '<');
        break;
    case State::AttrValueDq:
        at = skipTo(i, '"');
        break;
    case State::AttrValueSq:
        at = skipTo(i, '\'');
        break;
    case State::BogusComment:
        at = skipTo(i, '>');
        break;
    case State::Comment:
        // Only the bytes right in front of a '>' tell whether it ends the comment.
        at = skipTo(i, '>');
        if (at == piece.size()) {
            m_commentLength += at - i;
            m_tail += piece.substr(at - std::min<std::size_t>(at - i, 3));
            if (m_tail.size() > 3)
                m_tail.erase(0, m_tail.size() - 3);
        } else if (at >= i + 3) {
            m_commentLength += at - i;
            m_tail.assign(piece.substr(at - 3, 3));
        } else {
            at = i;
        }
        break;
    case State::InTag:
        while (at < piece.size() && !kTagStop[static_cast<unsigned char>(piece[at])])
            ++at;
        if (at > i)
            m_selfClosing = false;
        break;
    case State::TagName: {
        // The whole name at once where it ends in this piece.
        while (at < piece.size() && !kNameStop[static_cast<unsigned char>(piece[at])])
            ++at;
        if (m_name.size() + (at - i) <= kLongestName) {
            for (std::size_t k = i; k < at; ++k)
                m_name += lower(piece[k]);
        } else {
            m_name = "-"; // longer than any name that matters
        }
        break;
    }
    case State::PlainText:
        at = piece.size();
        break;
    default:
        break;
    }
    if (at >= piece.size())
        return 0;
    step(piece[at]);
    return piece.size() - at - 1;
}

void PageEndScanner::feed(std::string_view piece) {
    if (m_units == Units::Bytes) {
        const char* p = piece.data();
        const std::size_t n = piece.size();
        // Whole tags and comments at once where they end in this piece; the rest, and
        // what reaches across pieces, one byte at a time.
        for (std::size_t i = 0; i < n;) {
            if (m_state == State::Data) {
                const void* lt = std::memchr(p + i, '<', n - i);
                if (lt == nullptr)
                    return;
                i = static_cast<std::size_t>(static_cast<const char*>(lt) - p);
                if (const std::size_t next = wholeConstruct(p, n, i); next != std::string_view::npos) {
                    i = next;
                    continue;
                }
                step(p[i++]);
                continue;
            }
            if (m_state == State::RawText && m_close.empty()) {
                const std::size_t next = rawTextEnd(p, n, i);
                if (next > i) {
                    i = next;
                    continue;
                }
            }
            piece = std::string_view(p + i, n - i);
            i = n - slowStep(piece);
        }
        return;
    }
    // UTF-16: what matters is ASCII; anything else stands in as a letter.
    for (const char c : piece) {
        if (!m_haveByte) {
            m_byte = c;
            m_haveByte = true;
            continue;
        }
        m_haveByte = false;
        const char high = m_units == Units::Utf16Le ? c : m_byte;
        const char low = m_units == Units::Utf16Le ? m_byte : c;
        step(high == 0 && static_cast<unsigned char>(low) < 0x80 ? low : 'x');
    }
}

namespace {

// Up to eight letters of a name in one word, the first in the low byte.
constexpr std::uint64_t packed(std::string_view name) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < name.size() && i < 8; ++i)
        v |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    return v;
}

} // namespace

PageEndScanner::Tag PageEndScanner::tagOf(std::string_view name) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < name.size() && i < 8; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(name[i]) | 0x20u} << (8 * i);
    return name.size() > kLongestName ? Tag::Other : tagOf(word, name.size(), name.size() > 8 ? name[8] : '\0');
}

PageEndScanner::Tag PageEndScanner::tagOf(std::uint64_t word, std::size_t length, char ninth) {
    // By length, then the name as one word: this runs for every tag whose name might be
    // one of them.
    struct Entry {
        std::uint64_t word;
        Tag tag;
    };
    static constexpr auto kByLength = [] {
        struct Names {
            Entry entries[8]{};
            unsigned count = 0;
        };
        std::array<Names, kLongestName + 1> t{};
        constexpr std::pair<std::string_view, Tag> kNames[] = {
            {"script", Tag::Script},     {"style", Tag::Style},         {"textarea", Tag::Textarea},
            {"title", Tag::Title},       {"xmp", Tag::Xmp},             {"iframe", Tag::Iframe},
            {"noembed", Tag::Noembed},   {"noframes", Tag::Noframes},   {"noscript", Tag::Noscript},
            {"plaintext", Tag::Plaintext}, {"svg", Tag::Svg},           {"math", Tag::Math},
            {"select", Tag::Select},     {"datalist", Tag::Datalist},   {"option", Tag::Option},
            {"optgroup", Tag::Optgroup}, {"table", Tag::Table},         {"tbody", Tag::Tbody},
            {"thead", Tag::Thead},       {"tfoot", Tag::Tfoot},         {"tr", Tag::Tr},
            {"td", Tag::Td},             {"th", Tag::Th},               {"caption", Tag::Caption},
            {"template", Tag::Template}, {"hr", Tag::Hr},               {"input", Tag::Input}};
        for (const auto& [name, tag] : kNames) {
            Names& n = t[name.size()];
            n.entries[n.count++] = {packed(name), tag};
        }
        return t;
    }();
    // Only "plaintext" is longer than a word.
    if (length == 9 && (ninth | 0x20) != 't')
        return Tag::Other;
    const auto& names = kByLength[length];
    for (unsigned i = 0; i < names.count; ++i)
        if (names.entries[i].word == word)
            return names.entries[i].tag;
    return Tag::Other;
}

std::size_t PageEndScanner::findOpen(std::uint16_t wanted, std::uint16_t stops) const {
    for (std::size_t i = m_open.size(); i-- > 0;) {
        const auto bit = 1u << static_cast<unsigned>(m_open[i]);
        if ((bit & wanted) != 0)
            return i;
        if ((bit & stops) != 0)
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

// A part of a table opens below the table's section and row, which it supplies where
// they are missing, and closes whatever stands open above those: a caption, a cell, and a
// list inside them. Outside a table the parser drops it.
void PageEndScanner::tableStart(Open element) {
    const std::size_t table = findOpen(bits({Open::Table}), bits({Open::Template}));
    if (table == std::string_view::npos)
        return;
    std::size_t keep = table + 1;
    const bool cell = element == Open::Td || element == Open::Th;
    if (element == Open::Tr || cell) {
        if (keep >= m_open.size() ||
            (m_open[keep] != Open::Tbody && m_open[keep] != Open::Thead && m_open[keep] != Open::Tfoot)) {
            m_open.resize(keep);
            m_open.push_back(Open::Tbody);
        }
        ++keep;
        if (cell) {
            if (keep >= m_open.size() || m_open[keep] != Open::Tr) {
                m_open.resize(keep);
                m_open.push_back(Open::Tr);
            }
            ++keep;
        }
    }
    m_open.resize(keep);
    m_open.push_back(element);
}

void PageEndScanner::treeTag(Tag tag) {
    // Deeper than browsers' parsers nest elements; what opens beyond is not kept.
    constexpr std::size_t kDeepest = OpenStack::kDeepest;
    constexpr std::size_t npos = std::string_view::npos;
    const auto top = [&](Open e) { return !m_open.empty() && m_open.back() == e; };
    const auto cut = [&](std::size_t at) {
        if (at != npos)
            m_open.resize(at);
    };
    // The list a tag inside it affects: none across a table, a cell or a template.
    const auto select = [&] {
        return findOpen(bits({Open::Select}), bits({Open::Table, Open::Td, Open::Th, Open::Caption, Open::Template}));
    };
    Open element;
    switch (tag) {
    case Tag::Hr:
        if (!m_end && select() != npos) {
            if (top(Open::Option))
                m_open.pop_back();
            if (top(Open::Optgroup))
                m_open.pop_back();
        }
        return;
    case Tag::Input:
        if (!m_end)
            cut(select());
        return;
    case Tag::Tr:
        element = Open::Tr;
        break;
    case Tag::Td:
        element = Open::Td;
        break;
    case Tag::Th:
        element = Open::Th;
        break;
    case Tag::Table:
        element = Open::Table;
        break;
    case Tag::Tbody:
        element = Open::Tbody;
        break;
    case Tag::Thead:
        element = Open::Thead;
        break;
    case Tag::Tfoot:
        element = Open::Tfoot;
        break;
    case Tag::Select:
        element = Open::Select;
        break;
    case Tag::Option:
        element = Open::Option;
        break;
    case Tag::Caption:
        element = Open::Caption;
        break;
    case Tag::Optgroup:
        element = Open::Optgroup;
        break;
    case Tag::Datalist:
        element = Open::Datalist;
        break;
    case Tag::Template:
        element = Open::Template;
        break;
    default:
        return;
    }
    if (m_end) {
        switch (element) {
        case Open::Option:
            if (top(Open::Option))
                m_open.pop_back();
            return;
        case Open::Optgroup:
            if (top(Open::Option) && m_open.size() >= 2 && m_open[m_open.size() - 2] == Open::Optgroup)
                m_open.pop_back();
            if (top(Open::Optgroup))
                m_open.pop_back();
            return;
        case Open::Select:
            cut(select());
            return;
        case Open::Datalist:
            cut(findOpen(bits({Open::Datalist}), bits({Open::Select, Open::Table, Open::Td, Open::Th, Open::Caption, Open::Template})));
            return;
        case Open::Template:
            cut(findOpen(bits({Open::Template}), bits({})));
            return;
        default: // the table and its parts, each up to its table
            cut(findOpen(bits({element}), bits({Open::Table, Open::Template})));
            return;
        }
    }
    if (m_open.size() >= kDeepest)
        return;
    switch (element) {
    case Open::Select:
        // One inside another ends the first.
        if (const std::size_t at = select(); at != npos) {
            cut(at);
            return;
        }
        break;
    case Open::Option:
    case Open::Optgroup:
        if (top(Open::Option))
            m_open.pop_back();
        if (element == Open::Optgroup && top(Open::Optgroup))
            m_open.pop_back();
        // An option outside a list shows nothing of its text.
        if (findOpen(bits({Open::Select, Open::Datalist}), bits({Open::Template})) == npos)
            return;
        break;
    case Open::Table:
        // Straight inside another table (not in its cell) a table ends that one.
        if (top(Open::Table) || top(Open::Tbody) || top(Open::Thead) || top(Open::Tfoot) || top(Open::Tr))
            cut(findOpen(bits({Open::Table}), bits({})));
        break;
    case Open::Datalist:
    case Open::Template:
        break;
    default:
        tableStart(element);
        return;
    }
    m_open.push_back(element);
}

void PageEndScanner::endTag(Tag tag, std::string_view name) {
    if (m_foreign == 0)
        treeTag(tag);
    const bool foreignRoot = tag == Tag::Svg || tag == Tag::Math;
    if (m_end) {
        if (m_foreign > 0 && foreignRoot)
            --m_foreign;
        m_state = State::Data;
        return;
    }
    // `name` as it stands in the page; kept in lower case.
    const auto keep = [&](std::string& to) {
        to.resize(name.size());
        std::transform(name.begin(), name.end(), to.begin(), lower);
    };
    // Elements whose content the parser reads as text up to their end tag; with scripting
    // on, as when the encoded page's script writes the page, <noscript> too.
    if (m_foreign == 0 && tag >= Tag::Script && tag <= Tag::Plaintext) {
        keep(m_raw);
        m_close.clear();
        m_state = tag == Tag::Plaintext ? State::PlainText : State::RawText;
        return;
    }
    if (foreignRoot && !m_selfClosing) {
        if (m_foreign++ == 0)
            keep(m_foreignRoot);
    }
    m_state = State::Data;
}

void PageEndScanner::step(char c) {
    switch (m_state) {
    case State::Data:
        if (c == '<')
            m_state = State::TagOpen;
        break;
    case State::TagOpen:
        if (isLetter(c)) {
            m_name.assign(1, lower(c));
            m_end = false;
            m_selfClosing = false;
            m_state = State::TagName;
        } else if (c == '/') {
            m_state = State::EndTagOpen;
        } else if (c == '!') {
            m_markup.clear();
            m_state = State::MarkupOpen;
        } else if (c == '?') {
            m_state = State::BogusComment;
        } else {
            m_state = c == '<' ? State::TagOpen : State::Data;
        }
        break;
    case State::EndTagOpen:
        if (isLetter(c)) {
            m_name.assign(1, lower(c));
            m_end = true;
            m_selfClosing = false;
            m_state = State::TagName;
        } else {
            m_state = c == '>' ? State::Data : State::BogusComment;
        }
        break;
    case State::TagName:
        if (c == '>')
            endTag();
        else if (isSpace(c))
            m_state = State::InTag;
        else if (c == '/')
            m_selfClosing = true, m_state = State::InTag;
        else
            m_name += lower(c);
        break;
    case State::InTag:
        if (c == '>')
            endTag();
        else if (c == '=')
            m_state = State::AfterEquals;
        else
            m_selfClosing = c == '/';
        break;
    case State::AfterEquals:
        if (c == '"')
            m_state = State::AttrValueDq;
        else if (c == '\'')
            m_state = State::AttrValueSq;
        else if (c == '>')
            endTag();
        else if (!isSpace(c))
            m_state = State::AttrValueUnq;
        break;
    case State::AttrValueDq:
        if (c == '"')
            m_state = State::InTag, m_selfClosing = false;
        break;
    case State::AttrValueSq:
        if (c == '\'')
            m_state = State::InTag, m_selfClosing = false;
        break;
    case State::AttrValueUnq:
        if (c == '>')
            endTag();
        else if (isSpace(c))
            m_state = State::InTag, m_selfClosing = false;
        break;
    case State::MarkupOpen:
        m_markup += c;
        if (m_markup == "--") {
            m_tail.clear();
            m_commentLength = 0;
            m_state = State::Comment;
        } else if (m_foreign > 0 && m_markup == "[CDATA[") {
            m_tail.clear();
            m_state = State::CData;
        } else if (!std::string_view("--").starts_with(m_markup) &&
                   !(m_foreign > 0 && std::string_view("[CDATA[").starts_with(m_markup))) {
            m_state = c == '>' ? State::Data : State::BogusComment;
        }
        break;
    case State::Comment:
        // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>". `m_tail` holds
        // the last three bytes in front of this one.
        if (c == '>' && (m_commentLength == 0 || (m_commentLength == 1 && m_tail == "-") || m_tail.ends_with("--") ||
                         m_tail == "--!")) {
            m_state = State::Data;
            break;
        }
        ++m_commentLength;
        m_tail += c;
        if (m_tail.size() > 3)
            m_tail.erase(0, m_tail.size() - 3);
        break;
    case State::BogusComment:
        if (c == '>')
            m_state = State::Data;
        break;
    case State::CData:
        m_tail += c;
        if (m_tail.size() > 3)
            m_tail.erase(0, 1);
        if (m_tail == "]]>")
            m_state = State::Data;
        break;
    case State::RawText:
        // Up to "</" + the element's name + white space, "/" or ">".
        if (m_close.empty()) {
            if (c == '<')
                m_close = "<";
        } else if (m_close.size() == 1) {
            m_close = c == '/' ? "</" : (c == '<' ? "<" : "");
        } else if (m_close.size() < m_raw.size() + 2) {
            if (lower(c) == m_raw[m_close.size() - 2])
                m_close += lower(c);
            else
                m_close = c == '<' ? "<" : "";
        } else if (isSpace(c) || c == '/' || c == '>') {
            m_name = m_raw;
            m_end = true;
            m_raw.clear();
            m_close.clear();
            m_state = c == '>' ? State::Data : State::InTag;
        } else {
            m_close = c == '<' ? "<" : "";
        }
        break;
    case State::PlainText:
        break;
    }
}

PageEnd PageEndScanner::finish() const {
    PageEnd end;
    switch (m_state) {
    case State::Data:
    // A '<' alone is text: the '<' of what follows it ends it as at the end of the page.
    case State::TagOpen:
        break;
    case State::RawText:
    case State::PlainText:
        end.inside = PageEnd::Inside::RawText;
        end.element = m_raw;
        return end;
    case State::TagName:
    case State::InTag:
    case State::AfterEquals:
    case State::AttrValueDq:
    case State::AttrValueSq:
    case State::AttrValueUnq:
        end.inside = PageEnd::Inside::Tag;
        return end;
    case State::Comment:
        end.inside = PageEnd::Inside::Comment;
        return end;
    case State::EndTagOpen:
    case State::MarkupOpen:
    case State::BogusComment:
    case State::CData:
        end.inside = PageEnd::Inside::Markup;
        return end;
    }
    if (m_foreign > 0) {
        end.inside = PageEnd::Inside::Foreign;
        end.element = m_foreignRoot;
        return end;
    }
    // The innermost option, unless it is in a template, whose content shows nothing.
    const auto option = std::find(m_open.rbegin(), m_open.rend(), Open::Option);
    if (option == m_open.rend() || std::find(option, m_open.rend(), Open::Template) != m_open.rend())
        return end;
    // An option is kept only inside a list, which stays open below it.
    const auto list =
        std::find_if(option, m_open.rend(), [](Open e) { return e == Open::Select || e == Open::Datalist; });
    end.inside = PageEnd::Inside::Option;
    end.element = list != m_open.rend() && *list == Open::Datalist ? "datalist" : "select";
    return end;
}

std::string PageEndText(const PageEnd& end) {
    switch (end.inside) {
    case PageEnd::Inside::Nothing:
        return {};
    case PageEnd::Inside::RawText:
        return "in einem offenen <" + end.element + ">";
    case PageEnd::Inside::Tag:
        return "mitten in einem Tag";
    case PageEnd::Inside::Comment:
        return "in einem offenen Kommentar";
    case PageEnd::Inside::Markup:
        return "mitten in \342\200\236<!\342\200\234, \342\200\236</\342\200\234 oder \342\200\236<?\342\200\234";
    case PageEnd::Inside::Foreign:
        return std::string("in offenem ") + (end.element == "math" ? "MathML" : "SVG") + "-Inhalt";
    case PageEnd::Inside::Option:
        return "in einem offenen <option> in <" + end.element + ">";
    }
    return {};
}

} // namespace mantelix
