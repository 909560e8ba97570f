// SPDX-License-Identifier: MIT
#include "run/PageFiles.h"

#include "encoding/OnePassEncoder.h"
#include "encoding/PageFormScanner.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace mantelix {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

} // namespace

namespace {

// Reads the source twice: once for its form, then to encode it in that form.
IoResult EncodeFileKnowingForm(PageEncoder& encoder, File& source, File& target, std::string_view message,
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

} // namespace

IoResult EncodeFile(PageEncoder& encoder, File& source, File& target, std::string_view message,
                    std::uint64_t& written, PageEnd* sourceEnd, std::string_view read) {
    written = 0;
    std::uint64_t startAt = 0;
    if (IoResult r = target.position(startAt); !r)
        return r;
    OnePassEncoder pass(encoder, sourceEnd != nullptr);
    auto in = std::make_unique<char[]>(kChunk);
    std::string start; // the source's first kFormWindow bytes, until the form is foreseen
    std::string out;
    std::unique_ptr<char[]> page;
    bool begun = false;
    bool again = false; // the source is not of the form its start foretold
    const auto encode = [&](std::string_view piece) {
        char* o = pass.bodyTo(piece, page.get() + out.size());
        const auto size = static_cast<std::size_t>(o - page.get());
        out.clear();
        written += size;
        return target.write(page.get(), size);
    };
    const auto begin = [&](bool whole) {
        begun = true;
        pass.begin(start, whole, out);
        // What begin() gave goes out with the start.
        page = std::make_unique<char[]>(out.size() + pass.bodyRoom(std::max(kChunk, start.size())));
        std::copy(out.begin(), out.end(), page.get());
        return encode(start);
    };
    const auto onPiece = [&](std::string_view piece) {
        if (!begun) {
            const std::size_t take = std::min(piece.size(), kFormWindow - start.size());
            start.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (start.size() < kFormWindow)
                return IoResult{};
            if (IoResult w = begin(false); !w)
                return w;
        }
        if (piece.empty())
            return IoResult{};
        if (IoResult w = encode(piece); !w)
            return w;
        again = pass.failed();
        return again ? IoResult{ECANCELED} : IoResult{};
    };
    // What the caller read already, then the rest from the file.
    IoResult r;
    for (std::size_t at = 0; r && at < read.size(); at += kChunk)
        r = onPiece(read.substr(at, kChunk));
    if (r && !again)
        r = source.seek(read.size());
    while (r && !again) {
        std::size_t got = 0;
        if (r = source.read(in.get(), kChunk, got); !r || got == 0)
            break;
        r = onPiece(std::string_view(in.get(), got));
    }
    if (!again) {
        if (!r)
            return r;
        if (!begun) {
            if (IoResult w = begin(true); !w)
                return w;
        }
        out.clear();
        if (pass.end(message, out)) {
            if (IoResult w = target.write(out.data(), out.size()); !w)
                return w;
            written += out.size();
            if (sourceEnd != nullptr)
                *sourceEnd = pass.pageEnd();
            return {};
        }
    }
    // Not the form its start foretold: as a page whose form is known first, over what
    // this pass wrote.
    if (IoResult s = target.seek(startAt); !s)
        return s;
    if (IoResult e = EncodeFileKnowingForm(encoder, source, target, message, written, sourceEnd); !e)
        return e;
    return target.truncate(startAt + written);
}

IoResult DecodeFile(PageDecoder& decoder, File& page, File& target, bool& isPage, std::uint64_t& written) {
    isPage = false;
    written = 0;
    if (IoResult r = page.seek(0); !r)
        return r;
    auto in = std::make_unique_for_overwrite<char[]>(kChunk);
    auto out = std::make_unique_for_overwrite<char[]>(PageDecoder::FeedRoom(kChunk));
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
