// SPDX-License-Identifier: MIT
#pragma once

// What the parts of a run share: its settings and open folders, the texts of its
// messages, the buffers a worker reuses, and what became of each entry.

#include "encoding/PageDecoder.h"
#include "platform/CharClass.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "run/EncryptionRun.h"
#include "run/Leftovers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix::run {

inline constexpr std::size_t kCopyChunk = 64 * 1024;
// Sources up to this size (nearly every page) are read once and encoded in memory.
// Together with their pages that stays far below the memory a run may take.
inline constexpr std::size_t kInMemory = 256 * 1024;

inline std::string cannotOpen(const std::string& path) { return "Konnte die Datei " + path + " nicht \303\266ffnen!"; }
inline std::string cannotCreate(const std::string& path) { return "Konnte die Datei " + path + " nicht erstellen!"; }
inline std::string changedMeanwhile(const std::string& path) {
    return "Die Datei " + path + " wurde w\303\244hrend des Vorgangs ver\303\244ndert und nicht ersetzt!";
}

enum class Direction { Encrypt, Decrypt };

struct Texts {
    std::string_view copyFailed;
    std::string_view keptIn;
    std::string_view done;
};

inline constexpr Texts kEncryptTexts{"Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!",
                                     " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in ",
                                     "Fertig: Verschl\xC3\xBCsselung beendet."};
inline constexpr Texts kDecryptTexts{"Fehler beim Kopieren der entschl\xC3\xBCsselten Datei!",
                                     " Die entschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in ",
                                     "Fertig: Entschl\xC3\xBCsselung beendet."};
inline constexpr std::string_view kDoneCaption = "Vorgang abgeschlossen";

struct RunContext {
    Direction direction;
    const std::vector<std::string>& items;
    const RunOptions& options;
    const AlnumTable& alnum;
    const Texts& texts;
    Leftovers leftovers;
    // Held open for the whole run, so that what lies below them is reached from them.
    std::map<std::string, Folder> roots;
    Folder targetRoot;
    Folder backupRoot;
    Folder tempFolder;

    bool cancelled() const { return options.cancel != nullptr && options.cancel->load(); }
};

// What a worker allocates once and every page it does reuses. Where memory runs out
// these throw std::bad_alloc, which costs the worker (made before it starts) or the
// page (pageFor), never the run.
struct Buffers {
    std::unique_ptr<char[]> copy = allocate(kCopyChunk);
    // A whole page, and a byte more to tell whether it ends there.
    std::unique_ptr<char[]> source = std::make_unique_for_overwrite<char[]>(kInMemory + 1);
    std::string head, tail;         // of an encoded page, around its body
    std::unique_ptr<char[]> page;   // `pageRoom` bytes, as the largest page needed
    std::size_t pageRoom = 0;
    PageDecoder decoder{false};     // reset() for each page

    // Room for `size` bytes in `page`, keeping its first `keep`.
    void pageFor(std::size_t size, std::size_t keep) {
        // A test's fault comes whether the room grows or not, so that it can pick the page.
        if (int error = 0; testing::TakeFault(testing::Call::Allocate, error))
            throw std::bad_alloc();
        if (pageRoom >= size)
            return;
        auto larger = std::make_unique_for_overwrite<char[]>(size);
        std::copy(page.get(), page.get() + keep, larger.get());
        page = std::move(larger);
        pageRoom = size;
    }

private:
    static std::unique_ptr<char[]> allocate(std::size_t size) {
        if (int error = 0; testing::TakeFault(testing::Call::Allocate, error))
            throw std::bad_alloc();
        return std::make_unique_for_overwrite<char[]>(size);
    }
};

// What became of one entry, handed to the messages in list order.
struct Outcome {
    struct Error {
        std::string text;
        int code = 0; // the system's reason, where it gave one
    };
    std::vector<Error> errors;
    bool done = false;
    bool skipped = false;
    bool cancelled = false;
    std::uint64_t bytes = 0;
};

// A file of the run's own, removed when it goes unless kept.
struct OwnFile {
    File file;
    const Folder* folder = nullptr;
    std::string name; // in `folder`
    bool made = false;

    OwnFile() = default;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    OwnFile(OwnFile&& other) noexcept
        : file(std::move(other.file)), folder(other.folder), name(std::move(other.name)), made(other.made) {
        other.made = false;
    }
    ~OwnFile() { remove(); }
    void remove() {
        file.close();
        if (made)
            folder->remove(name);
        made = false;
    }
    std::string path() const { return (folder != nullptr ? folder->path() : std::string()) + name; }
    // Leaves the file behind holding exactly `size` bytes.
    void keep(std::uint64_t size) {
        file.truncate(size);
        file.close();
        made = false;
    }
    // The file now has a name of its own and is no longer the run's to remove.
    void placed() {
        made = false;
        file.close();
    }
};

// A new file of the run's own beside `name` in `folder`.
inline IoResult createBeside(const Folder& folder, const std::string& name, OwnFile& own) {
    own.remove();
    own.folder = &folder;
    IoResult r = folder.createUnique(RunTempPrefix(name), own.file, own.name);
    own.made = bool(r);
    return r;
}

// Copies all of `from` (from its start) to `to` (at its current position).
inline IoResult copyAll(File& from, File& to, char* buffer) {
    return ReadPieces(from, buffer, kCopyChunk,
                      [&](std::string_view piece) { return to.write(piece.data(), piece.size()); });
}

} // namespace mantelix::run
