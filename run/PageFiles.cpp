// SPDX-License-Identifier: MIT
#include "run/PageFiles.h"

#include "encoding/PageFormScanner.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace mantelix {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

IoResult EncodeFile(PageEncoder& encoder, File& source, File& target, std::string_view message,
                    std::uint64_t& written, PageEnd* sourceEnd) {
    written = 0;
    auto in = std::make_unique<char[]>(kChunk);

    // First pass: the form, which needs the whole source.
    PageFormScanner scanner(sourceEnd != nullptr);
    if (IoResult r = ReadPieces(source, in.get(), kChunk, [&](std::string_view piece) {
            scanner.feed(piece);
            return IoResult{};
        });
        !r)
        return r;
    const PageForm form = scanner.finish();
    if (sourceEnd != nullptr)
        *sourceEnd = scanner.end();

    std::string out;
    encoder.begin(form, out);
    // What begin() gave goes out with the first piece.
    auto page = std::make_unique<char[]>(out.size() + encoder.bodyRoom(kChunk));
    std::copy(out.begin(), out.end(), page.get());
    char* o = page.get() + out.size();
    out.clear();
    if (IoResult r = ReadPieces(source, in.get(), kChunk, [&](std::string_view piece) {
            o = encoder.bodyTo(piece, o);
            const auto size = static_cast<std::size_t>(o - page.get());
            IoResult w = target.write(page.get(), size);
            written += size;
            o = page.get();
            return w;
        });
        !r)
        return r;
    out.assign(page.get(), o); // begin()'s, for a source without a body
    // A source that changed between the passes would give a page that is not it.
    if (!encoder.end(message, out))
        return IoResult{EIO};
    if (IoResult r = target.write(out.data(), out.size()); !r)
        return r;
    written += out.size();
    return {};
}

IoResult DecodeFile(PageDecoder& decoder, File& page, File& target, bool& isPage, std::uint64_t& written) {
    isPage = false;
    written = 0;
    if (IoResult r = page.seek(0); !r)
        return r;
    auto in = std::make_unique<char[]>(kChunk);
    auto out = std::make_unique<char[]>(PageDecoder::FeedRoom(kChunk));
    for (;;) {
        std::size_t got = 0;
        if (IoResult r = page.read(in.get(), kChunk, got); !r)
            return r;
        if (got == 0)
            break;
        char* o = out.get();
        if (!decoder.feedTo(std::string_view(in.get(), got), o))
            return {};
        const auto size = static_cast<std::size_t>(o - out.get());
        if (IoResult r = target.write(out.get(), size); !r)
            return r;
        written += size;
    }
    isPage = decoder.finish();
    return {};
}

} // namespace mantelix
