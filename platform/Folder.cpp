// SPDX-License-Identifier: MIT
#include "platform/Folder.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mantelix {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The folder's own path for messages: `base` and `relative` with one separator between
// and one at the end.
std::string joined(const std::string& base, std::string_view relative) {
    std::string path = base;
    for (std::size_t at = 0; at < relative.size();) {
        std::size_t end = relative.find(kPathSeparator, at);
        if (end == std::string_view::npos)
            end = relative.size();
        if (end > at)
            path.append(relative.substr(at, end - at)).push_back(kPathSeparator);
        at = end + 1;
    }
    return path;
}

// The parts of a relative path; "." parts dropped, ".." refused (EXDEV: it would leave).
IoResult components(std::string_view relative, std::vector<std::string>& parts) {
    parts.clear();
    for (std::size_t at = 0; at <= relative.size();) {
        std::size_t end = relative.find(kPathSeparator, at);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view part = relative.substr(at, end - at);
        if (part == "..")
            return {EXDEV};
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        at = end + 1;
    }
    return {};
}

int retryOpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dir, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One step down, no link followed: ENOTDIR (or ELOOP, as the system checks) where `name`
// is a link, ENOTDIR where it is something else than a folder.
int openChild(int dir, const std::string& name) { return retryOpenAt(dir, name.c_str(), kFolderFlags | O_NOFOLLOW); }

} // namespace

Folder::~Folder() { close(); }

Folder::Folder(Folder&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) { other.m_fd = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

void Folder::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

IoResult Folder::open(const std::string& path) {
    close();
    const int fd = retryOpenAt(AT_FDCWD, path.empty() ? "." : path.c_str(), kFolderFlags);
    if (fd < 0)
        return {errno};
    m_fd = fd;
    m_path = WithTrailingSeparator(path);
    return {};
}

IoResult Folder::openNamed(const std::string& path) {
    struct stat st {};
    const char* name = path.empty() ? "." : path.c_str();
    if (::lstat(name, &st) == 0 && S_ISLNK(st.st_mode))
        return open(path);
    close();
    const int fd = retryOpenAt(AT_FDCWD, name, kFolderFlags | O_NOFOLLOW);
    if (fd < 0)
        return {errno};
    m_fd = fd;
    m_path = WithTrailingSeparator(path);
    return {};
}

IoResult Folder::liesWithin(const Folder& other, bool& within) const {
    within = false;
    struct stat target {};
    if (::fstat(other.m_fd, &target) != 0)
        return {errno};
    int at = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (at < 0)
        return {errno};
    // Deeper than any real tree: a loop of mounts cannot keep this going.
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(at, &here) != 0) {
            const int e = errno;
            ::close(at);
            return {e};
        }
        if (here.st_dev == target.st_dev && here.st_ino == target.st_ino) {
            within = true;
            break;
        }
        const int up = retryOpenAt(at, "..", kFolderFlags);
        const int e = errno;
        ::close(at);
        if (up < 0)
            return {e};
        at = up;
        struct stat above {};
        if (::fstat(at, &above) == 0 && above.st_dev == here.st_dev && above.st_ino == here.st_ino)
            break; // the top: ".." is the folder itself
    }
    ::close(at);
    return {};
}

IoResult Folder::openBeneath(const Folder& root, std::string_view relative) {
    close();
    std::vector<std::string> parts;
    if (IoResult r = components(relative, parts); !r)
        return r;
    const std::string path = joined(root.m_path, relative);
    if (parts.empty()) {
        const int fd = ::fcntl(root.m_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return {errno};
        m_fd = fd;
        m_path = path;
        return {};
    }
    // The kernel refuses every link and every way out at once where it can.
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    std::string rel;
    for (const std::string& part : parts)
        rel += (rel.empty() ? "" : "/") + part;
    long fd = -1;
    if (int error = 0; testing::TakeFault(testing::Call::OpenBeneath, error))
        errno = error; // a test takes the walk below as a kernel without the call would
    else
        do {
            fd = ::syscall(SYS_openat2, root.m_fd, rel.c_str(), &how, sizeof how);
        } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        m_fd = static_cast<int>(fd);
        m_path = path;
        return {};
    }
    if (errno != ENOSYS && errno != EPERM && errno != EAGAIN)
        return {errno};
    // Older kernels (or a filter that forbids the call): the same walk one step at a time.
    int at = root.m_fd;
    int own = -1;
    for (const std::string& part : parts) {
        const int next = openChild(at, part);
        const int e = errno;
        if (own >= 0)
            ::close(own);
        if (next < 0)
            return {e};
        at = own = next;
    }
    m_fd = own;
    m_path = path;
    return {};
}

IoResult Folder::makeBeneath(const Folder& root, std::string_view relative, const Folder* modesFrom) {
    close();
    std::vector<std::string> parts;
    if (IoResult r = components(relative, parts); !r)
        return r;
    int at = ::fcntl(root.m_fd, F_DUPFD_CLOEXEC, 0);
    if (at < 0)
        return {errno};
    // The folder at the same place below `modesFrom`, followed down without links; -1
    // once there is none.
    int like = modesFrom != nullptr ? ::fcntl(modesFrom->m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    auto closeLike = [&] {
        if (like >= 0)
            ::close(like);
        like = -1;
    };
    for (const std::string& part : parts) {
        int likeNext = like >= 0 ? openChild(like, part) : -1;
        closeLike();
        like = likeNext;
        struct stat model {};
        const bool modelled = like >= 0 && ::fstat(like, &model) == 0;
        int next = openChild(at, part);
        if (next < 0 && errno == ENOENT) {
            // Made private, then given its bits: never more open than it is to be.
            if (::mkdirat(at, part.c_str(), modelled ? 0700 : 0777) != 0 && errno != EEXIST) {
                const int e = errno;
                ::close(at);
                closeLike();
                return {e};
            }
            next = openChild(at, part);
        }
        const int e = errno;
        ::close(at);
        if (next < 0) {
            closeLike();
            return {e};
        }
        struct stat made {};
        if (modelled && ::fstat(next, &made) == 0 && (made.st_mode & 07777) != (model.st_mode & 07777))
            ::fchmod(next, model.st_mode & 07777); // a folder of someone else's keeps its bits
        at = next;
    }
    closeLike();
    m_fd = at;
    m_path = joined(root.m_path, relative);
    return {};
}

IoResult Folder::stat(const std::string& name, struct stat& st) const {
    if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {errno};
    return {};
}

bool Folder::exists(const std::string& name) const {
    struct stat st {};
    return bool(stat(name, st));
}

IoResult Folder::list(std::vector<std::string>& names) const {
    names.clear();
    const int fd = retryOpenAt(m_fd, ".", kFolderFlags);
    if (fd < 0)
        return {errno};
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        const int e = errno;
        ::close(fd);
        return {e};
    }
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..")
            names.emplace_back(n);
        errno = 0;
    }
    const int e = errno;
    ::closedir(d);
    return {e};
}

IoResult Folder::remove(const std::string& name) const {
    if (::unlinkat(m_fd, name.c_str(), 0) != 0)
        return {errno};
    return {};
}

IoResult Folder::replace(const std::string& from, const Folder& into, const std::string& to) const {
    int error = 0;
    if (testing::TakeFault(testing::Call::Rename, error))
        return {error};
    if (::renameat(m_fd, from.c_str(), into.m_fd, to.c_str()) != 0)
        return {errno};
    return {};
}

IoResult Folder::renameNoReplace(const std::string& from, const Folder& into, const std::string& to) const {
    int error = 0;
    if (testing::TakeFault(testing::Call::Rename, error))
        return {error};
    if (testing::TakeFault(testing::Call::RenameFlag, error))
        errno = error;
    else if (::renameat2(m_fd, from.c_str(), into.m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return {errno};
    // File systems without the flag: a hard link fails on a taken name just the same.
    if (::linkat(m_fd, from.c_str(), into.m_fd, to.c_str(), 0) != 0)
        return {errno};
    ::unlinkat(m_fd, from.c_str(), 0);
    return {};
}

IoResult Folder::readLink(const std::string& name, std::string& target) const {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(m_fd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {errno};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

IoResult Folder::makeLink(const std::string& target, const std::string& name) const {
    if (::symlinkat(target.c_str(), m_fd, name.c_str()) != 0)
        return {errno};
    return {};
}

IoResult Folder::sync() const {
    int error = 0;
    if (!testing::TakeFault(testing::Call::FolderSync, error) && ::fsync(m_fd) != 0)
        error = errno;
    if (error != 0 && error != EINVAL && error != EROFS && error != ENOTSUP)
        return {error};
    return {};
}

IoResult Folder::tryLock() const {
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? IoResult{} : IoResult{errno};
}

IoResult Folder::createUnique(std::string_view prefix, File& file, std::string& name) const {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (int error = 0; testing::TakeFault(testing::Call::Create, error)) {
        name = std::string(prefix) + "XXXXXX.tmp";
        return {error};
    }
    int error = EEXIST;
    for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return {errno};
        name.assign(prefix);
        if (int unused = 0; testing::TakeFault(testing::Call::UniqueName, unused))
            name += "XXXXXX";
        else
            for (const unsigned char c : random)
                name.push_back(kLetters[c % (sizeof kLetters - 1)]);
        name += ".tmp";
        const int fd = retryOpenAt(m_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            file.adopt(fd);
            return {};
        }
        error = errno;
    }
    name = std::string(prefix) + "XXXXXX.tmp";
    return {error};
}

} // namespace mantelix
