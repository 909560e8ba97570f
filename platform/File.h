// SPDX-License-Identifier: MIT
#pragma once

#include "platform/IoResult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace mantelix {

class Folder;

// What tells a file apart from another, and from itself after someone else wrote it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSec = 0;
    long modifiedNsec = 0;
    std::int64_t changedSec = 0;
    long changedNsec = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    unsigned permissions = 0; // the permission bits, 07777

    bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
    // Same file, and nobody changed its content or size since.
    bool unchanged(const FileIdentity& o) const {
        return sameFile(o) && size == o.size && modifiedSec == o.modifiedSec && modifiedNsec == o.modifiedNsec;
    }
};

// An untyped file over the system's descriptors. Every transfer reports an IoResult;
// nothing throws. Reads and writes move whole buffers: the loops over partial
// transfers live here so callers only see "all", "end of file" or an error.
class File {
public:
    enum class Mode {
        Read,         // existing file, read only
        ReadWrite,    // existing file, read and write, not truncated
        Create,       // create or truncate, write (and read back)
        CreateNew,    // create, fail if the name exists
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Only regular files are opened (symbolic links to them followed): a FIFO, socket,
    // device or folder gives kIoNotRegularFile (EISDIR for a folder) without blocking
    // and without a byte read or written.
    // What the name stands for is looked at before it is opened, so nothing that is
    // not a regular file is ever opened, not even without blocking.
    IoResult open(const std::string& path, Mode mode, unsigned permissions = 0666);
    // `name` in `folder`, the same way, but never through a link: a link there gives
    // ELOOP. Only Read and ReadWrite.
    IoResult openIn(const Folder& folder, const std::string& name, Mode mode);
    // Takes over a descriptor that is already open (from mkstemp, say).
    void adopt(int fd);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Reads up to `size` bytes; `got` < `size` only at end of file.
    IoResult read(void* buffer, std::size_t size, std::size_t& got);
    // Reads exactly `size` bytes; a shorter file gives kIoReadBeyondEnd.
    IoResult readExact(void* buffer, std::size_t size);
    // Writes all of `size` bytes or reports why not.
    IoResult write(const void* buffer, std::size_t size);

    IoResult seek(std::uint64_t position);
    // Where the next read or write begins.
    IoResult position(std::uint64_t& position) const;
    IoResult size(std::uint64_t& size) const;
    IoResult truncate(std::uint64_t size);
    // Makes sure the file can grow to `size` bytes without running out of space.
    IoResult reserve(std::uint64_t size);
    // Flushes content and size to the disk.
    IoResult sync();
    // Asks the system to start writing the file out now, without waiting for it, so
    // that a later sync() finds most of the work done.
    void startWriteback();
    IoResult identity(FileIdentity& id) const;
    // An advisory lock for the whole file, held until close; EWOULDBLOCK when another
    // process (or another descriptor of this one) holds it.
    IoResult tryLock();
    IoResult setOwner(uid_t owner, gid_t group);
    int descriptor() const { return m_fd; }
    // Sets the permission bits (as chmod would).
    IoResult setPermissions(unsigned permissions);

private:
    int m_fd = -1;
};

// Reads all of `file` from its start in pieces of up to `size` bytes through `buffer`
// and hands each to `onPiece(std::string_view)`, which returns an IoResult; the first
// failed read or failed `onPiece` ends the loop and is returned.
template <class OnPiece> IoResult ReadPieces(File& file, char* buffer, std::size_t size, OnPiece&& onPiece) {
    if (IoResult r = file.seek(0); !r)
        return r;
    for (;;) {
        std::size_t got = 0;
        if (IoResult r = file.read(buffer, size, got); !r)
            return r;
        if (got == 0)
            return {};
        if (IoResult r = onPiece(std::string_view(buffer, got)); !r)
            return r;
    }
}

namespace testing {
// Makes the n-th File::write from now (1-based) fail: with `error` as errno, or,
// when `error` is 0, by storing only half of its bytes and then reporting
// a full disk. Reset with ClearWriteFault. Counts across all files.
void FailNthWrite(int n, int error);
void ClearWriteFault();

// The other calls a test can make fail, each counted on its own.
enum class Call {
    Sync,
    Reserve,
    Truncate,
    Seek,
    Rename,
    Create,
    Thread,
    OpenBeneath, // the kernel's walk below a folder; ENOSYS: as if the kernel had none
    FolderSync,  // a folder's flush
    RenameFlag,  // a rename that must not replace; EINVAL: as if the file system lacked the flag
    UniqueName,  // the try of createUnique named `prefix` + "XXXXXX.tmp", not at random (error unused)
    Allocate,    // a run's buffers for a worker or a page: std::bad_alloc (error unused)
    OpenIn,      // File::openIn, after it looked at the name and before it opens it
    Placed,      // a page just renamed into place, as its folder is noted: std::bad_alloc (error unused)
};
// Makes the n-th call of that kind from now fail with `error`. ClearWriteFault
// resets these too.
void FailNthCall(Call call, int n, int error);
// Runs `action` at the n-th call of that kind from now, just before the call does
// its work, which then goes on as usual (another writer's change, say).
void OnNthCall(Call call, int n, std::function<void()> action);
// True (once) when this call is the one a test asked to fail; `error` receives its errno.
bool TakeFault(Call call, int& error);
// Every write to the system moves at most `bytes` bytes (0: no limit), as a pipe or
// a busy disk may; File::write must still write everything.
void LimitWriteSize(std::size_t bytes);
} // namespace testing

} // namespace mantelix
