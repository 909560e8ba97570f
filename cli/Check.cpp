#include "cli/Check.h"

#include "encoding/PageDecoder.h"
#include "encoding/PageFormScanner.h"
#include "encoding/PagePrefix.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace mantelix::cli {

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr int kStopped = ECANCELED; // not an encoded page: no need to read on

// What stands in front of the script frame, and how the body escapes its text.
std::string describeForm(std::string_view front, bool unicode) {
    std::string form = unicode ? "UTF-8 text" : "single bytes";
    const bool bom = front.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (bom)
        front.remove_prefix(kUtf8Bom.size());
    const bool declaration = front.substr(0, 2) == "<!";
    if (bom && declaration)
        form += ", byte-order mark and declaration in front";
    else if (bom)
        form += ", byte-order mark in front";
    else if (declaration)
        form += ", declaration in front";
    return form;
}

} // namespace

IoResult CheckPage(File& file, PageCheck& result) {
    PageDecoder decoder(false);
    PageFormScanner source;
    std::string front;
    std::string decoded;
    auto buffer = std::make_unique<char[]>(kPiece);
    IoResult r = ReadPieces(file, buffer.get(), kPiece, [&](std::string_view piece) {
        if (front.size() < 8)
            front.append(piece.substr(0, 8 - front.size()));
        decoded.clear();
        if (!decoder.feed(piece, decoded))
            return IoResult{kStopped};
        source.feed(decoded);
        return IoResult{};
    });
    if (!r && r.code != kStopped)
        return r;
    result.encoded = r && decoder.finish();
    result.detail = result.encoded ? describeForm(front, source.finish().unicode) : decoder.error();
    return {};
}

int CheckPages(const std::vector<std::string>& pages, bool quiet, std::FILE* out) {
    int failed = 0;
    for (const std::string& path : pages) {
        File file;
        PageCheck check;
        IoResult r = file.open(path, File::Mode::Read);
        if (r)
            r = CheckPage(file, check);
        if (r && check.encoded) {
            if (!quiet)
                std::fprintf(out, "%s: encoded (%s)\n", path.c_str(), check.detail.c_str());
            continue;
        }
        ++failed;
        if (!r)
            std::fprintf(out, "%s: cannot be read: %s\n", path.c_str(),
                         r.code == kIoNotRegularFile ? "not a regular file" : std::strerror(r.code));
        else
            std::fprintf(out, "%s: not encoded: %s\n", path.c_str(), check.detail.c_str());
    }
    std::fflush(out);
    return failed > 0 ? 1 : 0;
}

} // namespace mantelix::cli
