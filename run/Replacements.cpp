// SPDX-License-Identifier: MIT
#include "run/Replacements.h"

#include "platform/FileSystem.h"
#include "run/Backups.h"
#include "run/Leftovers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace mantelix::run {

namespace {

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

// What writing a page's new content says of it (where the page ends) holds only once
// that content is in place: a page left as it was keeps its errors, not these notes.
class ContentNotes {
public:
    bool write(Page& page, File& out) {
        m_from = page.outcome.errors.size();
        const bool written = page.writeContent(out);
        m_to = written ? page.outcome.errors.size() : m_from;
        return written;
    }
    // The content is kept where a message names it, and its notes with it.
    void keep() { m_from = m_to; }
    void dropUnlessDone(Page& page) {
        auto& errors = page.outcome.errors;
        if (!page.outcome.done && m_from < m_to && m_to <= errors.size())
            errors.erase(errors.begin() + static_cast<std::ptrdiff_t>(m_from),
                         errors.begin() + static_cast<std::ptrdiff_t>(m_to));
        m_from = m_to = 0;
    }

private:
    std::size_t m_from = 0, m_to = 0;
};

// The ways that write a new file and rename it into place once a batch has flushed it.
class RenamedIntoPlace : public Replacement {
public:
    void flush() override {
        if (IoResult r = m_temp.file.sync(); !r) {
            m_page.report(m_page.copyFailed(), r.code);
            m_failed = true;
        }
        flushMore();
    }

protected:
    explicit RenamedIntoPlace(Page& page) : m_page(page) {}

    // What else of the page is flushed with it, before any rename of the batch.
    virtual void flushMore() {}

    // Whether the flushed file may take the page's place: it was flushed, and the page
    // is still as it was read. A page changed meanwhile is named and left to its writer.
    bool mayPlace() {
        if (!m_failed && m_page.unchanged())
            return true;
        if (!m_failed)
            m_page.report(changedMeanwhile(m_page.path));
        return false;
    }

    // Renames the new file to `name` in `into`; `failed` is the message where it cannot.
    bool place(const Folder& into, const std::string& name, const std::string& failed, FoldersToFlush& folders) {
        if (IoResult r = m_temp.folder->replace(m_temp.name, into, name); !r) {
            m_page.report(failed, r.code);
            return false;
        }
        m_temp.placed();
        m_page.source.close();
        m_page.outcome.done = !m_page.asIs;
        // Noting the folder may find no memory; the page has its name all the same.
        if (int unused = 0; testing::TakeFault(testing::Call::Placed, unused))
            throw std::bad_alloc();
        folders.try_emplace(into.path(), &into);
        m_named[0] = &into;
        return true;
    }

    void folderNotFlushed(const std::string& path, int code) override {
        for (const Folder* folder : m_named)
            if (folder != nullptr && folder->path() == path) {
                m_page.report(m_page.copyFailed(), code);
                return;
            }
    }

    Page& m_page;
    OwnFile m_temp;
    ContentNotes m_notes;
    bool m_failed = false;
    const Folder* m_named[2] = {}; // the folders that took its new names: the page's, the backup's
};

// The result goes into the output folder: a new file beside its target, renamed over
// it; a target that already holds exactly the result is left as it is.
class WriteToTarget final : public RenamedIntoPlace {
public:
    explicit WriteToTarget(Page& page) : RenamedIntoPlace(page) {}

    bool prepare() override {
        Page& p = m_page;
        if (IoResult r = createBeside(p.targetDir, p.targetName, m_temp); !r) {
            p.report(cannotCreate(*p.target), r.code);
            return false;
        }
        if (!m_notes.write(p, m_temp.file))
            return false;
        // An unchanged result keeps its file, time and inode: syncing tools see nothing new.
        if (targetHoldsResult()) {
            m_temp.remove();
            p.outcome.done = !p.asIs;
            return false;
        }
        m_temp.file.setPermissions(p.before.permissions & 0777);
        m_temp.file.startWriteback();
        return true;
    }

    void finish(FoldersToFlush& folders) override {
        Page& p = m_page;
        if (!mayPlace() || !place(p.targetDir, p.targetName, cannotCreate(*p.target), folders))
            abandon();
    }

    void abandon() override {
        m_temp.remove();
        m_notes.dropUnlessDone(m_page);
        m_page.source.close();
    }

    std::uint64_t written() const override { return m_page.size; }

private:
    bool targetHoldsResult() {
        Page& p = m_page;
        File old;
        FileIdentity id;
        if (!old.openIn(p.targetDir, p.targetName, File::Mode::Read) || !old.identity(id) || id.size != p.size ||
            id.permissions != (p.before.permissions & 0777))
            return false;
        std::vector<char> theirs(kCopyChunk);
        std::uint64_t at = 0;
        IoResult r = ReadPieces(m_temp.file, p.buffers.copy.get(), kCopyChunk, [&](std::string_view piece) {
            if (!old.readExact(theirs.data(), piece.size()) ||
                std::memcmp(theirs.data(), piece.data(), piece.size()) != 0)
                return IoResult{ECANCELED};
            at += piece.size();
            return IoResult{};
        });
        return r && at == p.size;
    }
};

// In place, by a new file beside the page with everything the page is (permission
// bits, owner, group, attributes), renamed over it once it is whole and flushed.
class RenameBeside final : public RenamedIntoPlace {
public:
    enum class Fit { Carries, CannotCarry, NoRoom };

    explicit RenameBeside(Page& page) : RenamedIntoPlace(page) {}

    // Whether the page can be replaced this way: one name only, a folder that takes a
    // new file, and a new file that can be given the page's owner and attributes.
    Fit fit() {
        Page& p = m_page;
        if (p.before.links != 1 && !p.keepsOtherNames())
            return Fit::CannotCarry;
        if (!createBeside(p.dir, p.name, m_temp))
            return Fit::NoRoom;
        if (!CarryOwnerAndAttributes(p.source, p.before, m_temp.file) ||
            !m_temp.file.setPermissions(p.before.permissions)) {
            m_temp.remove();
            return Fit::CannotCarry;
        }
        return Fit::Carries;
    }

    bool prepare() override {
        Page& p = m_page;
        if (!m_notes.write(p, m_temp.file)) {
            abandon();
            return false;
        }
        if (p.run.cancelled()) {
            p.outcome.cancelled = true;
            abandon();
            return false;
        }
        m_temp.file.startWriteback();
        if (p.run.options.backup)
            m_backup.write(p);
        return true;
    }

    void finish(FoldersToFlush& folders) override {
        Page& p = m_page;
        if (m_failed) {
            abandon();
            return;
        }
        if (m_backup.written())
            m_backup.name(p);
        if (!mayPlace()) {
            m_backup.withdraw(p);
            abandon();
            return;
        }
        if (!place(p.dir, p.name, p.copyFailed(), folders)) {
            abandon();
            return;
        }
        // The backup's new name is flushed with the page's, once per folder and batch.
        if (m_backup.named()) {
            folders.try_emplace(p.backupDir->path(), p.backupDir);
            m_named[1] = p.backupDir;
        }
    }

    void abandon() override {
        m_temp.remove();
        m_backup.drop();
        m_notes.dropUnlessDone(m_page);
        m_page.source.close();
    }

    std::uint64_t written() const override {
        return m_page.size + (m_backup.written() ? m_page.outcome.bytes : 0);
    }

private:
    // The backup too: a batch flushes all its files and then renames them, rather than
    // waiting for each backup's flush between the renames of the pages before it.
    void flushMore() override {
        if (!m_failed)
            m_backup.flush();
    }

    Backup m_backup;
};

// In place, where a rename would change what the page is (more names than one, an
// owner or attributes a new file cannot carry, a folder without room for a new name):
// overwritten, but only from a whole, flushed copy, beside the page or in the
// temporary folder. It never waits for a batch.
class OverwriteInPlace final : public Replacement {
public:
    OverwriteInPlace(Page& page, bool roomBeside) : m_page(page), m_roomBeside(roomBeside) {}

    bool prepare() override {
        Page& p = m_page;
        const bool beside = m_roomBeside && createBeside(p.dir, p.name, m_temp);
        if (!beside && !createInTempFolder()) {
            p.report(cannotCreate(p.run.tempFolder.isOpen() ? m_temp.path() : TempDirectory() + m_temp.name));
            return false;
        }
        if (!m_notes.write(p, m_temp.file)) {
            abandon();
            return false;
        }
        if (p.run.cancelled()) {
            p.outcome.cancelled = true;
            abandon();
            return false;
        }
        // The whole new page and the backup are on the disk before the first byte of
        // the page is overwritten.
        if (IoResult r = m_temp.file.sync(); !r) {
            p.report(p.copyFailed(), r.code);
            abandon();
            return false;
        }
        if (p.run.options.backup && m_backup.write(p) && m_backup.name(p)) {
            // A name a power cut may still take is no backup: the page goes on without one.
            if (IoResult r = p.backupDir->sync(); !r) {
                m_backup.withdraw(p);
                p.report(cannotCreate(p.backupDir->path() + BackupNameIn(*p.backupDir, p.backupBase)), r.code);
            }
        }
        // Only now, when the page is about to be overwritten, does the copy become the
        // one a later run must not sweep away: a run killed before this leaves nothing
        // to keep.
        std::string kept = beside ? KeptCopyName(RunTempPrefix(p.name), m_temp.name)
                                  : KeptCopyName(TempFolderPrefix(p.name), m_temp.name);
        const bool renamed = bool(m_temp.folder->renameNoReplace(m_temp.name, *m_temp.folder, kept));
        if (renamed)
            m_temp.name = std::move(kept); // allocates nothing once the file has the name
        if (!renamed || !m_temp.folder->sync()) {
            p.report(p.copyFailed());
            abandon();
            return false;
        }
        overwrite();
        abandon(); // a copy kept for a failed overwrite is no longer ours to remove
        return false;
    }

    void abandon() override {
        m_temp.remove();
        m_backup.drop();
        m_notes.dropUnlessDone(m_page);
        m_page.source.close();
    }

    std::uint64_t written() const override { return m_page.size; }

private:
    // The whole new page in the temporary folder, locked while it is the run's, so that
    // another run's sweep leaves it alone; one that a sweep took meanwhile is made anew.
    bool createInTempFolder() {
        Page& p = m_page;
        m_temp.remove();
        m_temp.folder = &p.run.tempFolder;
        const std::string prefix = TempFolderPrefix(p.name);
        if (!p.run.tempFolder.isOpen()) {
            m_temp.name = prefix + "XXXXXX.tmp";
            return false;
        }
        for (int tries = 0; tries < 3; ++tries) {
            if (!p.run.tempFolder.createUnique(prefix, m_temp.file, m_temp.name))
                return false;
            m_temp.made = true;
            FileIdentity made;
            struct stat st {};
            if (m_temp.file.tryLock() && m_temp.file.identity(made) && p.run.tempFolder.stat(m_temp.name, st) &&
                st.st_ino == made.inode && st.st_dev == made.device)
                return true;
            m_temp.remove();
        }
        return false;
    }

    void overwrite() {
        Page& p = m_page;
        if (!p.unchanged()) {
            p.report(changedMeanwhile(p.path));
            m_backup.withdraw(p);
            return;
        }
        bool touched = false;
        auto fromMemory = [&](std::uint64_t begin, std::uint64_t end) {
            return p.source.write(p.buffers.page.get() + begin, static_cast<std::size_t>(end - begin));
        };
        auto fromTemp = [&](std::uint64_t begin, std::uint64_t end) {
            return copyRange(m_temp.file, p.source, begin, end, p.buffers.copy.get());
        };
        const bool memory = p.inMemory && !p.asIs && p.run.direction == Direction::Encrypt;
        const IoResult copied =
            memory ? copyBack(p.source, p.size, touched, fromMemory) : copyBack(p.source, p.size, touched, fromTemp);
        if (copied) {
            p.outcome.done = true;
            return;
        }
        // Once the page is partly overwritten the new file is the only whole copy.
        if (touched) {
            // Kept before the message is made, which may find no memory for itself.
            m_temp.keep(p.size);
            m_notes.keep();
            p.report(p.copyFailed() + std::string(p.run.texts.keptIn) + m_temp.path() + ".", copied.code);
        } else {
            p.report(p.copyFailed(), copied.code);
        }
    }

    Page& m_page;
    bool m_roomBeside;
    OwnFile m_temp;
    Backup m_backup;
    ContentNotes m_notes;
};

// Nothing put in place: the page stays as it is (reported).
class LeftAsItIs final : public Replacement {
public:
    explicit LeftAsItIs(Page& page) : m_page(page) {}
    bool prepare() override {
        abandon();
        return false;
    }
    void abandon() override { m_page.source.close(); }
    std::uint64_t written() const override { return 0; }

private:
    Page& m_page;
};

} // namespace

std::unique_ptr<Replacement> ChooseReplacement(Page& page) {
    if (!page.inPlace())
        return std::make_unique<WriteToTarget>(page);
    auto rename = std::make_unique<RenameBeside>(page);
    const RenameBeside::Fit fit = rename->fit();
    if (fit == RenameBeside::Fit::Carries)
        return rename;
    // Overwritten, the page would change under its other names too.
    if (page.keepsOtherNames()) {
        page.report("Die Datei " + page.path +
                    " hat weitere Namen au\303\237erhalb des Vorgangs und kann nicht durch eine neue Datei ersetzt "
                    "werden; sie bleibt, wie sie ist!");
        return std::make_unique<LeftAsItIs>(page);
    }
    return std::make_unique<OverwriteInPlace>(page, fit == RenameBeside::Fit::CannotCarry);
}

} // namespace mantelix::run
