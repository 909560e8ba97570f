#include "encoding/EncryptionRun.h"

#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace mantelix {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
// Sources up to this size (nearly every page) are read once and encoded in memory.
// Together with their pages that stays far below the memory a run may take.
constexpr std::size_t kInMemory = 256 * 1024;
constexpr std::string_view kTempPrefix = "htm";

std::string cannotOpen(const std::string& path) {
    return "Konnte die Datei " + path + " nicht \303\266ffnen!";
}
std::string cannotCreate(const std::string& path) {
    return "Konnte die Datei " + path + " nicht erstellen!";
}

enum class Direction { Encrypt, Decrypt };

struct Texts {
    std::string_view copyFailed;
    std::string_view keptIn;
    std::string_view done;
};

constexpr Texts kEncryptTexts{"Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!",
                              " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in ",
                              "Fertig: Verschl\xC3\xBCsselung beendet."};
constexpr Texts kDecryptTexts{"Fehler beim Kopieren der entschl\xC3\xBCsselten Datei!",
                              " Die entschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in ",
                              "Fertig: Entschl\xC3\xBCsselung beendet."};
constexpr std::string_view kDoneCaption = "Vorgang abgeschlossen";

// Copies all of `from` (from its start) to `to` (at its current position).
IoResult copyAll(File& from, File& to, char* buffer) {
    return ReadPieces(from, buffer, kCopyChunk,
                      [&](std::string_view piece) { return to.write(piece.data(), piece.size()); });
}

// Copies bytes [begin, end) of `from` to `to` (at its current position).
IoResult copyRange(File& from, File& to, std::uint64_t begin, std::uint64_t end, char* buffer) {
    if (IoResult r = from.seek(begin); !r)
        return r;
    while (begin < end) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, kCopyChunk));
        if (IoResult r = from.readExact(buffer, want); !r)
            return r;
        if (IoResult r = to.write(buffer, want); !r)
            return r;
        begin += want;
    }
    return {};
}

// Writes a whole copy of the source under the new name `name`, by `copy(backup)`; a
// copy that could not be written whole is removed, so no truncated backup passes as good.
template <class Copy> bool writeBackup(const std::string& name, Copy copy) {
    File backup;
    if (!backup.open(name, File::Mode::CreateNew))
        return false;
    if (!copy(backup)) {
        backup.close();
        DeleteFile(name);
        return false;
    }
    return true;
}

// Replaces the content of `target` with the page of `size` bytes; `copy(begin, end)`
// writes bytes [begin, end) of the page at the target's position. The copy back must
// not fail half way for lack of room: the part beyond the old end is written first,
// so that when there is no room for it the old content is still whole and the file
// is cut back to it; the rest overwrites bytes that already have their room (holes
// of a sparse file are given theirs first). `touched` tells whether the old content
// was changed.
template <class Copy> IoResult copyBack(File& target, std::uint64_t size, bool& touched, Copy copy) {
    touched = false;
    std::uint64_t oldSize = 0;
    if (IoResult r = target.size(oldSize); !r)
        return r;
    const std::uint64_t head = std::min(size, oldSize);
    if (IoResult r = target.reserve(head); !r && r.code != EOPNOTSUPP && r.code != EINVAL)
        return r;
    if (size > oldSize) {
        IoResult r = target.seek(oldSize);
        if (r)
            r = copy(oldSize, size);
        if (!r) {
            touched = !target.truncate(oldSize);
            return r;
        }
    }
    if (IoResult r = target.seek(0); !r)
        return r;
    touched = true;
    if (IoResult r = head > 0 ? copy(0, head) : IoResult{}; !r)
        return r;
    // Only a shorter page leaves old bytes behind its end.
    return oldSize > size ? target.truncate(size) : IoResult{};
}

// The temporary file of a run. One serves every entry in turn, overwritten from its
// start (what an earlier, longer page left behind its end is never read), since
// making, emptying and removing a file per entry costs more than the rest of a small
// page's work, on some file systems far more. An entry whose copy back failed keeps
// it as the only whole copy of its page; the next entry then makes a new one.
struct RunTemp {
    File file;
    std::string name;

    ~RunTemp() { remove(); }

    // The temporary file at position 0; made if there is none.
    IoResult ready() {
        if (file.isOpen()) {
            if (file.seek(0))
                return {};
            remove();
        }
        return CreateUniqueFile(TempDirectory(), kTempPrefix, file, name);
    }
    // Leaves the file behind holding exactly the `size` bytes of the page.
    void keep(std::uint64_t size) {
        file.truncate(size);
        file.close();
    }
    void remove() {
        if (file.isOpen()) {
            file.close();
            DeleteFile(name);
        }
    }
};

// What a run allocates once and every entry reuses.
struct RunBuffers {
    std::unique_ptr<char[]> copy = std::make_unique<char[]>(kCopyChunk);
    std::unique_ptr<char[]> source; // kInMemory + 1 bytes, once needed
    std::string page;
};

void processFile(Direction direction, const std::string& path, const RunOptions& options, const AlnumTable& alnum,
                 MessageSink& messages, int& reported, RunBuffers& buffers, RunTemp& runTemp) {
    const Texts& texts = direction == Direction::Encrypt ? kEncryptTexts : kDecryptTexts;
    auto report = [&](const std::string& text) {
        messages.error(text);
        ++reported;
    };

    File source;
    if (!source.open(path, File::Mode::ReadWrite)) {
        report(cannotOpen(path));
        return;
    }

    if (!runTemp.ready()) {
        report(cannotCreate(runTemp.name));
        return;
    }
    File& temp = runTemp.file;
    const std::string& tempName = runTemp.name;

    // A source that fits in memory is read once; its page, built in memory, goes to the
    // temporary file and from memory back over the source. Any other goes through the
    // temporary file in pieces and is read again for the backup.
    std::string_view original;
    bool inMemory = false;
    if (direction == Direction::Encrypt) {
        if (!buffers.source)
            buffers.source = std::make_unique<char[]>(kInMemory + 1);
        std::size_t got = 0;
        if (!source.read(buffers.source.get(), kInMemory + 1, got)) {
            report(std::string(texts.copyFailed));
            return;
        }
        original = std::string_view(buffers.source.get(), got);
        inMemory = got <= kInMemory;
    }

    std::uint64_t size = 0;
    std::string& page = buffers.page;
    if (inMemory) {
        PageEncoder encoder(alnum);
        page.clear();
        encoder.begin(ExaminePage(original), page);
        encoder.body(original, page);
        const std::size_t closing = page.size();
        encoder.end(options.message, page);
        // The body, then the closing, as encodeFile writes them.
        if (!temp.write(page.data(), closing) || !temp.write(page.data() + closing, page.size() - closing)) {
            report(std::string(texts.copyFailed));
            return;
        }
        size = page.size();
    } else if (direction == Direction::Encrypt) {
        PageEncoder encoder(alnum);
        if (!encoder.encodeFile(source, temp, options.message, size)) {
            report(std::string(texts.copyFailed));
            return;
        }
    } else {
        PageDecoder decoder(false);
        bool isPage = false;
        if (!decoder.decodeFile(source, temp, isPage, size)) {
            report(std::string(texts.copyFailed));
            return;
        }
        if (!isPage) {
            report("Die Datei " + path + " ist keine verschl\xC3\xBCsselte HTML-Datei!");
            return;
        }
    }

    if (options.backup) {
        const std::string name = BackupName(path);
        auto fromMemory = [&](File& backup) { return backup.write(original.data(), original.size()); };
        auto fromSource = [&](File& backup) { return copyAll(source, backup, buffers.copy.get()); };
        if (!(inMemory ? writeBackup(name, fromMemory) : writeBackup(name, fromSource)))
            report(cannotCreate(name));
    }

    bool touched = false;
    auto fromMemory = [&](std::uint64_t begin, std::uint64_t end) {
        return source.write(page.data() + begin, static_cast<std::size_t>(end - begin));
    };
    auto fromTemp = [&](std::uint64_t begin, std::uint64_t end) {
        return copyRange(temp, source, begin, end, buffers.copy.get());
    };
    const IoResult copied =
        inMemory ? copyBack(source, size, touched, fromMemory) : copyBack(source, size, touched, fromTemp);
    if (!copied) {
        // Once the source is partly overwritten the temporary file is the only whole copy.
        if (touched) {
            report(std::string(texts.copyFailed) + std::string(texts.keptIn) + tempName + ".");
            runTemp.keep(size);
        } else {
            report(std::string(texts.copyFailed));
        }
    }
}

int runFiles(Direction direction, const std::vector<std::string>& items, const RunOptions& options,
             MessageSink& messages) {
    const AlnumTable& alnum = options.alnum != nullptr ? *options.alnum : SystemAlnumTable();
    RunBuffers buffers;
    int reported = 0;
    const int total = static_cast<int>(items.size());
    {
        RunTemp temp;
        for (int i = 0; i < total; ++i) {
            processFile(direction, items[static_cast<std::size_t>(i)], options, alnum, messages, reported, buffers,
                        temp);
            if (options.progress)
                options.progress(i + 1, total);
        }
    }
    const Texts& texts = direction == Direction::Encrypt ? kEncryptTexts : kDecryptTexts;
    messages.information(texts.done, kDoneCaption);
    return reported;
}

} // namespace

int EncryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages) {
    return runFiles(Direction::Encrypt, items, options, messages);
}

int DecryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages) {
    return runFiles(Direction::Decrypt, items, options, messages);
}

std::string BackupName(const std::string& path) {
    const std::string dir = WithTrailingSeparator(DirectoryPart(path));
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string candidate = dir + base + ".~" + ext;
    for (unsigned long n = 0; FileExists(candidate); ++n)
        candidate = dir + base + ".~" + std::to_string(n) + ext;
    return candidate;
}

} // namespace mantelix
