#include "encoding/PageDecoder.h"

#include "encoding/PageFormat.h"

#include <memory>

namespace mantelix {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Header, line break and call opening as one piece, for matching.
const std::string& openingPiece() {
    static const std::string piece =
        std::string(page::kHeader) + std::string(page::kLineBreak) + std::string(page::kCallOpening);
    return piece;
}

// The call closing after its double quote, which ends the body.
constexpr std::string_view kClosingAfterQuote = page::kCallClosing.substr(1);

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string describeByte(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    s += kHex[c >> 4];
    s += kHex[c & 15];
    return s;
}

} // namespace

PageDecoder::PageDecoder(bool keepMessage) : m_keepMessage(keepMessage) {}

bool PageDecoder::fail(std::string reason) {
    m_state = State::Failed;
    m_error = std::move(reason);
    return false;
}

bool PageDecoder::feed(std::string_view piece, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n) {
        switch (m_state) {
        case State::Failed:
            return false;
        case State::Opening: {
            const std::string& want = openingPiece();
            while (i < n && m_matched < want.size()) {
                if (p[i] != static_cast<unsigned char>(want[m_matched]))
                    return fail("the page does not begin with the script frame (offset " + std::to_string(m_offset) +
                                ")");
                ++i, ++m_matched, ++m_offset;
            }
            if (m_matched == want.size())
                m_state = State::Body;
            break;
        }
        case State::Body: {
            // The common case: a run of bytes that stand for themselves.
            std::size_t start = i;
            while (i < n && p[i] != '%' && p[i] != '"' && p[i] != '\\' && p[i] != '\r' && p[i] != '\n')
                ++i;
            out.append(piece.substr(start, i - start));
            m_offset += i - start;
            if (i == n)
                break;
            const unsigned char c = p[i];
            if (c == '%') {
                m_state = State::Percent;
            } else if (c == '"') {
                m_state = State::Closing;
                m_matched = 0;
            } else {
                // These cannot stand in the script's string as themselves.
                return fail("byte " + describeByte(c) + " unescaped in the body (offset " + std::to_string(m_offset) +
                            ")");
            }
            ++i, ++m_offset;
            break;
        }
        case State::Percent:
        case State::Hex1: {
            const int v = hexValue(p[i]);
            if (v < 0)
                return fail("\"%\" not followed by two hexadecimal digits (offset " + std::to_string(m_offset) + ")");
            if (m_state == State::Percent) {
                m_pending = static_cast<unsigned>(v);
                m_state = State::Hex1;
            } else {
                out.push_back(static_cast<char>((m_pending << 4) | static_cast<unsigned>(v)));
                m_state = State::Body;
            }
            ++i, ++m_offset;
            break;
        }
        case State::Closing:
            while (i < n && m_matched < kClosingAfterQuote.size()) {
                if (p[i] != static_cast<unsigned char>(kClosingAfterQuote[m_matched]))
                    return fail("the script does not end where the body ends (offset " + std::to_string(m_offset) +
                                ")");
                ++i, ++m_matched, ++m_offset;
            }
            if (m_matched == kClosingAfterQuote.size())
                m_state = State::Message;
            break;
        case State::Message:
            m_message.append(piece.substr(i));
            m_offset += n - i;
            i = n;
            // Without the message only the closing piece at the very end matters.
            if (!m_keepMessage && m_message.size() > 2 * page::kClosing.size())
                m_message.erase(0, m_message.size() - page::kClosing.size());
            break;
        }
    }
    return m_state != State::Failed;
}

bool PageDecoder::finish() {
    switch (m_state) {
    case State::Failed:
        return false;
    case State::Opening:
        return fail("the page ends inside the script frame");
    case State::Body:
    case State::Percent:
    case State::Hex1:
        return fail("the page ends inside the body");
    case State::Closing:
        return fail("the page ends inside the script's closing");
    case State::Message:
        break;
    }
    if (m_message.size() < page::kClosing.size() ||
        std::string_view(m_message).substr(m_message.size() - page::kClosing.size()) != page::kClosing)
        return fail("the page does not end with \"" + std::string(page::kClosing) + "\"");
    m_message.resize(m_message.size() - page::kClosing.size());
    if (!m_keepMessage)
        m_message.clear();
    return true;
}

IoResult PageDecoder::decodeFile(File& page, File& target, bool& isPage, std::uint64_t& written) {
    isPage = false;
    written = 0;
    if (IoResult r = page.seek(0); !r)
        return r;
    auto in = std::make_unique<char[]>(kChunk);
    std::string out;
    out.reserve(kChunk);
    for (;;) {
        std::size_t got = 0;
        if (IoResult r = page.read(in.get(), kChunk, got); !r)
            return r;
        if (got == 0)
            break;
        out.clear();
        if (!feed(std::string_view(in.get(), got), out))
            return {};
        if (IoResult r = target.write(out.data(), out.size()); !r)
            return r;
        written += out.size();
    }
    isPage = finish();
    return {};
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
