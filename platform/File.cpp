// SPDX-License-Identifier: MIT
#include "platform/File.h"

#include "platform/Folder.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {

namespace {

std::atomic<int> g_writesUntilFault{0};
std::atomic<int> g_faultError{0};
constexpr int kCalls = static_cast<int>(testing::Call::Placed) + 1; // the last one
std::atomic<int> g_callsUntilFault[kCalls]{};
std::atomic<int> g_callError[kCalls]{};
std::atomic<std::size_t> g_writeLimit{0};
std::function<void()> g_callAction[kCalls];

// True when this write is the one a test asked to fail.
bool takeWriteFault() {
    int left = g_writesUntilFault.load();
    while (left > 0) {
        if (g_writesUntilFault.compare_exchange_weak(left, left - 1))
            return left == 1;
    }
    return false;
}

} // namespace

namespace testing {
void FailNthWrite(int n, int error) {
    g_faultError = error;
    g_writesUntilFault = n;
}
void ClearWriteFault() {
    g_writesUntilFault = 0;
    for (auto& c : g_callsUntilFault)
        c = 0;
    for (auto& a : g_callAction)
        a = nullptr;
    g_writeLimit = 0;
}
void FailNthCall(Call call, int n, int error) {
    g_callAction[static_cast<int>(call)] = nullptr;
    g_callError[static_cast<int>(call)] = error;
    g_callsUntilFault[static_cast<int>(call)] = n;
}
void OnNthCall(Call call, int n, std::function<void()> action) {
    g_callAction[static_cast<int>(call)] = std::move(action);
    g_callsUntilFault[static_cast<int>(call)] = n;
}
bool TakeFault(Call call, int& error) {
    auto& left = g_callsUntilFault[static_cast<int>(call)];
    int now = left.load();
    while (now > 0) {
        if (left.compare_exchange_weak(now, now - 1)) {
            if (now != 1)
                return false;
            if (auto& action = g_callAction[static_cast<int>(call)]) {
                auto run = std::move(action);
                action = nullptr;
                run();
                return false;
            }
            error = g_callError[static_cast<int>(call)];
            return true;
        }
    }
    return false;
}
void LimitWriteSize(std::size_t bytes) { g_writeLimit = bytes; }
} // namespace testing

namespace {
// The injected failure of `call`, if a test asked for one now.
bool injected(testing::Call call, IoResult& result) {
    int error = 0;
    if (!testing::TakeFault(call, error))
        return false;
    result = {error};
    return true;
}
} // namespace

File::~File() { close(); }

File::File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

namespace {

int kindError(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : kIoNotRegularFile; }

int openFlags(File::Mode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case File::Mode::Read:
        flags |= O_RDONLY;
        break;
    case File::Mode::ReadWrite:
        flags |= O_RDWR;
        break;
    case File::Mode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case File::Mode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    // Without blocking all the same, for what is swapped in between the look and the
    // open: a FIFO without a writer then does not hang it, and is refused below.
    return flags | O_NONBLOCK | O_NOCTTY;
}

// What was opened must still be a regular file, and the one that was looked at.
IoResult takeOpened(int fd, const struct stat* looked, int& out) {
    if (fd < 0)
        return {errno == ENXIO ? kIoNotRegularFile : errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return {e};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {kindError(st)};
    }
    if (looked != nullptr && (st.st_dev != looked->st_dev || st.st_ino != looked->st_ino)) {
        ::close(fd);
        return {EAGAIN};
    }
    // Of the flags F_SETFL changes, the open set only O_NONBLOCK.
    ::fcntl(fd, F_SETFL, 0);
    out = fd;
    return {};
}

} // namespace

IoResult File::open(const std::string& path, Mode mode, unsigned permissions) {
    close();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return {kindError(st)};
    if (!exists && errno != ENOENT)
        return {errno};
    int fd;
    do {
        fd = ::open(path.c_str(), openFlags(mode), static_cast<mode_t>(permissions));
    } while (fd < 0 && errno == EINTR);
    return takeOpened(fd, nullptr, m_fd);
}

IoResult File::openIn(const Folder& folder, const std::string& name, Mode mode) {
    close();
    struct stat st {};
    if (IoResult r = folder.stat(name, st); !r)
        return r;
    if (S_ISLNK(st.st_mode))
        return {ELOOP};
    if (!S_ISREG(st.st_mode))
        return {kindError(st)};
    if (IoResult r; injected(testing::Call::OpenIn, r))
        return r;
    int fd;
    do {
        fd = ::openat(folder.descriptor(), name.c_str(), openFlags(mode) | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return takeOpened(fd, &st, m_fd);
}

void File::adopt(int fd) {
    close();
    m_fd = fd;
}

void File::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

IoResult File::read(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (m_fd < 0)
        return {EBADF};
    auto* p = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = ::read(m_fd, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {errno};
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

IoResult File::readExact(void* buffer, std::size_t size) {
    std::size_t got = 0;
    IoResult r = read(buffer, size, got);
    if (!r)
        return r;
    return got == size ? IoResult{} : IoResult{kIoReadBeyondEnd};
}

IoResult File::write(const void* buffer, std::size_t size) {
    if (m_fd < 0)
        return {EBADF};
    const auto* p = static_cast<const char*>(buffer);
    if (takeWriteFault()) {
        if (g_faultError != 0)
            return {g_faultError};
        std::size_t half = size / 2;
        if (half > 0 && ::write(m_fd, p, half) < 0)
            return {errno};
        return {kIoDiskFull};
    }
    std::size_t done = 0;
    const std::size_t limit = g_writeLimit.load();
    while (done < size) {
        const std::size_t want = limit > 0 && size - done > limit ? limit : size - done;
        ssize_t n = ::write(m_fd, p + done, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {errno};
        }
        if (n == 0)
            return {kIoDiskFull};
        done += static_cast<std::size_t>(n);
    }
    return {};
}

IoResult File::seek(std::uint64_t position) {
    if (IoResult r; injected(testing::Call::Seek, r))
        return r;
    if (::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return {errno};
    return {};
}

IoResult File::position(std::uint64_t& position) const {
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0)
        return {errno};
    position = static_cast<std::uint64_t>(at);
    return {};
}

IoResult File::size(std::uint64_t& size) const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return {errno};
    size = static_cast<std::uint64_t>(st.st_size);
    return {};
}

IoResult File::truncate(std::uint64_t size) {
    if (IoResult r; injected(testing::Call::Truncate, r))
        return r;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
        return {errno};
    return {};
}

IoResult File::reserve(std::uint64_t size) {
    if (IoResult r; injected(testing::Call::Reserve, r))
        return r;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return {errno};
    // Where every byte up to the end has its block already (no holes), only the growth
    // needs room; asking for the rest again costs time on every page of a run.
    std::uint64_t from = 0;
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 >= static_cast<std::uint64_t>(st.st_size))
        from = static_cast<std::uint64_t>(st.st_size);
    if (size <= from)
        return {};
    int rc = ::posix_fallocate(m_fd, static_cast<off_t>(from), static_cast<off_t>(size - from));
    // posix_fallocate returns the error instead of setting errno.
    return {rc};
}

IoResult File::setPermissions(unsigned permissions) {
    if (::fchmod(m_fd, static_cast<mode_t>(permissions)) != 0)
        return {errno};
    return {};
}

IoResult File::sync() {
    if (IoResult r; injected(testing::Call::Sync, r))
        return r;
    if (::fdatasync(m_fd) != 0)
        return {errno};
    return {};
}

void File::startWriteback() {
    if (m_fd >= 0)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

IoResult File::identity(FileIdentity& id) const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return {errno};
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modifiedSec = st.st_mtim.tv_sec;
    id.modifiedNsec = st.st_mtim.tv_nsec;
    id.changedSec = st.st_ctim.tv_sec;
    id.changedNsec = st.st_ctim.tv_nsec;
    id.links = st.st_nlink;
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.permissions = st.st_mode & 07777;
    return {};
}

IoResult File::tryLock() {
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? IoResult{} : IoResult{errno};
}

IoResult File::setOwner(uid_t owner, gid_t group) {
    if (::fchown(m_fd, owner, group) != 0)
        return {errno};
    return {};
}

} // namespace mantelix
