// SPDX-License-Identifier: MIT
#include "fuzz/PageCodecCheck.h"

#include "charset/CharsetDeclaration.h"
#include "encoding/Escape.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PageFormScanner.h"
#include "encoding/PageFormat.h"
#include "platform/CharClass.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

namespace mantelix {

namespace {

// What every page holds besides its prefix, body and message.
constexpr std::size_t kFrameSize = page::kHeader.size() + page::kLineBreak.size() + page::kCallOpening.size() +
                                   page::kCallClosing.size() + page::kClosing.size();

// A copy of some bytes in an allocation of exactly their size, so that the
// sanitizer sees any read past the end of a piece rather than into the next one.
class ExactCopy {
public:
    explicit ExactCopy(std::string_view bytes) : m_bytes(new char[bytes.size()]), m_size(bytes.size()) {
        if (m_size > 0)
            std::memcpy(m_bytes.get(), bytes.data(), m_size);
    }
    std::string_view view() const { return {m_bytes.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size;
};

// `text` cut at two places that depend on the input, so every way of splitting is
// reachable: pieces may be empty, and a character may be cut twice.
std::array<ExactCopy, 3> threePieces(std::string_view text, std::size_t seed) {
    const std::size_t n = text.size();
    const std::size_t a = seed % (n + 1);
    const std::size_t b = a + (seed / (n + 1)) % (n - a + 1);
    return {ExactCopy(text.substr(0, a)), ExactCopy(text.substr(a, b - a)), ExactCopy(text.substr(b))};
}

std::size_t seedOf(std::string_view input) {
    std::size_t seed = input.size();
    for (std::size_t i = 0; i < input.size() && i < 8; ++i)
        seed = seed * 131 + static_cast<unsigned char>(input[input.size() - 1 - i]);
    return seed;
}

// Decodes `page` in the three pieces; false when the decoder refuses it.
bool decodeInPieces(PageDecoder& decoder, std::string_view page, std::size_t seed, std::string& source) {
    for (const ExactCopy& piece : threePieces(page, seed))
        if (!decoder.feed(piece.view(), source))
            return false;
    return decoder.finish();
}

std::string checkAsPage(std::string_view input, std::size_t seed) {
    DecodedPage whole;
    std::string error;
    const bool accepted = DecodePage(input, whole, error);
    if (!accepted && error.empty())
        return "DecodePage refused the page without a reason";
    for (const bool keepMessage : {true, false}) {
        PageDecoder decoder(keepMessage);
        std::string source;
        const bool ok = decodeInPieces(decoder, input, seed, source);
        if (ok != accepted)
            return accepted ? "the page decoded whole but was refused in pieces: " + decoder.error()
                            : "the page was refused whole (" + error + ") but decoded in pieces";
        if (!ok)
            continue;
        if (source != whole.source)
            return "decoding in pieces gave another source";
        if (decoder.message() != (keepMessage ? whole.message : std::string()))
            return "decoding in pieces gave another message";
    }
    return {};
}

std::string checkAsSource(std::string_view source, std::size_t seed) {
    const unsigned control = source.empty() ? 0u : static_cast<unsigned char>(source[0]);
    const AlnumTable& table = (control & 0x40) != 0 ? Windows1252AlnumTable() : Utf8AlnumTable();
    const std::string_view message =
        source.substr(source.size() - std::min<std::size_t>(source.size(), control & 0x3F));
    const std::string shown = PageMessage(message);

    // The vector kernels against the reference, in buffers of just the promised size.
    {
        const EscapeTable escapes(table);
        const ExactCopy in(source);
        const auto* bytes = reinterpret_cast<const unsigned char*>(in.view().data());
        const std::size_t room = MaxEscapedSize(source.size()) + 4;
        const std::unique_ptr<char[]> fast(new char[room]), slow(new char[room]);
        const std::size_t fastSize = EscapeBytes(bytes, source.size(), fast.get(), escapes);
        const std::size_t slowSize = EscapeBytesScalar(bytes, source.size(), slow.get(), escapes);
        if (fastSize != slowSize || std::memcmp(fast.get(), slow.get(), fastSize) != 0)
            return "EscapeBytes differs from the scalar reference";
        if (EscapedSize(bytes, source.size(), escapes) != slowSize)
            return "EscapedSize differs from what EscapeBytes writes";
    }

    const std::string page = EncodePage(source, message, table);
    if (page.size() <= source.size() || page.size() < source.size() + kFrameSize + shown.size())
        return "the page is not longer than the source by the frame and the message";

    DecodedPage decoded;
    std::string error;
    if (!DecodePage(page, decoded, error))
        return "the encoded page was refused: " + error;
    if (decoded.source != source)
        return "the encoded page decoded to another source";
    if (decoded.message != shown)
        return "the encoded page decoded to another message";

    const PageForm form = ExaminePage(source);
    if (!form.prefix.charset.empty() && DeclaredCharset(page) != form.prefix.charset)
        return "a browser does not find the encoding declared in front of the page";
    PageFormScanner scanner;
    for (const ExactCopy& piece : threePieces(source, seed))
        scanner.feed(piece.view());
    if (!(scanner.finish() == form))
        return "the form found in pieces differs from ExaminePage";

    PageEncoder encoder(table);
    std::string pieces;
    encoder.begin(form, pieces);
    for (const ExactCopy& piece : threePieces(source, seed))
        encoder.body(piece.view(), pieces);
    if (!encoder.end(message, pieces))
        return "the encoder in pieces refused its own source";
    if (pieces != page)
        return "encoding in pieces gave another page than EncodePage";

    // Written by several script elements, pieces of a few bytes, cut wherever the page
    // allows: it decodes to the source all the same.
    {
        PageEncoder cutter(table, PageLayout::InPieces, 1 + seed % 64, 1 + (seed / 64) % 256);
        std::string split;
        cutter.begin(form, split);
        for (const ExactCopy& piece : threePieces(source, seed))
            cutter.body(piece.view(), split);
        if (!cutter.end(message, split))
            return "the encoder refused its own source in script elements of a few bytes";
        DecodedPage back;
        if (!DecodePage(split, back, error))
            return "a page in several script elements was refused: " + error;
        if (back.source != source)
            return "a page in several script elements decoded to another source";
    }

    PageDecoder decoder;
    std::string back;
    if (!decodeInPieces(decoder, page, seed, back))
        return "the encoded page was refused in pieces: " + decoder.error();
    if (back != source)
        return "the encoded page decoded in pieces to another source";
    return {};
}

} // namespace

std::string CheckPageCodec(std::string_view input) {
    const std::size_t seed = seedOf(input);
    std::string failure = checkAsPage(input, seed);
    if (failure.empty())
        failure = checkAsSource(input, seed);
    return failure;
}

} // namespace mantelix
