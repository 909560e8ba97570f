// SPDX-License-Identifier: MIT
#include "encoding/EncryptionRun.h"

#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace mantelix {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;
// Sources up to this size (nearly every page) are read once and encoded in memory.
// Together with their pages that stays far below the memory a run may take.
constexpr std::size_t kInMemory = 256 * 1024;
// Where a page's folder takes no new file, its whole new content waits in the
// temporary folder under a name that tells whose it is.
constexpr std::string_view kTempFolderPrefix = "mantelix-";
constexpr std::size_t kNameInTempFolder = 100;
// Tries at a backup name that keeps being taken by someone else meanwhile.
constexpr int kBackupNameTries = 100;

std::string cannotOpen(const std::string& path) {
    return "Konnte die Datei " + path + " nicht \303\266ffnen!";
}
std::string cannotCreate(const std::string& path) {
    return "Konnte die Datei " + path + " nicht erstellen!";
}
std::string lockedByOther(const std::string& path) {
    return "Die Datei " + path + " wird gerade von einem anderen Vorgang bearbeitet und wurde \303\274bersprungen!";
}
std::string linkInTarget(const std::string& path) {
    return "Auf dem Weg zu " + path +
           " steht eine Verkn\303\274pfung oder eine Datei, wo ein Ordner stehen muss; dorthin wird nichts geschrieben!";
}
std::string changedMeanwhile(const std::string& path) {
    return "Die Datei " + path + " wurde w\303\244hrend des Vorgangs ver\303\244ndert und nicht ersetzt!";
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

// Overwrites `target` in place with the page of `size` bytes; `copy(begin, end)`
// writes bytes [begin, end) of the page at the target's position. Used only where a
// page cannot be replaced by renaming. The part beyond the old end is written first,
// so that when there is no room for it the old content is still whole and the file
// is cut back to it. `touched` tells whether the old content was changed.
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
    if (IoResult r = target.seek(0); !r) {
        touched = size > oldSize && !target.truncate(oldSize);
        return r;
    }
    touched = true;
    if (IoResult r = head > 0 ? copy(0, head) : IoResult{}; !r)
        return r;
    // Only a shorter page leaves old bytes behind its end.
    if (IoResult r = oldSize > size ? target.truncate(size) : IoResult{}; !r)
        return r;
    return target.sync();
}

// A file of the run's own, removed when it goes unless kept.
struct OwnFile {
    File file;
    const Folder* folder = nullptr;
    std::string name; // in `folder`
    bool made = false;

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
};

// The longest name a folder takes, and the most a temporary name beside a page adds:
// "." in front, the mark, "copy-" and "XXXXXX.tmp" behind.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kBesideExtra = 1 + kRunTempMark.size() + 5 + 10;

// The prefix of the run's temporary files beside `path`. A name too long to take
// that much more is cut, at a character's start, and told apart from other names
// cut the same way by a hash of the whole.
std::string besidePrefix(const std::string& path) {
    std::string name = FileNamePart(path);
    if (name.size() > kNameMax - kBesideExtra) {
        // FNV-1a: the same in every build, so a later run finds an earlier one's files.
        std::uint32_t h = 2166136261u;
        for (const char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        char hash[10];
        std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(h));
        std::size_t keep = kNameMax - kBesideExtra - 9;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name = name.substr(0, keep) + "~" + hash;
    }
    return "." + name + std::string(kRunTempMark);
}

// A whole copy of a page that is about to be overwritten in place: the only whole
// copy while that goes on, so it gets a name the sweep for leftovers never takes.
constexpr std::string_view kCopyMark = "copy-";

// Whether `name` in `folder` is a regular file of this process's user: the only
// kind of file a sweep may take away.
bool ownRegularFile(const Folder& folder, const std::string& name) {
    struct stat st {};
    return folder.stat(name, st) && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A run's temporary file beside a page, not a kept copy: "." + name + mark + six + ".tmp".
bool isBesideTemp(const std::string& name) {
    constexpr std::size_t kUnique = 10;
    return name.size() > kRunTempMark.size() + kUnique + 1 && name.front() == '.' &&
           name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           name.compare(name.size() - kUnique - kRunTempMark.size(), kRunTempMark.size(), kRunTempMark) == 0;
}

std::string shortName(const std::string& page) {
    std::string name = page.substr(0, kNameInTempFolder);
    while (!name.empty() && name.size() < page.size() && (static_cast<unsigned char>(page[name.size()]) & 0xC0) == 0x80)
        name.pop_back();
    return name;
}

// In the temporary folder, which every run of every user shares, a copy's name tells
// the run (its process) and the page it belongs to.
std::string TempFolderPrefix(const std::string& page) {
    return std::string(kTempFolderPrefix) + std::to_string(::getpid()) + "-" + shortName(page) + "-";
}

std::string KeptCopyName(const std::string& prefix, const std::string& tempName) {
    const std::string unique = tempName.substr(prefix.size());
    if (prefix.compare(0, kTempFolderPrefix.size(), kTempFolderPrefix) == 0) {
        // "mantelix-PID-PAGE-" keeps "PAGE-" behind the mark.
        const std::size_t page = prefix.find('-', kTempFolderPrefix.size()) + 1;
        return std::string(kTempFolderPrefix) + std::string(kCopyMark) + prefix.substr(page) + unique;
    }
    return prefix + std::string(kCopyMark) + unique;
}

// A run's copy in the temporary folder, not one kept for a failed overwrite.
bool isTempFolderCopy(std::string_view name) {
    if (name.substr(0, kTempFolderPrefix.size()) != kTempFolderPrefix || name.size() < kTempFolderPrefix.size() + 12)
        return false;
    std::size_t at = kTempFolderPrefix.size();
    const std::size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9')
        ++at;
    return at > digits && at < name.size() && name[at] == '-' && name.substr(name.size() - 4) == ".tmp";
}

// Copies in the temporary folder whose run is over: their lock is free. Another
// run's live copy is locked; kept copies have other names; other users' files stay.
void sweepTempFolder(const Folder& folder) {
    std::vector<std::string> names;
    folder.list(names);
    for (const std::string& name : names) {
        if (!isTempFolderCopy(name) || !ownRegularFile(folder, name))
            continue;
        File copy;
        FileIdentity id;
        struct stat st {};
        if (copy.openIn(folder, name, File::Mode::Read) && copy.tryLock() && copy.identity(id) &&
            folder.stat(name, st) && st.st_ino == id.inode && st.st_dev == id.device)
            folder.remove(name);
    }
}

std::string backupNameIn(const Folder& folder, const std::string& page) {
    const auto dot = page.rfind('.');
    const std::string base = dot == std::string::npos ? page : page.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : page.substr(dot + 1);
    std::string candidate = base + ".~" + ext;
    for (unsigned long n = 0; folder.exists(candidate); ++n)
        candidate = base + ".~" + std::to_string(n) + ext;
    return candidate;
}

IoResult createBeside(const Folder& folder, const std::string& name, OwnFile& own) {
    own.remove();
    own.folder = &folder;
    IoResult r = folder.createUnique(besidePrefix(name), own.file, own.name);
    own.made = bool(r);
    return r;
}



// Names left behind beside pages by runs that were killed, per folder, found once
// per folder and run; a page's are removed once the run holds that page's lock.
class Leftovers {
public:
    void removeFor(const Folder& folder, const std::string& page) {
        const std::string& dir = folder.path();
        const std::string prefix = besidePrefix(page);
        std::vector<std::string> doomed;
        {
            std::lock_guard lock(m_mutex);
            auto [it, fresh] = m_byFolder.try_emplace(dir);
            if (fresh) {
                std::vector<std::string> names;
                folder.list(names);
                for (std::string& name : names)
                    if (isBesideTemp(name))
                        it->second.insert(std::move(name));
            }
            auto& names = it->second;
            for (auto n = names.lower_bound(prefix); n != names.end() && n->compare(0, prefix.size(), prefix) == 0;) {
                if (n->size() == prefix.size() + kUniquePart)
                    doomed.push_back(*n);
                n = names.erase(n);
            }
        }
        // In a folder others write to too (sticky, world-writable) a file of the same
        // name may be another user's: only the run's user's own regular files go.
        for (const std::string& name : doomed)
            if (ownRegularFile(folder, name))
                folder.remove(name);
    }

private:
    static constexpr std::size_t kUniquePart = 10; // "XXXXXX.tmp"

    std::mutex m_mutex;
    std::map<std::string, std::set<std::string>> m_byFolder;
};

// What a worker allocates once and every page it does reuses.
struct Buffers {
    std::unique_ptr<char[]> copy = std::make_unique<char[]>(kCopyChunk);
    std::unique_ptr<char[]> source; // kInMemory + 1 bytes, once needed
    std::string head, tail;         // of an encoded page, around its body
    std::unique_ptr<char[]> page;   // `pageRoom` bytes, as the largest page needed
    std::size_t pageRoom = 0;

    // Room for `size` bytes in `page`, keeping its first `keep`.
    void pageFor(std::size_t size, std::size_t keep) {
        if (pageRoom >= size)
            return;
        auto larger = std::make_unique<char[]>(size);
        std::copy(page.get(), page.get() + keep, larger.get());
        page = std::move(larger);
        pageRoom = size;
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

bool isEncodedPage(File& source, std::string_view inMemory, bool whole, char* buffer) {
    if (whole) {
        DecodedPage decoded;
        std::string error;
        return DecodePage(inMemory, decoded, error);
    }
    PageDecoder decoder(false);
    const auto scratch = std::make_unique<char[]>(PageDecoder::FeedRoom(kCopyChunk));
    bool ok = true;
    IoResult r = ReadPieces(source, buffer, kCopyChunk, [&](std::string_view piece) {
        char* o = scratch.get();
        ok = decoder.feedTo(piece, o);
        return ok ? IoResult{} : IoResult{EINVAL};
    });
    return r && ok && decoder.finish();
}

// One entry of a run, from opening the page to its new content in place. Pages that
// are replaced by renaming are prepared (written, not yet flushed) and then finished
// in batches: flushing many files one after the other costs little more than one,
// once the system is already writing them all out.
class PageJob {
public:
    PageJob(RunContext& run, int item, Buffers& buffers, Outcome& outcome)
        : m_run(run), m_item(static_cast<std::size_t>(item)), m_path(run.items[m_item]),
          m_target(run.options.targets.empty() ? nullptr : &run.options.targets[m_item]), m_buffers(buffers),
          m_outcome(outcome) {}

    // Everything up to the flush; true when the job waits for flush() and finish(),
    // false when it is over (done, skipped, reported, or overwritten in place).
    bool prepare();
    void flush();
    // Gives the backup and the page their names; adds the folders to flush to `folders`.
    void finish(std::map<std::string, const Folder*>& folders);
    // Drops a prepared job: its page stays as it was.
    void abandon();
    // Bytes written for the page and its backup, for the size of a batch.
    std::uint64_t written() const { return m_size + (m_backupTemp.made ? m_outcome.bytes : 0); }

private:
    void report(std::string text, int code = 0) { m_outcome.errors.push_back({std::move(text), code}); }
    // A page that ends inside something is encoded all the same, and named.
    void reportEnd(const PageEnd& end) {
        if (const std::string where = PageEndText(end); !where.empty())
            report("Die Datei " + m_path + " endet " + where +
                   ": Besucher mit JavaScript sehen deshalb die Nachricht f\xC3\xBCr Besucher ohne JavaScript mit, "
                   "oder der Rest der Seite fehlt ihnen. Die Datei ist trotzdem verschl\xC3\xBCsselt.");
    }
    std::string copyFailed() const { return std::string(m_run.texts.copyFailed); }
    std::string real() const { return m_dir.path() + m_name; }
    // Opens the folders the page, its backup and its target lie in; false once reported.
    bool locate();
    bool openSource();
    bool unchanged();
    // A target that already holds exactly the result is left as it is.
    bool targetHoldsResult();
    // Writes the new content into `out` at its current position; false once reported.
    bool writeContent(File& out);
    // Writes the backup under a temporary name; false when it could not (reported).
    bool writeBackup();
    // Gives the written backup its name; false when it could not (reported).
    bool nameBackup();
    // The page is left as another writer made it; the backup made for it goes.
    void refuseChanged();
    void replaceInPlace(OwnFile& temp);
    // The whole new page in the temporary folder, where the page's own takes no file.
    bool createInTempFolder(OwnFile& temp);

    RunContext& m_run;
    std::size_t m_item;
    const std::string& m_path;
    const std::string* m_target; // where the result goes instead of the page, or null
    Buffers& m_buffers;
    Outcome& m_outcome;

    bool m_rooted = false;    // below a folder of a whole site, reached without links
    Folder m_dir;             // the page's folder (for a named link: its target's)
    std::string m_name;       // the page's name in it
    Folder m_ownBackupDir;    // where backups go, unless beside the page in m_dir
    const Folder* m_backupDir = nullptr;
    std::string m_backupBase; // the name a backup's name is made from
    Folder m_targetDir;
    std::string m_targetName;
    File m_source;
    FileIdentity m_before;
    std::string_view m_original;
    bool m_inMemory = false;
    bool m_asIs = false; // the result is the source unchanged (a skipped page copied to its target)
    std::uint64_t m_size = 0;
    std::string m_backupName; // in *m_backupDir, once it has it
    OwnFile m_temp;           // the new content, beside the page or its target
    OwnFile m_backupTemp;     // the backup, before it has its name
    bool m_failed = false;
};

bool PageJob::locate() {
    const std::string* root = m_run.options.roots.empty() ? nullptr : &m_run.options.roots[m_item];
    const bool inPlace = m_target == nullptr;
    std::string relative;
    m_rooted = root != nullptr && !root->empty();
    if (m_rooted) {
        // Below a folder of a whole site nothing is reached through a link: a folder
        // swapped for one meanwhile stops the page instead of leading elsewhere.
        relative = m_path.substr(root->size());
        if (IoResult r = m_dir.openBeneath(m_run.roots.at(*root), DirectoryPart(relative)); !r) {
            report(cannotOpen(m_path), r.code);
            return false;
        }
        m_name = FileNamePart(relative);
        m_backupBase = m_name;
    } else {
        // A file named by itself: a link leads to the page it names.
        const std::string real = LinkTarget(m_path);
        if (IoResult r = m_dir.open(DirectoryPart(real)); !r) {
            report(cannotOpen(m_path), r.code);
            return false;
        }
        m_name = FileNamePart(real);
        m_backupBase = FileNamePart(m_path);
        relative = m_backupBase;
    }
    if (inPlace && m_run.options.backup) {
        IoResult r;
        if (!m_run.options.backupDir.empty())
            r = m_ownBackupDir.makeBeneath(m_run.backupRoot, DirectoryPart(relative));
        else if (!m_rooted)
            r = m_ownBackupDir.open(DirectoryPart(m_path)); // beside a link as beside a file
        m_backupDir = m_ownBackupDir.isOpen() ? &m_ownBackupDir : &m_dir;
        if (!r) {
            report(cannotCreate(m_backupDir->path() + m_backupBase), r.code);
            return false;
        }
    }
    if (!inPlace) {
        const std::string& targetRoot = m_run.options.targetRoot;
        IoResult r = targetRoot.empty() ? m_targetDir.open(DirectoryPart(*m_target))
                                        : m_targetDir.makeBeneath(m_run.targetRoot,
                                                                  DirectoryPart(m_target->substr(targetRoot.size())));
        m_targetName = FileNamePart(*m_target);
        if (!r) {
            if (r.code == ELOOP || r.code == ENOTDIR)
                report(linkInTarget(*m_target));
            else
                report(cannotCreate(*m_target), r.code);
            return false;
        }
    }
    return true;
}

bool PageJob::openSource() {
    const bool inPlace = m_target == nullptr;
    if (IoResult r = m_source.openIn(m_dir, m_name, inPlace ? File::Mode::ReadWrite : File::Mode::Read); !r) {
        report(cannotOpen(m_path), r.code);
        return false;
    }
    if (IoResult r = m_source.tryLock(); !r && (r.code == EWOULDBLOCK || r.code == EAGAIN)) {
        report(lockedByOther(m_path));
        return false;
    }
    if (IoResult r = m_source.identity(m_before); !r) {
        report(cannotOpen(m_path), r.code);
        return false;
    }
    // A named file (or link) must still lead to the file that was opened and locked.
    struct stat st {};
    if (!m_rooted &&
        (::stat(m_path.c_str(), &st) != 0 || st.st_dev != m_before.device || st.st_ino != m_before.inode)) {
        report(changedMeanwhile(m_path));
        return false;
    }
    return true;
}

bool PageJob::unchanged() {
    FileIdentity now;
    if (!m_source.identity(now) || !now.unchanged(m_before))
        return false;
    struct stat st {};
    return m_dir.stat(m_name, st) && st.st_dev == m_before.device && st.st_ino == m_before.inode;
}

bool PageJob::targetHoldsResult() {
    File old;
    FileIdentity id;
    if (!old.openIn(m_targetDir, m_targetName, File::Mode::Read) || !old.identity(id) || id.size != m_size ||
        id.permissions != (m_before.permissions & 0777))
        return false;
    std::vector<char> theirs(kCopyChunk);
    std::uint64_t at = 0;
    IoResult r = ReadPieces(m_temp.file, m_buffers.copy.get(), kCopyChunk, [&](std::string_view piece) {
        if (!old.readExact(theirs.data(), piece.size()) || std::memcmp(theirs.data(), piece.data(), piece.size()) != 0)
            return IoResult{ECANCELED};
        at += piece.size();
        return IoResult{};
    });
    return r && at == m_size;
}
bool PageJob::writeContent(File& out) {
    if (m_asIs) {
        IoResult r = m_inMemory ? out.write(m_original.data(), m_original.size())
                                : copyAll(m_source, out, m_buffers.copy.get());
        m_size = m_outcome.bytes;
        if (!r)
            report(copyFailed(), r.code);
        return bool(r);
    }
    if (m_run.direction == Direction::Encrypt && m_inMemory) {
        Buffers& b = m_buffers;
        PageEncoder encoder(m_run.alnum);
        b.head.clear();
        b.tail.clear();
        encoder.begin(ExaminePage(m_original), b.head);
        // The whole page in one buffer, written at once; the body escaped straight into it.
        const std::size_t bodyAt = b.head.size();
        b.pageFor(bodyAt + encoder.bodyRoom(m_original.size()), 0);
        std::copy(b.head.begin(), b.head.end(), b.page.get());
        const char* end = encoder.bodyTo(m_original, b.page.get() + bodyAt);
        encoder.end(m_run.options.message, b.tail);
        const auto bodyEnd = static_cast<std::size_t>(end - b.page.get());
        b.pageFor(bodyEnd + b.tail.size(), bodyEnd);
        std::copy(b.tail.begin(), b.tail.end(), b.page.get() + bodyEnd);
        m_size = bodyEnd + b.tail.size();
        if (IoResult r = out.write(b.page.get(), m_size); !r) {
            report(copyFailed(), r.code);
            return false;
        }
        reportEnd(FindPageEnd(m_original));
        return true;
    }
    if (m_run.direction == Direction::Encrypt) {
        PageEncoder encoder(m_run.alnum);
        PageEnd end;
        if (IoResult r = encoder.encodeFile(m_source, out, m_run.options.message, m_size, &end); !r) {
            // Read twice, it must be the same both times, or the page would not be it.
            if (unchanged())
                report(copyFailed(), r.code);
            else
                report(changedMeanwhile(m_path));
            return false;
        }
        reportEnd(end);
        return true;
    }
    PageDecoder decoder(false);
    bool isPage = false;
    if (IoResult r = decoder.decodeFile(m_source, out, isPage, m_size); !r) {
        report(copyFailed(), r.code);
        return false;
    }
    if (!isPage) {
        report("Die Datei " + m_path + " ist keine verschl\xC3\xBCsselte HTML-Datei!");
        return false;
    }
    return true;
}

bool PageJob::writeBackup() {
    OwnFile& temp = m_backupTemp;
    IoResult r = createBeside(*m_backupDir, m_backupBase, temp);
    if (r)
        r = m_inMemory ? temp.file.write(m_original.data(), m_original.size())
                       : copyAll(m_source, temp.file, m_buffers.copy.get());
    // A private page keeps a private backup: it gets the page's owner, group and
    // attributes (access lists) where it may; where not, the rights of a group that is
    // not the page's are dropped.
    if (r) {
        const bool carried = CarryOwnerAndAttributes(m_source, m_before, temp.file);
        r = temp.file.setPermissions(m_before.permissions & (carried ? 0777 : 0707));
    }
    if (!r) {
        temp.remove();
        report(cannotCreate(m_backupDir->path() + backupNameIn(*m_backupDir, m_backupBase)), r.code);
        return false;
    }
    temp.file.startWriteback();
    return true;
}

bool PageJob::nameBackup() {
    OwnFile& temp = m_backupTemp;
    std::string name = backupNameIn(*m_backupDir, m_backupBase);
    IoResult r = temp.file.sync();
    for (int tries = 0; r && tries < kBackupNameTries; ++tries) {
        r = m_backupDir->renameNoReplace(temp.name, *m_backupDir, name);
        if (r) {
            temp.made = false;
            temp.file.close();
            m_backupName = name;
            return true;
        }
        if (r.code != EEXIST)
            break;
        // Someone took the name meanwhile; the next free one serves.
        name = backupNameIn(*m_backupDir, m_backupBase);
        r = {};
    }
    temp.remove();
    report(cannotCreate(m_backupDir->path() + name), r.code);
    return false;
}

void PageJob::flush() {
    if (IoResult r = m_temp.file.sync(); !r) {
        report(copyFailed(), r.code);
        m_failed = true;
    }
}

void PageJob::finish(std::map<std::string, const Folder*>& folders) {
    if (m_failed) {
        abandon();
        return;
    }
    if (m_backupTemp.made)
        nameBackup();
    if (!unchanged()) {
        refuseChanged();
        abandon();
        return;
    }
    const Folder& into = m_target != nullptr ? m_targetDir : m_dir;
    const std::string& name = m_target != nullptr ? m_targetName : m_name;
    if (IoResult r = m_temp.folder->replace(m_temp.name, into, name); !r) {
        report(m_target != nullptr ? cannotCreate(*m_target) : copyFailed(), r.code);
        abandon();
        return;
    }
    m_temp.made = false;
    m_temp.file.close();
    m_source.close();
    m_outcome.done = !m_asIs;
    // The page's new name, and the backup's beside it, are flushed once per folder and batch.
    folders.try_emplace(into.path(), &into);
    if (!m_backupName.empty())
        folders.try_emplace(m_backupDir->path(), m_backupDir);
}

void PageJob::abandon() {
    m_temp.remove();
    m_backupTemp.remove();
    m_source.close();
}

void PageJob::refuseChanged() {
    report(changedMeanwhile(m_path));
    if (!m_backupName.empty())
        m_backupDir->remove(m_backupName);
}

void PageJob::replaceInPlace(OwnFile& temp) {
    if (!unchanged()) {
        refuseChanged();
        return;
    }
    bool touched = false;
    auto fromMemory = [&](std::uint64_t begin, std::uint64_t end) {
        return m_source.write(m_buffers.page.get() + begin, static_cast<std::size_t>(end - begin));
    };
    auto fromTemp = [&](std::uint64_t begin, std::uint64_t end) {
        return copyRange(temp.file, m_source, begin, end, m_buffers.copy.get());
    };
    const bool memory = m_inMemory && !m_asIs && m_run.direction == Direction::Encrypt;
    const IoResult copied =
        memory ? copyBack(m_source, m_size, touched, fromMemory) : copyBack(m_source, m_size, touched, fromTemp);
    if (copied) {
        m_outcome.done = true;
        return;
    }
    // Once the page is partly overwritten the new file is the only whole copy.
    if (touched) {
        report(copyFailed() + std::string(m_run.texts.keptIn) + temp.path() + ".", copied.code);
        temp.keep(m_size);
    } else {
        report(copyFailed(), copied.code);
    }
}


bool PageJob::createInTempFolder(OwnFile& temp) {
    temp.remove();
    temp.folder = &m_run.tempFolder;
    const std::string prefix = TempFolderPrefix(m_name);
    if (!m_run.tempFolder.isOpen()) {
        temp.name = prefix + "XXXXXX.tmp";
        return false;
    }
    // Locked while it is the run's, so that another run's sweep leaves it alone; one
    // that a sweep took meanwhile is made anew.
    for (int tries = 0; tries < 3; ++tries) {
        if (!m_run.tempFolder.createUnique(prefix, temp.file, temp.name))
            return false;
        temp.made = true;
        FileIdentity made;
        struct stat st {};
        if (temp.file.tryLock() && temp.file.identity(made) && m_run.tempFolder.stat(temp.name, st) &&
            st.st_ino == made.inode && st.st_dev == made.device)
            return true;
        temp.remove();
    }
    return false;
}

bool PageJob::prepare() {
    const bool inPlace = m_target == nullptr;
    if (m_run.direction == Direction::Encrypt && IsReadAsXml(m_path)) {
        report(ReadAsXmlText(m_path));
        return false;
    }
    if (!locate() || !openSource())
        return false;
    if (inPlace) {
        m_run.leftovers.removeFor(m_dir, m_name);
        if (m_backupDir != nullptr && m_backupDir != &m_dir)
            m_run.leftovers.removeFor(*m_backupDir, m_backupBase);
    }

    // A source that fits in memory is read once; any other is read in pieces as often
    // as it is needed.
    std::size_t got = 0;
    if (!m_buffers.source)
        m_buffers.source = std::make_unique<char[]>(kInMemory + 1);
    if (IoResult r = m_source.read(m_buffers.source.get(), kInMemory + 1, got); !r) {
        report(copyFailed(), r.code);
        return false;
    }
    m_original = std::string_view(m_buffers.source.get(), got);
    m_inMemory = got <= kInMemory;
    m_outcome.bytes = m_inMemory ? got : m_before.size;

    if (m_run.direction == Direction::Encrypt && m_run.options.skipEncoded &&
        isEncodedPage(m_source, m_original, m_inMemory, m_buffers.copy.get())) {
        m_outcome.skipped = true;
        if (inPlace)
            return false;
        m_asIs = true;
    }

    if (!inPlace) {
        if (IoResult r = createBeside(m_targetDir, m_targetName, m_temp); !r) {
            report(cannotCreate(*m_target), r.code);
            return false;
        }
        if (!writeContent(m_temp.file))
            return false;
        // An unchanged result keeps its file, time and inode: syncing tools see nothing new.
        if (targetHoldsResult()) {
            m_temp.remove();
            m_outcome.done = !m_asIs;
            return false;
        }
        m_temp.file.setPermissions(m_before.permissions & 0777);
        m_temp.file.startWriteback();
        return true;
    }

    // The new content goes into a new file beside the page, renamed over it when
    // complete. Where a rename would change what the page is (more names than one,
    // an owner or attributes the new file cannot carry, a folder without room for a
    // new name), it is overwritten in place, but only from a whole, flushed copy.
    OwnFile& temp = m_temp;
    bool byRename = m_before.links == 1;
    IoResult made = createBeside(m_dir, m_name, temp);
    // Where the new file cannot carry what the page has, the page is overwritten in place.
    if (made && byRename &&
        !(CarryOwnerAndAttributes(m_source, m_before, temp.file) && temp.file.setPermissions(m_before.permissions))) {
        byRename = false;
        made = createBeside(m_dir, m_name, temp);
    }
    const bool beside = bool(made);
    if (!made) {
        byRename = false;
        if (!createInTempFolder(temp)) {
            report(cannotCreate(m_run.tempFolder.isOpen() ? temp.path() : TempDirectory() + temp.name));
            return false;
        }
    }
    if (!writeContent(temp.file)) {
        abandon();
        return false;
    }
    if (m_run.cancelled()) {
        m_outcome.cancelled = true;
        abandon();
        return false;
    }
    if (byRename) {
        temp.file.startWriteback();
        if (m_run.options.backup)
            writeBackup();
        return true;
    }
    // In place: the whole new page and the backup are on the disk before the first
    // byte of the page is overwritten.
    if (IoResult r = temp.file.sync(); !r) {
        report(copyFailed(), r.code);
        abandon();
        return false;
    }
    if (m_run.options.backup && writeBackup() && nameBackup())
        m_backupDir->sync();
    // Only now, when the page is about to be overwritten, does the copy become the one
    // a later run must not sweep away: a run killed before this leaves nothing to keep.
    const std::string kept = beside ? KeptCopyName(besidePrefix(m_name), temp.name)
                                    : KeptCopyName(TempFolderPrefix(m_name), temp.name);
    const bool renamed = bool(temp.folder->renameNoReplace(temp.name, *temp.folder, kept));
    if (renamed)
        temp.name = kept;
    if (!renamed || !temp.folder->sync()) {
        report(copyFailed());
        abandon();
        return false;
    }
    replaceInPlace(temp);
    abandon(); // a copy kept for a failed overwrite is no longer ours to remove
    return false;
}

// Starts `work` on a thread of its own, unless the system has no more for this process
// (a limit on processes, say): then the caller does with the threads it has.
template <class Work> bool startThread(std::vector<std::thread>& threads, Work&& work) {
    int error = 0;
    if (testing::TakeFault(testing::Call::Thread, error))
        return false;
    try {
        threads.emplace_back(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Which entries stand for the same file as an earlier one: those must wait for it,
// so a page listed twice is still done twice, in list order.
std::vector<int> earlierSameFile(const std::vector<std::string>& items, int jobs) {
    using Identity = std::pair<dev_t, ino_t>;
    constexpr Identity kNone{0, 0};
    std::vector<Identity> identity(items.size(), kNone);
    auto look = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (struct stat st {}; ::stat(items[i].c_str(), &st) == 0)
                identity[i] = {st.st_dev, st.st_ino};
    };
    // On a large site this is a stat per page before any worker starts: shared out too.
    constexpr std::size_t kPerThread = 512;
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)),
                                                      (items.size() + kPerThread - 1) / kPerThread);
    if (threads <= 1) {
        look(0, items.size());
    } else {
        std::vector<std::thread> lookers;
        const std::size_t share = (items.size() + threads - 1) / threads;
        for (std::size_t from = 0; from < items.size(); from += share) {
            const std::size_t to = std::min(items.size(), from + share);
            if (!startThread(lookers, [&look, from, to] { look(from, to); }))
                look(from, to);
        }
        for (std::thread& t : lookers)
            t.join();
    }
    std::vector<int> earlier(items.size(), -1);
    std::map<Identity, int> last;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (identity[i] == kNone)
            continue;
        auto [it, fresh] = last.try_emplace(identity[i], static_cast<int>(i));
        if (!fresh) {
            earlier[i] = it->second;
            it->second = static_cast<int>(i);
        }
    }
    return earlier;
}

// Prepared pages waiting for their flush and names.
constexpr std::size_t kBatchPages = 16;
constexpr std::uint64_t kBatchBytes = 16 * 1024 * 1024;

struct Batch {
    std::vector<std::unique_ptr<PageJob>> jobs;
    std::vector<int> items;
    std::uint64_t bytes = 0;

    bool full() const { return jobs.size() >= kBatchPages || bytes >= kBatchBytes; }
    // Flushes every file first, then names them all, then flushes their folders once.
    template <class Done> void commit(bool cancelled, Done&& done) {
        if (cancelled) {
            for (auto& job : jobs)
                job->abandon();
        } else {
            for (auto& job : jobs)
                job->flush();
            std::map<std::string, const Folder*> folders;
            for (auto& job : jobs)
                job->finish(folders);
            for (const auto& [path, folder] : folders)
                folder->sync();
        }
        jobs.clear();
        done(items);
        items.clear();
        bytes = 0;
    }
};

int runFiles(Direction direction, const std::vector<std::string>& items, const RunOptions& options,
             MessageSink& messages) {
    const AlnumTable& alnum = options.alnum != nullptr ? *options.alnum : SystemAlnumTable();
    const Texts& texts = direction == Direction::Encrypt ? kEncryptTexts : kDecryptTexts;
    RunContext context{direction, items, options, alnum, texts, {}, {}, {}, {}, {}};
    // Opened once, before any page: a folder swapped for a link later changes nothing.
    // Folders that cannot be opened leave their pages to be reported one by one.
    for (const std::string& root : options.roots)
        if (!root.empty() && context.roots.count(root) == 0)
            context.roots[root].open(root);
    if (!options.targetRoot.empty())
        context.targetRoot.open(options.targetRoot);
    if (!options.backupDir.empty())
        context.backupRoot.open(options.backupDir);
    if (options.targets.empty() && !items.empty() && context.tempFolder.open(TempDirectory()))
        sweepTempFolder(context.tempFolder);
    RunSummary summaryOwn;
    RunSummary& summary = options.summary != nullptr ? *options.summary : summaryOwn;
    summary = {};
    const int total = static_cast<int>(items.size());
    const int jobs = std::clamp(options.jobs, 1, std::max(1, total));
    const std::vector<int> earlier = earlierSameFile(items, jobs);
    std::vector<Outcome> outcomes(static_cast<std::size_t>(total));
    // Set by the worker that did the entry, read by the thread that delivers it.
    const auto finished = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(total));

    // Entries are handed to the messages and the progress in list order, each once
    // it and all before it are over.
    int delivered = 0;
    std::atomic<bool> stopped = false;
    auto deliverReady = [&] {
        while (!stopped && delivered < total && finished[static_cast<std::size_t>(delivered)]) {
            const Outcome& outcome = outcomes[static_cast<std::size_t>(delivered)];
            for (const Outcome::Error& e : outcome.errors)
                messages.fileError(e.text, items[static_cast<std::size_t>(delivered)], e.code);
            summary.reported += static_cast<int>(outcome.errors.size());
            summary.done += outcome.done ? 1 : 0;
            summary.skipped += outcome.skipped ? 1 : 0;
            summary.bytes += outcome.bytes;
            ++delivered;
            if (options.progress)
                options.progress(delivered, total);
            stopped = outcome.cancelled;
        }
    };

    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;
    int working = jobs;
    // One worker's loop: takes the next entry, prepares it, and finishes its batch
    // when it is full, when the entry must wait for an earlier one of the same file
    // (which may sit in this batch, or in another worker's that waits for this one),
    // and at the end.
    auto worker = [&](bool alone) {
        Buffers buffers;
        Batch batch;
        std::unique_lock lock(mutex, std::defer_lock);
        // A whole batch at once, so the delivering thread is woken once per batch.
        auto markDone = [&](const std::vector<int>& done) {
            if (done.empty())
                return;
            if (!alone)
                lock.lock();
            for (int item : done)
                finished[static_cast<std::size_t>(item)] = true;
            if (!alone) {
                changed.notify_all();
                lock.unlock();
            } else {
                deliverReady();
            }
        };
        auto commit = [&] { batch.commit(context.cancelled(), markDone); };
        for (;;) {
            if (!alone)
                lock.lock();
            const bool over = next >= total || context.cancelled() || stopped;
            const int i = over ? -1 : next++;
            const int before = over ? -1 : earlier[static_cast<std::size_t>(i)];
            const bool mustWait = before >= 0 && !finished[static_cast<std::size_t>(before)];
            if (!alone)
                lock.unlock();
            if (over)
                break;
            if (mustWait) {
                commit();
                if (!alone) {
                    lock.lock();
                    changed.wait(lock, [&] { return finished[static_cast<std::size_t>(before)].load(); });
                    lock.unlock();
                }
            }
            auto job = std::make_unique<PageJob>(context, i, buffers, outcomes[static_cast<std::size_t>(i)]);
            if (job->prepare()) {
                batch.bytes += job->written();
                batch.jobs.push_back(std::move(job));
                batch.items.push_back(i);
                if (batch.full())
                    commit();
            } else {
                job.reset();
                // Entries after a waiting batch are delivered with it, in order.
                markDone({i});
            }
        }
        commit();
        if (!alone) {
            lock.lock();
            --working;
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    if (jobs > 1) {
        while (static_cast<int>(threads.size()) < jobs && startThread(threads, [&worker] { worker(false); })) {
        }
        // Those that could not be started are not waited for.
        std::lock_guard lock(mutex);
        working = static_cast<int>(threads.size()) - (jobs - working);
    }
    if (threads.empty()) {
        worker(true);
    } else {
        {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] {
                    return working == 0 ||
                           (!stopped && delivered < total && finished[static_cast<std::size_t>(delivered)]);
                });
                // Messages go out on this thread only; the workers go on meanwhile.
                lock.unlock();
                deliverReady();
                lock.lock();
                if (stopped)
                    next = total;
                if (working == 0)
                    break;
            }
        }
        for (std::thread& t : threads)
            t.join();
        deliverReady();
    }
    if (!stopped && !context.cancelled() && delivered == total)
        messages.information(texts.done, kDoneCaption);
    return summary.reported;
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

namespace mantelix {

bool IsRunFileName(std::string_view name) {
    return name.size() > kRunTempMark.size() + 5 && name.front() == '.' && name.substr(name.size() - 4) == ".tmp" &&
           name.find(kRunTempMark) != std::string_view::npos;
}

bool IsReadAsXml(std::string_view path) {
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "xhtml" || ext == "xht" || ext == "xml";
}

} // namespace mantelix

namespace mantelix {

std::string ReadAsXmlText(const std::string& path) {
    return "Die Datei " + path +
           " wird vom Browser als XML gelesen und kann nicht verschl\303\274sselt werden; sie bleibt, wie sie ist!";
}

std::string RunTempPrefix(const std::string& name) { return besidePrefix(name); }

bool IsRunTempName(const std::string& name) { return isBesideTemp(name); }

} // namespace mantelix
