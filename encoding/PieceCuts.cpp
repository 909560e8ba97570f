// SPDX-License-Identifier: MIT
#include "encoding/PieceCuts.h"

#include <algorithm>
#include <array>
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

// The text of these runs up to their end tag; with scripting on, <noscript> too.
constexpr std::array<std::string_view, 9> kRawText = {"script", "style",   "textarea", "title",   "xmp",
                                                      "iframe", "noembed", "noframes", "noscript"};
// What the head holds without the body beginning.
constexpr std::array<std::string_view, 13> kHeadOnly = {"html",     "head",     "base",    "basefont", "bgsound",
                                                        "link",     "meta",     "title",   "style",    "script",
                                                        "noscript", "noframes", "template"};
constexpr std::size_t kLongestName = 9; // "plaintext"

template <std::size_t N> bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::size_t PieceCuts::next(std::string_view piece) {
    const char* p = piece.data();
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n) {
        if (m_never) {
            m_since += n - i;
            return std::string_view::npos;
        }
        if (m_state == State::Data) {
            const void* lt = std::memchr(p + i, '<', n - i);
            const std::size_t at = lt == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lt) - p);
            // Text that is not white space ends the head and begins the body.
            if (!m_bodyStarted && m_templates == 0)
                m_bodyStarted = std::any_of(p + i, p + at, [](char c) { return !isSpace(c); });
            m_since += at - i;
            i = at;
            if (i == n)
                break;
            if (m_since >= (m_cuts == 0 ? m_first : m_later) && mayCut() && i + 1 < n &&
                (isLetter(p[i + 1]) || p[i + 1] == '/' || p[i + 1] == '!' || p[i + 1] == '?')) {
                m_since = 0;
                ++m_cuts;
                return i;
            }
        } else if (m_state == State::AttrValueDq || m_state == State::AttrValueSq ||
                   (m_state == State::RawText && m_close == 0)) {
            // Straight to the byte that can end it.
            const char stop = m_state == State::AttrValueDq ? '"' : m_state == State::AttrValueSq ? '\'' : '<';
            const void* at = std::memchr(p + i, stop, n - i);
            const std::size_t to = at == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(at) - p);
            m_since += to - i;
            i = to;
            if (i == n)
                break;
        }
        step(p[i++]);
        ++m_since;
    }
    return std::string_view::npos;
}

void PieceCuts::endTag() {
    const std::string_view name = m_name;
    m_state = State::Data;
    if (m_foreign > 0) {
        // Inside SVG or MathML only their own ends matter; the tags there are no HTML.
        if ((name == "svg" || name == "math") && (m_end || !m_selfClosing))
            m_foreign += m_end ? -1 : 1;
        return;
    }
    if (m_end) {
        if (name == "table")
            m_tables = std::max(0, m_tables - 1);
        else if (name == "select")
            m_select = false;
        else if (name == "template")
            m_templates = std::max(0, m_templates - 1);
        else if ((name == "body" || name == "html") && m_templates == 0)
            m_never = true; // what follows is parsed after the body
        return;
    }
    if (m_templates == 0 && !among(kHeadOnly, name))
        m_bodyStarted = true;
    if (among(kRawText, name)) {
        m_raw = name;
        m_close = 0;
        m_state = State::RawText;
    } else if (name == "plaintext" || name == "frameset") {
        m_never = true;
    } else if (name == "body") {
        m_bodyStarted = true;
    } else if (name == "table") {
        ++m_tables;
    } else if (name == "select") {
        m_select = true;
    } else if (name == "template") {
        ++m_templates;
    } else if ((name == "svg" || name == "math") && !m_selfClosing) {
        ++m_foreign;
    }
}

void PieceCuts::step(char c) {
    const auto addName = [this](char ch) {
        if (m_name.size() <= kLongestName)
            m_name += lower(ch);
    };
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
            if (!isSpace(c) && m_templates == 0)
                m_bodyStarted = true; // "<" and this are text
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
            addName(c);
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
            m_commentLength = 0;
            std::fill(std::begin(m_tail), std::end(m_tail), '\0');
            m_state = State::Comment;
        } else if (m_foreign > 0 && m_markup == "[CDATA[") {
            std::fill(std::begin(m_tail), std::end(m_tail), '\0');
            m_state = State::CData;
        } else if (!std::string_view("--").starts_with(m_markup) &&
                   !(m_foreign > 0 && std::string_view("[CDATA[").starts_with(m_markup))) {
            m_state = c == '>' ? State::Data : State::BogusComment;
        }
        break;
    case State::Comment:
        // "<!-->" and "<!--->" end at once; otherwise "-->" or "--!>".
        if (c == '>' && (m_commentLength == 0 || (m_commentLength == 1 && m_tail[2] == '-') ||
                         (m_commentLength >= 2 && m_tail[1] == '-' && m_tail[2] == '-') ||
                         (m_commentLength >= 3 && m_tail[0] == '-' && m_tail[1] == '-' && m_tail[2] == '!'))) {
            m_state = State::Data;
            break;
        }
        ++m_commentLength;
        m_tail[0] = m_tail[1], m_tail[1] = m_tail[2], m_tail[2] = c;
        break;
    case State::BogusComment:
        if (c == '>')
            m_state = State::Data;
        break;
    case State::CData:
        if (c == '>' && m_tail[1] == ']' && m_tail[2] == ']')
            m_state = State::Data;
        m_tail[0] = m_tail[1], m_tail[1] = m_tail[2], m_tail[2] = c;
        break;
    case State::RawText:
        // Up to "</" + the element's name + white space, "/" or ">".
        if (m_close == 0) {
            if (c == '<')
                m_close = 1;
        } else if (m_close == 1) {
            m_close = c == '/' ? 2 : (c == '<' ? 1 : 0);
        } else if (m_close < m_raw.size() + 2) {
            if (lower(c) == m_raw[m_close - 2])
                ++m_close;
            else
                m_close = c == '<' ? 1 : 0;
        } else if (isSpace(c) || c == '/' || c == '>') {
            m_name = m_raw;
            m_end = true;
            m_close = 0;
            if (c == '>')
                endTag();
            else
                m_state = State::InTag;
        } else {
            m_close = c == '<' ? 1 : 0;
        }
        break;
    }
}

} // namespace mantelix
