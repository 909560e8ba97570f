// SPDX-License-Identifier: MIT
#include "platform/SafeSave.h"

#include "platform/File.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <vector>

namespace mantelix {

namespace {

// Room for the unique part and ".tmp" within the longest name a folder takes.
constexpr std::size_t kMaxPrefix = 200;
constexpr std::size_t kReadChunk = 64 * 1024;

// A file left behind by a save that was killed tells by its name which file it belongs to.
std::string tempPrefix(const std::string& target) { return FileNamePart(target).substr(0, kMaxPrefix) + "."; }

// Some file systems (FAT sticks, some network mounts) can neither flush nor reserve;
// they still take the file.
bool unsupported(IoResult r) { return r.code == EINVAL || r.code == ENOTSUP || r.code == EOPNOTSUPP || r.code == ENOSYS; }

IoResult flush(File& file) {
    IoResult r = file.sync();
    return unsupported(r) ? IoResult{} : r;
}

IoResult writeFlushed(File& file, std::string_view bytes) {
    if (IoResult r = file.write(bytes.data(), bytes.size()); !r)
        return r;
    return flush(file);
}

// A new file that goes again unless it took the target's name or is kept.
class TempFile {
public:
    ~TempFile() { discard(); }

    IoResult create(const std::string& dir, const std::string& prefix) {
        discard();
        IoResult r = CreateUniqueFile(dir, prefix, m_file, m_name);
        if (!r)
            m_name.clear(); // only the pattern that was tried: no file of ours
        return r;
    }
    void discard() {
        m_file.close();
        if (!m_name.empty())
            DeleteFile(m_name);
        m_name.clear();
    }
    void keep() { m_name.clear(); }

    bool exists() const { return !m_name.empty(); }
    File& file() { return m_file; }
    const std::string& name() const { return m_name; }

private:
    File m_file;
    std::string m_name;
};

IoResult readAll(File& file, std::string& content) {
    std::vector<char> buffer(kReadChunk);
    return ReadPieces(file, buffer.data(), buffer.size(), [&](std::string_view piece) {
        content.append(piece);
        return IoResult{};
    });
}

IoResult overwrite(File& file, std::string_view bytes) {
    // A full disk shows here, before a byte of the old content is gone.
    if (IoResult r = file.reserve(bytes.size()); !r && !unsupported(r))
        return r;
    if (IoResult r = file.seek(0); !r)
        return r;
    if (IoResult r = file.write(bytes.data(), bytes.size()); !r)
        return r;
    if (IoResult r = file.truncate(bytes.size()); !r)
        return r;
    return flush(file);
}

// Writes over `target` so that it stays one file with all its names, owner and rights.
IoResult writeInPlace(File& target, std::string_view bytes, TempFile& copy) {
    std::string old;
    if (IoResult r = readAll(target, old); !r)
        return r;
    IoResult r = overwrite(target, bytes);
    if (!r && !overwrite(target, old))
        copy.keep(); // the only whole content left
    return r;
}

// Gives the new file the old one's owner, group, permission bits and extended attributes
// (access lists); false where it cannot carry them all.
bool carryOver(const File& from, const FileIdentity& old, File& to) {
    return CarryOwnerAndAttributes(from, old, to) && to.setPermissions(old.permissions);
}

} // namespace

SafeSaveResult SafeSave(const std::string& path, std::string_view bytes) {
    // Saving through a symbolic link replaces the file it names and keeps the link.
    const std::string target = LinkTarget(path);
    const std::string dir = DirectoryPart(target);
    const std::string prefix = tempPrefix(target);

    File existing;
    FileIdentity old;
    bool exists = false;
    if (IoResult r = existing.open(target, File::Mode::ReadWrite)) {
        exists = true;
        if (IoResult id = existing.identity(old); !id)
            return {id, false};
    } else if (r.code != ENOENT) {
        // Where the old file could not be overwritten, it is not replaced either.
        return {r, false};
    }

    TempFile temp;
    if (IoResult r = temp.create(dir, prefix); !r) {
        if (!exists)
            return {r, false};
        // The folder takes no new file: the copy that outlives a crash goes to the
        // temporary folder; without it a failed write still puts the old content back.
        if (!temp.create(TempDirectory(), prefix) || !writeFlushed(temp.file(), bytes))
            temp.discard();
        return {writeInPlace(existing, bytes, temp), true};
    }

    if (IoResult r = temp.file().write(bytes.data(), bytes.size()); !r)
        return {r, true};
    if (!exists) {
        // Some file systems (FAT sticks) know no permissions; the file is saved all the same.
        (void)temp.file().setPermissions(DefaultFilePermissions());
    } else if (old.links > 1 || !carryOver(existing, old, temp.file())) {
        // The new file stays as the copy that outlives a crash while the old one is overwritten.
        if (IoResult r = flush(temp.file()); !r)
            return {r, true};
        return {writeInPlace(existing, bytes, temp), true};
    }
    if (IoResult r = flush(temp.file()); !r)
        return {r, true};
    temp.file().close();
    existing.close();
    if (IoResult r = ReplaceFile(temp.name(), target); !r)
        return {r, true};
    temp.keep();
    return {SyncDirectory(dir), true};
}

} // namespace mantelix
