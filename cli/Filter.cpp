// SPDX-License-Identifier: MIT
#include "cli/Filter.h"

#include "cli/Check.h"
#include "cli/Texts.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "run/PageFiles.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>

namespace mantelix::cli {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

// A private temporary file that has no name from the start, so nothing is left behind,
// even by a kill; where the file system cannot make one, the name goes at once.
IoResult anonymousFile(File& file) {
    const int fd = ::open(TempDirectory().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        file.adopt(fd);
        return {};
    }
    std::string name;
    IoResult r = CreateUniqueFile(TempDirectory(), "htm", file, name);
    if (r)
        DeleteFile(name);
    return r;
}

} // namespace

std::optional<std::string> RunFilter(bool decrypt, const RunOptions& options, std::FILE* in, std::FILE* out,
                                     MessageSink& messages, RunSummary& summary) {
    const std::string copyFailed = text::copyFailed(decrypt);
    auto report = [&](const std::string& text) {
        messages.error(text);
        ++summary.reported;
        return std::nullopt;
    };
    auto buffer = std::make_unique<char[]>(kPiece);

    File input;
    if (!anonymousFile(input))
        return report(copyFailed);
    std::uint64_t size = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, kPiece, in);
        if (got == 0)
            break;
        size += got;
        if (size > kFilterInputLimit)
            return std::string(text::kStdinTooLarge);
        if (!input.write(buffer.get(), got))
            return report(copyFailed);
    }
    if (std::ferror(in))
        return report(text::kCannotReadStdin);
    summary.bytes = size;

    File result;
    File* page = &result;
    if (!anonymousFile(result))
        return report(copyFailed);
    std::uint64_t written = 0;
    if (decrypt) {
        PageDecoder decoder(false);
        bool isPage = false;
        if (!DecodeFile(decoder, input, result, isPage, written))
            return report(copyFailed);
        if (!isPage)
            return report(text::kStdinNotEncoded);
    } else {
        PageCheck check;
        if (options.skipEncoded && !CheckPage(input, check))
            return report(copyFailed);
        if (options.skipEncoded && check.encoded) {
            page = &input;
        } else {
            PageEncoder encoder(options.alnum != nullptr ? *options.alnum : SystemAlnumTable(),
                                options.inPieces ? PageLayout::InPieces : PageLayout::Whole);
            if (!EncodeFile(encoder, input, result, options.message, written))
                return report(copyFailed);
        }
    }

    // Ended by a signal: nothing half done goes out.
    if (options.cancel != nullptr && options.cancel->load())
        return std::nullopt;
    IoResult r = ReadPieces(*page, buffer.get(), kPiece, [&](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), out) == piece.size() ? IoResult{} : IoResult{EIO};
    });
    if (!r)
        return report(copyFailed);
    if (std::fflush(out) != 0 || std::ferror(out))
        return report(text::kCannotWriteStdout);
    ++(page == &input ? summary.skipped : summary.done);
    return std::nullopt;
}

} // namespace mantelix::cli
