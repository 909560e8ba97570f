#include "encoding/PageEncoder.h"

#include "encoding/PageFormat.h"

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
    const std::size_t old = out.size();
    out.resize(old + MaxEscapedSize(piece.size()) + 4);
    const std::size_t n =
        EscapeBytes(reinterpret_cast<const unsigned char*>(piece.data()), piece.size(), out.data() + old, m_table);
    out.resize(old + n);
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
    out.reserve(source.size() + source.size() / 2 + message.size() + 160);
    encoder.begin(out);
    encoder.body(source, out);
    encoder.end(message, out);
    return out;
}

} // namespace mantelix
