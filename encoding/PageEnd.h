// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix {

// Where a page leaves the browser's parser at its end. The encoded page's own closing
// (the end of the script, then the message for visitors without JavaScript) is read in
// that state: behind an open <script> or <textarea> it is text of that element, inside
// a tag or a comment it is swallowed. In an open <option> of a list it is the option's
// text, which the list shows (the <noscript> hides it only where it stands alone).
struct PageEnd {
    enum class Inside { Nothing, RawText, Tag, Comment, Markup, Foreign, Option };
    Inside inside = Inside::Nothing;
    // The raw-text or foreign element it ends in ("script", "svg"), or the list of the
    // open option ("select", "datalist").
    std::string element;

    bool operator==(const PageEnd&) const = default;
};

// Follows a page's bytes as an HTML tokenizer does, far enough to tell where it ends:
// tags and their quoted values, comments, "<!", "</" and "<?" constructs, the text of
// raw-text elements up to their end tag, and SVG or MathML content with its CDATA
// sections. Of the tree the parser builds it keeps only the lists, their options and the
// tables around them, enough to tell whether an option is open at the end. UTF-16 is
// followed character by character.
class PageEndScanner {
public:
    enum class Units { Bytes, Utf16Le, Utf16Be };
    explicit PageEndScanner(Units units = Units::Bytes) : m_units(units) {}

    void feed(std::string_view piece);
    PageEnd finish() const;

private:
    enum class State {
        Data,
        TagOpen,
        EndTagOpen,
        TagName,
        InTag,
        AttrValueDq,
        AttrValueSq,
        AttrValueUnq,
        AfterEquals,
        MarkupOpen,
        Comment,
        BogusComment,
        RawText,
        CData,
        PlainText
    };

    // The elements of the parser's tree that are kept.
    enum class Open : std::uint8_t {
        Select,
        Datalist,
        Option,
        Optgroup,
        Table,
        Tbody,
        Thead,
        Tfoot,
        Tr,
        Td,
        Th,
        Caption,
        Template
    };

    // The names that change the state: the raw-text elements (Script to Plaintext), the
    // foreign roots, the kept elements and the tags that close a list.
    enum class Tag : std::uint8_t {
        Other,
        Script,
        Style,
        Textarea,
        Title,
        Xmp,
        Iframe,
        Noembed,
        Noframes,
        Noscript,
        Plaintext,
        Svg,
        Math,
        Select,
        Datalist,
        Option,
        Optgroup,
        Table,
        Tbody,
        Thead,
        Tfoot,
        Tr,
        Td,
        Th,
        Caption,
        Template,
        Hr,
        Input
    };
    static Tag tagOf(std::string_view name);
    // The same for a name of `length` letters whose first eight bytes, each with 0x20 set
    // (lower case for a letter, nothing that is one otherwise), are `word`.
    static Tag tagOf(std::uint64_t word, std::size_t length, char ninth);
    static constexpr std::uint16_t bits(std::initializer_list<Open> elements) {
        std::uint16_t b = 0;
        for (const Open e : elements)
            b = static_cast<std::uint16_t>(b | 1u << static_cast<unsigned>(e));
        return b;
    }

    void step(char c);
    void endTag() { endTag(tagOf(m_name), m_name); }
    // `name` in any case.
    void endTag(Tag tag, std::string_view name);
    void treeTag(Tag tag);
    // The innermost open element of `wanted` (a set of bits()), unless one of `stops`
    // stands above it.
    std::size_t findOpen(std::uint16_t wanted, std::uint16_t stops) const;
    void tableStart(Open element);
    std::size_t slowStep(std::string_view piece);
    // At p[i] == '<' in data: the index behind the tag or comment that starts there,
    // taken whole (its effect on the state included); npos where it does not end in
    // [p, p + n) or is one for the byte-by-byte way.
    std::size_t wholeConstruct(const char* p, std::size_t n, std::size_t i);
    // In raw text: the index behind the element's end tag, or where to go on byte by byte.
    std::size_t rawTextEnd(const char* p, std::size_t n, std::size_t i);

    Units m_units;
    bool m_haveByte = false;
    char m_byte = 0;
    State m_state = State::Data;
    std::string m_name;    // the tag's name as read so far, in lower case
    bool m_end = false;    // the tag is an end tag
    bool m_selfClosing = false;
    std::string m_markup;  // what follows "<!" so far, to tell comments and CDATA apart
    std::string m_raw;     // the raw-text element open
    std::string m_close;   // in raw text: what of "</name" has been read
    std::string m_tail;    // the last bytes, for the ends of comments and CDATA
    std::size_t m_commentLength = 0;
    int m_foreign = 0;     // depth of open <svg> and <math>
    std::string m_foreignRoot;
    // The kept elements open, innermost last: no deeper than a parser nests them (a table
    // part can add three at the deepest level). Only ever cut back, never grown by resize().
    struct OpenStack {
        static constexpr std::size_t kDeepest = 512;
        std::array<Open, kDeepest + 3> items{};
        std::size_t count = 0;

        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        Open back() const { return items[count - 1]; }
        Open operator[](std::size_t i) const { return items[i]; }
        void push_back(Open e) { items[count++] = e; }
        void pop_back() { --count; }
        void resize(std::size_t n) { count = n < count ? n : count; }
        auto rbegin() const { return std::make_reverse_iterator(items.begin() + static_cast<std::ptrdiff_t>(count)); }
        auto rend() const { return std::make_reverse_iterator(items.begin()); }
    };
    OpenStack m_open;
};

// The German words for where a page ends, for a line that names the page; empty for
// a page that ends in the open.
std::string PageEndText(const PageEnd& end);

} // namespace mantelix
