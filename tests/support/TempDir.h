// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mantelix::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    // A fresh folder inside `parent` (which ends in a separator).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, with a trailing separator.
    const std::string& path() const { return m_path; }
    std::string file(std::string_view name) const { return m_path + std::string(name); }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
// Names in `dir`, sorted, without "." and "..".
std::string ListFolder(const std::string& dir);

// Points the system's temporary folder (TMPDIR) at `dir` while it lives, so a test can
// see what is left there.
class TempFolderGuard {
public:
    explicit TempFolderGuard(const std::string& dir);
    ~TempFolderGuard();
    TempFolderGuard(const TempFolderGuard&) = delete;
    TempFolderGuard& operator=(const TempFolderGuard&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace mantelix::test
