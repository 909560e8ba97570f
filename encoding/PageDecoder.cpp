// SPDX-License-Identifier: MIT
#include "encoding/PageDecoder.h"

#include "encoding/PageFormat.h"
#include "encoding/PagePrefix.h"
#include "encoding/Unescape.h"

#include <algorithm>
#include <array>
#include <memory>

namespace mantelix {

namespace {


// Header, line break and call opening as one piece, for matching.
const std::string& openingPiece() {
    static const std::string piece =
        std::string(page::kHeader) + std::string(page::kLineBreak) + std::string(page::kCallOpening);
    return piece;
}

// The call closing after its double quote, which ends the body.
constexpr std::string_view kClosingAfterQuote = page::kCallClosing.substr(1);
// Or, in a page in pieces, the break to the next body; the two part after "</SCRIPT><".
constexpr std::string_view kBreakAfterQuote = page::kPieceBreak.substr(1);
constexpr std::size_t kClosingOrBreak = [] {
    std::size_t i = 0;
    while (kClosingAfterQuote[i] == kBreakAfterQuote[i])
        ++i;
    return i;
}();
constexpr std::size_t kBreakLineBreak = kBreakAfterQuote.find(page::kLineBreak);

using page::kCharsetClosing;
using page::kCharsetOpening;
// Longer than any label a browser knows.
constexpr std::size_t kMaxLabel = 64;

// What may follow the page's end: an editor's final line break, for one.
bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::size_t withoutTrailingSpace(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && isTrailingSpace(s[end - 1]))
        --end;
    return end;
}

constexpr auto kHexValue = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            t[c] = static_cast<signed char>(c - '0');
        else if (c >= 'A' && c <= 'F')
            t[c] = static_cast<signed char>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            t[c] = static_cast<signed char>(c - 'a' + 10);
        else
            t[c] = -1;
    }
    return t;
}();

int hexValue(unsigned char c) {
    return kHexValue[c];
}

std::string describeByte(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    s += kHex[c >> 4];
    s += kHex[c & 15];
    return s;
}

void appendUtf8(char32_t cp, char*& o) {
    if (cp < 0x80) {
        *o++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *o++ = static_cast<char>(0xC0 | (cp >> 6));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (cp >> 12));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (cp >> 18));
        *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes that end a run of bytes standing for themselves in the body.
constexpr auto kSpecial = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'%', '"', '\\', '\r', '\n'})
        t[c] = true;
    return t;
}();

bool isHighSurrogate(unsigned u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(unsigned u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

PageDecoder::PageDecoder(bool keepMessage) : m_keepMessage(keepMessage) {}

void PageDecoder::reset() {
    std::string start = std::move(m_start), message = std::move(m_message);
    std::unique_ptr<char[]> text = std::move(m_text);
    const std::size_t textRoom = m_textRoom;
    *this = PageDecoder(m_keepMessage);
    start.clear();
    message.clear();
    m_start = std::move(start);
    m_message = std::move(message);
    m_text = std::move(text);
    m_textRoom = textRoom;
}

bool PageDecoder::fail(std::string reason) {
    m_state = State::Failed;
    m_error = std::move(reason);
    return false;
}

void PageDecoder::keepStart(std::string_view bytes, bool source) {
    if (m_startFromSource != source)
        return;
    if (m_start.size() < kPrefixWindow)
        m_start.append(bytes.substr(0, kPrefixWindow - m_start.size()));
}

void PageDecoder::emit(std::string_view bytes, char*& o) {
    o = std::copy(bytes.begin(), bytes.end(), o);
    if (!m_prefixChecked)
        keepStart(bytes);
}

// The encoder writes "%u" only for characters above ASCII, a pair for those above
// U+FFFF, and never together with single bytes above 0x7F.
void PageDecoder::emitUtf8(char32_t cp, char*& o) {
    char* at = o;
    appendUtf8(cp, o);
    if (!m_prefixChecked)
        keepStart(std::string_view(at, static_cast<std::size_t>(o - at)));
}

bool PageDecoder::emitUnit(unsigned unit, char*& o) {
    const auto where = [this] { return " (Stelle " + std::to_string(m_offset) + ")"; };
    if (m_sawHighByte)
        return fail("\342\200\236%u\342\200\234-Escape in einem Rumpf aus einzelnen Bytes" + where());
    m_sawUnit = true;
    if (m_highSurrogate != 0) {
        if (!isLowSurrogate(unit))
            return fail("erste H\303\244lfte eines Surrogatpaars ohne die zweite" + where());
        const char32_t cp = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
        m_highSurrogate = 0;
        emitUtf8(cp, o);
        return true;
    }
    if (isHighSurrogate(unit)) {
        m_highSurrogate = unit;
        return true;
    }
    if (isLowSurrogate(unit))
        return fail("zweite H\303\244lfte eines Surrogatpaars ohne die erste" + where());
    if (unit < 0x80)
        return fail("\342\200\236%u\342\200\234-Escape f\303\274r ein ASCII-Zeichen" + where());
    emitUtf8(unit, o);
    return true;
}

// What stands in front of the frame must be what the encoder writes for this source
// today, the same without the declared encoding, or nothing at all.
bool PageDecoder::checkPrefix() {
    m_prefixChecked = true;
    if (m_htmlComment && !NeedsHtmlComment(m_doctype))
        return fail("vor dem Rahmen steht ein Kommentar ohne die XHTML-Deklaration, vor die er geh\303\266rt");
    // With nothing in front the body holds the whole source, whatever it begins with.
    if (!m_bom && m_doctype.empty() && !m_sawCharset)
        return true;
    if (m_sawCharset && m_charset.empty())
        return fail("die Seite beginnt nicht mit dem Skriptrahmen");
    if (m_textForm)
        return checkTextPrefix();
    // What this version puts in front, or what the versions before it did.
    std::string error;
    // Versions before this one took a declaration in the text of a <script> and its
    // like too, as the standard's prescan does.
    const std::string earlier = DeclaredCharset(m_start);
    for (const PrefixRules rules : {PrefixRules::Today, PrefixRules::BeforeComment, PrefixRules::Before}) {
        // A front with the comment is this version's.
        if (rules != PrefixRules::Today && m_htmlComment)
            continue;
        const PagePrefix declared = FindPagePrefix(m_start, false, rules);
        if (declared.bom != m_bom) {
            error = "die Quelle beginnt mit einer Bytereihenfolge-Markierung, aber vor dem Rahmen steht keine";
        } else if (declared.doctype != m_doctype) {
            error = m_doctype.empty()
                        ? "die Quelle beginnt mit einer Dokumenttyp-Deklaration, die nicht vor dem Rahmen steht"
                        : "die Deklaration vor dem Rahmen ist nicht die, mit der die Quelle beginnt";
        } else if (m_sawCharset && m_charset != declared.charset && m_charset != earlier &&
                   m_charset != FindPagePrefix(m_start, true, rules).charset) {
            error = "die vor dem Rahmen deklarierte Kodierung ist nicht die, die die Quelle deklariert";
        } else {
            // Only a source that is UTF-8 text and declares nothing gets "utf-8".
            m_charsetNeedsUtf8 = m_sawCharset && m_charset != declared.charset && m_charset != earlier;
            error.clear();
            break;
        }
    }
    m_start.clear();
    m_start.shrink_to_fit();
    return error.empty() || fail(error);
}

// The text form's front is worked out from the text, as the encoder does.
bool PageDecoder::checkTextPrefix() {
    const PagePrefix declared = FindPagePrefix(m_start, false);
    // A page that declares nothing is text in the encoding browsers assume for it.
    const bool charsetOk = declared.charset == m_charset || DeclaredCharset(m_start) == m_charset ||
                           (declared.charset.empty() && m_charset == kUndeclaredCharset);
    m_start.clear();
    m_start.shrink_to_fit();
    if (declared.doctype != m_doctype)
        return fail(m_doctype.empty()
                        ? "die Quelle beginnt mit einer Dokumenttyp-Deklaration, die nicht vor dem Rahmen steht"
                        : "die Deklaration vor dem Rahmen ist nicht die, mit der die Quelle beginnt");
    const bool utf16 = m_codec->kind() == TextCodec::Kind::Utf16Le || m_codec->kind() == TextCodec::Kind::Utf16Be;
    if (!utf16 && !charsetOk)
        return fail("die vor dem Rahmen deklarierte Kodierung ist nicht die, die die Quelle deklariert");
    return true;
}

std::size_t PageDecoder::vectorBody(const unsigned char* p, std::size_t n, std::size_t i, char*& o) {
    constexpr std::size_t kLookAhead = 5; // the kernel reads this far past its last block
    while (n - i > kLookAhead) {
        UnescapeOptions options;
        options.highBytes = !m_sawUnit;
        options.units = !m_sawHighByte;
        options.unitsSeen = m_sawUnit;
        if (!m_prefixChecked)
            options.stopAfter = kPrefixWindow - std::min(kPrefixWindow, m_start.size());
        // It writes no more than it reads, and never past that in whole vectors.
        const Unescaped r = UnescapeBody(p + i, n - i, o, options);
        if (!m_prefixChecked)
            keepStart(std::string_view(o, r.written));
        o += r.written;
        m_sawHighByte = m_sawHighByte || r.sawHigh;
        m_sawUnit = m_sawUnit || r.sawUnit;
        i += r.consumed;
        m_offset += r.consumed;
        if (r.stopped || r.consumed == 0)
            break;
    }
    return i;
}

bool PageDecoder::feed(std::string_view piece, std::string& out) {
    const std::size_t before = out.size();
    out.resize(before + FeedRoom(piece.size()));
    char* o = out.data() + before;
    const bool ok = feedTo(piece, o);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return ok;
}

bool PageDecoder::startText() {
    m_codec = TextCodec::ForTextForm(m_charset);
    if (m_codec == nullptr || m_bom)
        return fail("die Seite deklariert ihren Text vor dem Rahmen in einer Kodierung, in der er nicht stehen kann");
    if (m_codec->kind() == TextCodec::Kind::Utf16Le)
        m_textBom = "\xFF\xFE";
    else if (m_codec->kind() == TextCodec::Kind::Utf16Be)
        m_textBom = "\xFE\xFF";
    else
        m_startFromSource = true;
    return true;
}

bool PageDecoder::feedTo(std::string_view piece, char*& o) {
    char* const before = o;
    if (!step(piece, o))
        return false;
    if (m_codec != nullptr) {
        // The text, decoded as UTF-8, back into the page's encoding.
        const auto size = static_cast<std::size_t>(o - before);
        const std::size_t room = m_textBom.size() + TextCodec::BytesRoom(size) + kTextEndRoom;
        if (m_textRoom < room) {
            m_textRoom = std::max(room, 2 * m_textRoom);
            m_text = std::make_unique_for_overwrite<char[]>(m_textRoom);
        }
        char* const text = std::copy(m_textBom.begin(), m_textBom.end(), m_text.get());
        m_textBom = {};
        char* end = m_codec->encodeTo(std::string_view(before, size), text);
        if (end == nullptr)
            return fail("ein Zeichen des Textes hat keine Bytes in " + m_charset);
        // Where the body has ended, so has the text: what the encoding writes at its end
        // (ISO-2022-JP's escape back to ASCII) is the source's last bytes.
        if (!m_textEnded && (m_state == State::Closing || m_state == State::Message)) {
            m_textEnded = true;
            m_textBytes.clear();
            // What fails here is said in finish(), after what else it checks first.
            m_textEndOk = m_codec->finishEncode(m_textBytes) && m_textBytes.size() <= kTextEndRoom;
            if (m_textEndOk)
                end = std::copy(m_textBytes.begin(), m_textBytes.end(), end);
        }
        const std::string_view bytes(m_text.get(), static_cast<std::size_t>(end - m_text.get()));
        o = std::copy(bytes.begin(), bytes.end(), before);
        m_decoded += bytes.size();
        if (!m_prefixChecked && m_startFromSource) {
            keepStart(bytes, true);
            if (m_start.size() >= kPrefixWindow && !checkPrefix())
                return false;
        }
        return true;
    }
    std::string_view decoded(before, static_cast<std::size_t>(o - before));
    // Nothing is decoded before the front is read, so all of this is the source. With
    // a "%u" escape the source is UTF-8 text as the encoder writes it; no need to look.
    // Nor while the body has given no byte above 0x7F: apart from a byte order mark,
    // which is left out anyway, all of it is ASCII so far.
    if (m_sawCharset && !m_sawUnit && m_sawHighByte && !m_bodyText.failed()) {
        if (m_bom && m_decoded < kUtf8Bom.size())
            decoded.remove_prefix(
                static_cast<std::size_t>(std::min<std::uint64_t>(decoded.size(), kUtf8Bom.size() - m_decoded)));
        m_bodyText.feed(decoded);
    }
    m_decoded += static_cast<std::size_t>(o - before);
    return true;
}

// One step through what stands in front of the body, kept apart from the body's loop.
bool PageDecoder::front(std::string_view piece, std::size_t& i, char*& o) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    switch (m_state) {
    case State::Bom:
        if (m_matched == 0 && p[i] != static_cast<unsigned char>(kUtf8Bom[0])) {
            m_state = State::Lead;
            break;
        }
        if (p[i] != static_cast<unsigned char>(kUtf8Bom[m_matched]))
            return fail("die Seite beginnt nicht mit dem Skriptrahmen (Stelle " + std::to_string(m_offset) + ")");
        ++i, ++m_matched, ++m_offset;
        if (m_matched == kUtf8Bom.size()) {
            m_bom = true;
            m_matched = 0;
            m_state = State::Lead;
        }
        break;
    case State::Lead:
        // The frame and what may stand in front of it all begin with "<".
        if (p[i] != '<')
            return fail("die Seite beginnt nicht mit dem Skriptrahmen (Stelle " + std::to_string(m_offset) + ")");
        ++i, ++m_offset;
        m_state = State::LeadAfterLt;
        break;
    case State::LeadAfterLt:
        // In front of the frame: a document type declaration, then a declared
        // encoding, each at most once and in this order.
        if (p[i] == '!' && m_doctype.empty() && !m_sawCharset) {
            m_doctype = "<!";
            ++i, ++m_offset;
            m_state = State::Declaration;
        } else if (p[i] == static_cast<unsigned char>(kCharsetOpening[1]) && !m_sawCharset) {
            m_sawCharset = true;
            m_matched = 1;
            m_state = State::Charset;
        } else {
            m_matched = 1;
            m_state = State::Opening;
        }
        break;
    case State::Declaration: {
        const std::size_t start = i;
        while (i < n && p[i] != '>')
            ++i;
        const bool ended = i < n;
        if (ended)
            ++i;
        m_doctype.append(piece.substr(start, i - start));
        m_offset += i - start;
        if (m_doctype.size() > kPrefixWindow)
            return fail("die Seite beginnt nicht mit dem Skriptrahmen");
        if (ended) {
            // The comment that may stand in front of the declaration, which then follows.
            if (m_doctype == kHtmlComment && !m_htmlComment) {
                m_htmlComment = true;
                m_doctype.clear();
            }
            m_state = State::Lead;
        }
        break;
    }
    case State::Charset:
        // Either form of the declaration; they part after "<meta ".
        for (;;) {
            const std::string_view want = m_textForm ? page::kTextCharsetOpening : kCharsetOpening;
            if (i == n || m_matched == want.size())
                break;
            if (p[i] != static_cast<unsigned char>(want[m_matched])) {
                if (!m_textForm && m_matched < page::kTextCharsetOpening.size() &&
                    page::kTextCharsetOpening.substr(0, m_matched) == kCharsetOpening.substr(0, m_matched) &&
                    p[i] == static_cast<unsigned char>(page::kTextCharsetOpening[m_matched])) {
                    m_textForm = true;
                    continue;
                }
                return fail("die Seite beginnt nicht mit dem Skriptrahmen (Stelle " + std::to_string(m_offset) + ")");
            }
            ++i, ++m_matched, ++m_offset;
        }
        if (m_matched == (m_textForm ? page::kTextCharsetOpening : kCharsetOpening).size())
            m_state = State::CharsetLabel;
        break;
    case State::CharsetLabel:
        if (p[i] == '"') {
            m_state = State::CharsetEnd;
        } else if (m_charset.size() < kMaxLabel) {
            m_charset.push_back(static_cast<char>(p[i]));
        } else {
            return fail("die Seite beginnt nicht mit dem Skriptrahmen (Stelle " + std::to_string(m_offset) + ")");
        }
        ++i, ++m_offset;
        break;
    case State::CharsetEnd:
        if (p[i] != static_cast<unsigned char>(kCharsetClosing[1]))
            return fail("die Seite beginnt nicht mit dem Skriptrahmen (Stelle " + std::to_string(m_offset) + ")");
        ++i, ++m_offset;
        m_state = State::Lead;
        break;
    case State::Opening: {
        const std::string& want = openingPiece();
        while (i < n && m_matched < want.size()) {
            // LF for the CR LF after the header, as version control may leave it.
            if (m_matched == page::kHeader.size() && p[i] == '\n')
                ++m_matched;
            if (p[i] != static_cast<unsigned char>(want[m_matched]))
                return fail("die Seite beginnt nicht mit dem Skriptrahmen (Stelle " + std::to_string(m_offset) + ")");
            ++i, ++m_matched, ++m_offset;
        }
        if (m_matched == want.size()) {
            m_state = State::Body;
            // The mark was kept out of the body; the source begins with it.
            if (m_bom)
                emit(kUtf8Bom, o);
            if (m_textForm && !startText())
                return false;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool PageDecoder::step(std::string_view piece, char*& o) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n) {
        switch (m_state) {
        case State::Failed:
            return false;
        case State::Bom:
        case State::Lead:
        case State::LeadAfterLt:
        case State::Declaration:
        case State::Charset:
        case State::CharsetLabel:
        case State::CharsetEnd:
        case State::Opening:
            if (!front(piece, i, o))
                return false;
            break;
        case State::Body: {
            if (m_highSurrogate != 0 && p[i] != '%')
                return fail("erste H\303\244lfte eines Surrogatpaars ohne die zweite (Stelle " + std::to_string(m_offset) +
                            ")");
            // The common case: whole blocks in vector form, then what they leave one
            // byte at a time: runs of bytes that stand for themselves between "%XX"
            // escapes, without a round through the states, and only so far before the
            // blocks are tried again.
            if (m_highSurrogate == 0) {
                i = vectorBody(p, n, i, o);
                if (i == n || (!m_prefixChecked && m_start.size() >= kPrefixWindow))
                    break;
            }
            const std::size_t retry = i + 64;
            std::size_t start = i;
            for (;;) {
                unsigned seen = 0;
                while (i < n && !kSpecial[p[i]])
                    seen |= p[i++];
                const std::string_view run = piece.substr(start, i - start);
                if (!m_sawHighByte && (seen & 0x80) != 0) {
                    if (m_sawUnit)
                        return fail("Byte \303\274ber 0x7F unmaskiert in einem Rumpf aus \342\200\236%u\342\200\234-Escapes");
                    m_sawHighByte = true;
                }
                emit(run, o);
                m_offset += i - start;
                if (i + 2 >= n || p[i] != '%' || m_highSurrogate != 0)
                    break;
                const int high = hexValue(p[i + 1]);
                const int low = hexValue(p[i + 2]);
                if (high < 0 || low < 0)
                    break;
                const auto value = static_cast<unsigned>((high << 4) | low);
                const unsigned highByte = value >> 7;
                if ((highByte & static_cast<unsigned>(m_sawUnit)) != 0)
                    break; // refused below, with the offset
                m_sawHighByte = (static_cast<unsigned>(m_sawHighByte) | highByte) != 0;
                const char byte = static_cast<char>(value);
                *o++ = byte;
                if (!m_prefixChecked)
                    keepStart(std::string_view(&byte, 1));
                i += 3;
                m_offset += 3;
                start = i;
                if ((!m_prefixChecked && m_start.size() >= kPrefixWindow) || i >= retry)
                    break;
            }
            if (i == n || !kSpecial[p[i]])
                break; // the piece is used up, or the prefix is due for its check first
            const unsigned char c = p[i];
            if (c == '%') {
                m_state = State::Percent;
            } else if (c == '"') {
                m_state = State::Closing;
                m_matched = 0;
            } else {
                // These cannot stand in the script's string as themselves.
                return fail("Byte " + describeByte(c) + " unmaskiert im Rumpf (Stelle " + std::to_string(m_offset) +
                            ")");
            }
            ++i, ++m_offset;
            break;
        }
        case State::Percent:
            if (p[i] == 'u') {
                m_pending = 0;
                m_digits = 0;
                m_state = State::Unit;
                ++i, ++m_offset;
                break;
            }
            if (m_highSurrogate != 0)
                return fail("erste H\303\244lfte eines Surrogatpaars ohne die zweite (Stelle " + std::to_string(m_offset) +
                            ")");
            [[fallthrough]];
        case State::Hex1: {
            const int v = hexValue(p[i]);
            if (v < 0)
                return fail("auf \342\200\236%\342\200\234 folgen nicht zwei Hexadezimalziffern (Stelle " + std::to_string(m_offset) + ")");
            if (m_state == State::Percent) {
                m_pending = static_cast<unsigned>(v);
                m_state = State::Hex1;
            } else {
                const unsigned value = (m_pending << 4) | static_cast<unsigned>(v);
                if (value >= 0x80) {
                    if (m_sawUnit)
                        return fail("maskiertes Byte \303\274ber 0x7F in einem Rumpf aus \342\200\236%u\342\200\234-Escapes (Stelle " +
                                    std::to_string(m_offset) + ")");
                    m_sawHighByte = true;
                }
                const char byte = static_cast<char>(value);
                *o++ = byte;
                if (!m_prefixChecked)
                    keepStart(std::string_view(&byte, 1));
                m_state = State::Body;
            }
            ++i, ++m_offset;
            break;
        }
        case State::Unit: {
            const int v = hexValue(p[i]);
            if (v < 0)
                return fail("auf \342\200\236%u\342\200\234 folgen nicht vier Hexadezimalziffern (Stelle " + std::to_string(m_offset) + ")");
            m_pending = (m_pending << 4) | static_cast<unsigned>(v);
            ++i, ++m_offset;
            if (++m_digits == 4) {
                m_state = State::Body;
                if (!emitUnit(m_pending, o))
                    return false;
            }
            break;
        }
        case State::Closing: {
            std::string_view want = m_inBreak ? kBreakAfterQuote : kClosingAfterQuote;
            while (i < n && m_matched < want.size()) {
                if (!m_inBreak && m_matched == kClosingOrBreak &&
                    p[i] == static_cast<unsigned char>(kBreakAfterQuote[m_matched])) {
                    m_inBreak = true;
                    want = kBreakAfterQuote;
                }
                // LF for the CR LF in the next element's header, as after the first's.
                if (m_inBreak && m_matched == kBreakLineBreak && p[i] == '\n')
                    ++m_matched;
                if (p[i] != static_cast<unsigned char>(want[m_matched]))
                    return fail("das Skript endet nicht, wo der Rumpf endet (Stelle " + std::to_string(m_offset) +
                                ")");
                ++i, ++m_matched, ++m_offset;
            }
            if (m_matched == want.size()) {
                // The next piece's body goes on where the last one's ended.
                m_state = m_inBreak ? State::Body : State::Message;
                m_pieces += m_inBreak ? 1 : 0;
                m_inBreak = false;
                m_matched = 0;
            }
            break;
        }
        case State::Message:
            m_message.append(piece.substr(i));
            m_offset += n - i;
            i = n;
            // Without the message only the closing piece at the very end matters, and
            // whether white space follows it; a run of it is kept as one byte.
            if (!m_keepMessage && m_message.size() > 4 * page::kClosing.size()) {
                const std::size_t end = withoutTrailingSpace(m_message);
                const std::size_t from = end > page::kClosing.size() ? end - page::kClosing.size() : 0;
                const bool spaceAfter = end < m_message.size();
                m_message.erase(end);
                m_message.erase(0, from);
                if (spaceAfter)
                    m_message.push_back(' ');
            }
            break;
        }
        if (!m_prefixChecked && m_start.size() >= kPrefixWindow && !checkPrefix())
            return false;
    }
    return m_state != State::Failed;
}

bool PageDecoder::finish() {
    switch (m_state) {
    case State::Failed:
        return false;
    case State::Bom:
    case State::Lead:
    case State::LeadAfterLt:
    case State::Declaration:
    case State::Charset:
    case State::CharsetLabel:
    case State::CharsetEnd:
    case State::Opening:
        return fail("die Seite endet im Skriptrahmen");
    case State::Body:
    case State::Percent:
    case State::Hex1:
    case State::Unit:
        return fail("die Seite endet im Rumpf");
    case State::Closing:
        return fail("die Seite endet im Schluss des Skripts");
    case State::Message:
        break;
    }
    if (!m_prefixChecked && !checkPrefix())
        return false;
    if (m_charsetNeedsUtf8 && !m_sawUnit)
        return fail("vor dem Rahmen ist \342\200\236utf-8\342\200\234 deklariert, die Quelle ist aber kein UTF-8-Text");
    if (m_textForm && m_sawHighByte)
        return fail("Byte \303\274ber 0x7F im Rumpf einer Seite in Textform");
    if (m_codec != nullptr && !(m_textEnded ? m_textEndOk : m_codec->finishEncode(m_textBytes)))
        return fail("der Text der Seite endet in einem Zeichen");
    // The encoder writes UTF-8 text as "%u" escapes; behind a UTF-8 label, never byte by
    // byte. (Behind another label it is the page's own bytes, which its text form did
    // not give back.)
    if (m_sawCharset && !m_textForm && IsUtf8Label(m_charset) && !m_sawUnit && m_bodyText.finish() &&
        m_bodyText.sawNonAscii())
        return fail("UTF-8-Text Byte f\303\274r Byte maskiert hinter einer vor dem Rahmen deklarierten Kodierung");
    m_message.resize(withoutTrailingSpace(m_message));
    if (m_message.size() < page::kClosing.size() ||
        std::string_view(m_message).substr(m_message.size() - page::kClosing.size()) != page::kClosing)
        return fail("die Seite endet nicht mit \342\200\236" + std::string(page::kClosing) + "\342\200\234");
    m_message.resize(m_message.size() - page::kClosing.size());
    if (!m_keepMessage)
        m_message.clear();
    return true;
}


bool DecodePage(std::string_view page, DecodedPage& result, std::string& error) {
    PageDecoder decoder;
    std::string source;
    if (!decoder.feed(page, source) || !decoder.finish()) {
        error = decoder.error();
        return false;
    }
    result.source = std::move(source);
    result.message = decoder.message();
    return true;
}

} // namespace mantelix
