// SPDX-License-Identifier: MIT
#include "folders/FavouritesLocation.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <string_view>

namespace mantelix {

namespace {

constexpr std::string_view kFileName = "folders.dat";
constexpr std::string_view kOwnFolder = "mantelix/";
constexpr unsigned kPrivateFolder = 0700;
constexpr std::size_t kReadChunk = 16 * 1024;

bool readAll(const std::string& path, std::string& content) {
    File file;
    if (!file.open(path, File::Mode::Read))
        return false;
    char buffer[kReadChunk];
    for (;;) {
        std::size_t got = 0;
        if (!file.read(buffer, sizeof buffer, got))
            return false;
        content.append(buffer, got);
        if (got < sizeof buffer)
            return true;
    }
}

// Copies `from` to `to` unless `to` exists. The copy is written under a temporary name
// and given its own only if that is still free, so a second program starting at the
// same moment can neither see half a file nor have its own replaced.
void seed(const std::string& from, const std::string& dir, const std::string& to) {
    std::string content;
    if (FileExists(to) || !readAll(from, content))
        return;
    File temp;
    std::string tempName;
    if (!CreateUniqueFile(dir, "folders", temp, tempName))
        return;
    const bool written = temp.write(content.data(), content.size()) && temp.sync();
    temp.close();
    if (!written || !RenameNoReplace(tempName, to))
        DeleteFile(tempName);
}

} // namespace

std::string FavouritesFolder(const std::string& programDir, const std::string& configDir, const std::string& home) {
    const std::string beside = WithTrailingSeparator(programDir);
    if (IsUsersOwnCopy(beside, home))
        return beside;
    if (configDir.empty())
        return {};
    const std::string own = WithTrailingSeparator(configDir) + std::string(kOwnFolder);
    if (!MakeDirectories(own, kPrivateFolder))
        return own;
    seed(beside + std::string(kFileName), own, own + std::string(kFileName));
    return own;
}

} // namespace mantelix
