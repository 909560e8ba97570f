#include "encoding/EncryptionRun.h"

#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <memory>

namespace mantelix {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr std::string_view kTempPrefix = "htm";

std::string cannotOpen(const std::string& path) { return "Konnte die Datei " + path + " nicht \xC3\xB6" "ffnen!"; }
std::string cannotCreate(const std::string& path) { return "Konnte die Datei " + path + " nicht erstellen!"; }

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
    if (IoResult r = from.seek(0); !r)
        return r;
    for (;;) {
        std::size_t got = 0;
        if (IoResult r = from.read(buffer, kCopyChunk, got); !r)
            return r;
        if (got == 0)
            return {};
        if (IoResult r = to.write(buffer, got); !r)
            return r;
    }
}

// Writes a whole copy of `source` under the new name `name`; a copy that could not be
// written whole is removed, so no truncated backup passes as good.
bool writeBackup(File& source, const std::string& name, char* buffer) {
    File backup;
    if (!backup.open(name, File::Mode::CreateNew))
        return false;
    if (!copyAll(source, backup, buffer)) {
        backup.close();
        DeleteFile(name);
        return false;
    }
    return true;
}

// Replaces the content of `target` with all of `temp` (`size` bytes). The space is
// reserved before the first byte is overwritten, so running out of room cannot
// leave the target half written. `touched` tells whether the target was changed.
IoResult copyBack(File& temp, File& target, std::uint64_t size, char* buffer, bool& touched) {
    touched = false;
    std::uint64_t oldSize = 0;
    if (IoResult r = target.size(oldSize); !r)
        return r;
    if (IoResult r = target.reserve(size); !r && r.code != EOPNOTSUPP && r.code != EINVAL) {
        target.truncate(oldSize); // give back what the failed reservation may have added
        return r;
    }
    if (IoResult r = target.seek(0); !r)
        return r;
    touched = true;
    if (IoResult r = copyAll(temp, target, buffer); !r)
        return r;
    return target.truncate(size);
}

void processFile(Direction direction, const std::string& path, const RunOptions& options, const AlnumTable& alnum,
                 MessageSink& messages, int& reported, char* buffer) {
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

    File temp;
    std::string tempName;
    if (!CreateUniqueFile(TempDirectory(), kTempPrefix, temp, tempName)) {
        report(cannotCreate(tempName));
        return;
    }
    // Removes the temporary file on every way out, unless it holds the only whole copy.
    bool keepTemp = false;
    struct TempRemover {
        const std::string& name;
        const bool& keep;
        ~TempRemover() {
            if (!keep)
                DeleteFile(name);
        }
    } remover{tempName, keepTemp};

    std::uint64_t size = 0;
    if (direction == Direction::Encrypt) {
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
        if (!writeBackup(source, name, buffer))
            report(cannotCreate(name));
    }

    bool touched = false;
    if (!copyBack(temp, source, size, buffer, touched)) {
        // Once the source is partly overwritten the temporary file is the only whole copy.
        keepTemp = touched;
        report(touched ? std::string(texts.copyFailed) + std::string(texts.keptIn) + tempName + "."
                       : std::string(texts.copyFailed));
    }
}

int runFiles(Direction direction, const std::vector<std::string>& items, const RunOptions& options,
             MessageSink& messages) {
    const AlnumTable& alnum = options.alnum != nullptr ? *options.alnum : SystemAlnumTable();
    auto buffer = std::make_unique<char[]>(kCopyChunk);
    int reported = 0;
    const int total = static_cast<int>(items.size());
    for (int i = 0; i < total; ++i) {
        processFile(direction, items[static_cast<std::size_t>(i)], options, alnum, messages, reported, buffer.get());
        if (options.progress)
            options.progress(i + 1, total);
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
