// SPDX-License-Identifier: MIT
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <cstring>
#include <sys/xattr.h>
#include <vector>

namespace mantelix {

std::string DirectoryPart(std::string_view path) {
    auto pos = path.rfind(kPathSeparator);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string FileNamePart(std::string_view path) {
    auto pos = path.rfind(kPathSeparator);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string WithTrailingSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != kPathSeparator)
        dir += kPathSeparator;
    return dir;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FilePermissions(const std::string& path, unsigned& permissions) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    permissions = st.st_mode & 07777;
    return true;
}

unsigned DefaultFilePermissions() {
    // umask can only be read by setting it; the program has no threads that create files meanwhile.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

std::string LinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

IoResult ReplaceFile(const std::string& from, const std::string& to) {
    int error = 0;
    if (testing::TakeFault(testing::Call::Rename, error))
        return {error};
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return {errno};
    return {};
}

IoResult RenameNoReplace(const std::string& from, const std::string& to) {
    int error = 0;
    if (testing::TakeFault(testing::Call::Rename, error))
        return {error};
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return {errno};
    // File systems without the flag: a hard link fails on a taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return {errno};
    ::unlink(from.c_str());
    return {};
}

IoResult SyncDirectory(const std::string& dir) {
    const std::string name = dir.empty() ? std::string(".") : dir;
    int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {errno};
    int rc = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (rc != 0 && e != EINVAL && e != EROFS && e != ENOTSUP)
        return {e};
    return {};
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..")
            names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

IoResult CopyExtendedAttributes(const File& from, File& to) {
    ssize_t size = ::flistxattr(from.descriptor(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? IoResult{} : IoResult{errno};
    if (size == 0)
        return {};
    std::vector<char> list(static_cast<std::size_t>(size));
    size = ::flistxattr(from.descriptor(), list.data(), list.size());
    if (size < 0)
        return {errno};
    std::vector<char> value;
    for (ssize_t i = 0; i < size;) {
        const char* name = list.data() + i;
        i += static_cast<ssize_t>(std::strlen(name)) + 1;
        ssize_t n = ::fgetxattr(from.descriptor(), name, nullptr, 0);
        if (n < 0)
            return {errno};
        value.resize(static_cast<std::size_t>(n));
        n = ::fgetxattr(from.descriptor(), name, value.data(), value.size());
        if (n < 0)
            return {errno};
        if (::fsetxattr(to.descriptor(), name, value.data(), static_cast<std::size_t>(n), 0) != 0)
            return {errno};
    }
    return {};
}

bool CarryOwnerAndAttributes(const File& from, const FileIdentity& fromId, File& to) {
    FileIdentity made;
    if (!to.identity(made))
        return false;
    if ((made.owner != fromId.owner || made.group != fromId.group) && !to.setOwner(fromId.owner, fromId.group))
        return false;
    return bool(CopyExtendedAttributes(from, to));
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return WithTrailingSeparator(buffer.data());
}

std::string MakeAbsolute(const std::string& path) {
    if (!path.empty() && path.front() == kPathSeparator)
        return path;
    return CurrentDirectory() + path;
}

std::string ExecutableDir() {
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return CurrentDirectory();
    return DirectoryPart(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

std::string TempDirectory() {
    // The one place the system's own convention for temporary files is honoured.
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        return "/tmp/";
    return WithTrailingSeparator(dir);
}

IoResult CreateUniqueFile(const std::string& dir, std::string_view prefix, File& file, std::string& name) {
    static constexpr std::string_view kSuffix = ".tmp";
    std::string pattern = dir + std::string(prefix) + "XXXXXX" + std::string(kSuffix);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (int error = 0; testing::TakeFault(testing::Call::Create, error)) {
        name = pattern;
        return {error};
    }
    // mkstemps makes the file exclusively, mode 0600.
    int fd = ::mkostemps(buffer.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        name = pattern;
        return {errno};
    }
    name.assign(buffer.data());
    file.adopt(fd);
    return {};
}

} // namespace mantelix
