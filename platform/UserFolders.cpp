// SPDX-License-Identifier: MIT
#include "platform/UserFolders.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mantelix {

namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == kPathSeparator;
}

} // namespace

bool IsOwnWritableFolder(const std::string& dir) {
    struct stat st {};
    if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

namespace {

std::string canonical(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result = WithTrailingSeparator(resolved);
    std::free(resolved);
    return result;
}

} // namespace

bool LiesInside(const std::string& dir, const std::string& folder) {
    if (dir.empty() || folder.empty())
        return false;
    const std::string inner = canonical(dir);
    const std::string outer = canonical(folder);
    return !inner.empty() && !outer.empty() && inner.compare(0, outer.size(), outer) == 0;
}

bool IsUsersOwnCopy(const std::string& programDir, const std::string& home) {
    const std::string outer = home.empty() ? std::string() : canonical(home);
    if (outer.empty() || outer == std::string(1, kPathSeparator))
        return false;
    return LiesInside(programDir, home) && IsOwnWritableFolder(programDir);
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return WithTrailingSeparator(home);
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir))
        return WithTrailingSeparator(found->pw_dir);
    return {};
}

std::string UserConfigDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (isAbsolute(config))
        return WithTrailingSeparator(config);
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + ".config/";
}

bool MakeDirectories(const std::string& dir, unsigned mode) {
    if (dir.empty())
        return false;
    for (std::size_t end = dir.find(kPathSeparator, 1); ; end = dir.find(kPathSeparator, end + 1)) {
        const std::string part = dir.substr(0, end);
        if (!part.empty() && ::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos || end + 1 >= dir.size())
            break;
    }
    return IsDirectory(dir);
}

} // namespace mantelix
