#include "encoding/PageEncoder.h"

#include "encoding/PageFormat.h"

#include <algorithm>
#include <memory>

namespace mantelix {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

PageEncoder::PageEncoder(const AlnumTable& alnum) : m_table(alnum) {}

void PageEncoder::begin(std::string& out) const {
    out.append(page::kHeader);
    out.append(page::kLineBreak);
    out.append(page::kCallOpening);
}

void PageEncoder::body(std::string_view piece, std::string& out) const {
    // Escaping into a buffer that stays in the first-level cache and appending from
    // there beats escaping into `out` directly, which would first zero three times
    // the piece's size.
    constexpr std::size_t kStep = 8 * 1024;
    char staged[MaxEscapedSize(kStep) + 4];
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    for (std::size_t at = 0; at < piece.size(); at += kStep)
        out.append(staged, EscapeBytes(in + at, std::min(kStep, piece.size() - at), staged, m_table));
}

void PageEncoder::end(std::string_view message, std::string& out) const {
    out.append(page::kCallClosing);
    out.append(message);
    out.append(page::kClosing);
}

IoResult PageEncoder::encodeFile(File& source, File& target, std::string_view message,
                                 std::uint64_t& written) const {
    written = 0;
    if (IoResult r = source.seek(0); !r)
        return r;
    auto in = std::make_unique<char[]>(kChunk);
    std::string out;
    out.reserve(MaxEscapedSize(kChunk) + 4 + page::kHeader.size() + 64);
    begin(out);
    for (;;) {
        std::size_t got = 0;
        if (IoResult r = source.read(in.get(), kChunk, got); !r)
            return r;
        if (got == 0)
            break;
        body(std::string_view(in.get(), got), out);
        if (IoResult r = target.write(out.data(), out.size()); !r)
            return r;
        written += out.size();
        out.clear();
    }
    end(message, out);
    if (IoResult r = target.write(out.data(), out.size()); !r)
        return r;
    written += out.size();
    return {};
}

std::string EncodePage(std::string_view source, std::string_view message, const AlnumTable& alnum) {
    PageEncoder encoder(alnum);
    std::string out;
    const auto* in = reinterpret_cast<const unsigned char*>(source.data());
    out.reserve(EscapedSize(in, source.size(), EscapeTable(alnum)) + message.size() + 160);
    encoder.begin(out);
    encoder.body(source, out);
    encoder.end(message, out);
    return out;
}

} // namespace mantelix
