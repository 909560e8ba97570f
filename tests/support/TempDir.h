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

} // namespace mantelix::test

namespace mantelix::test {

// Makes a file or folder unwritable for the running user, root included where the
// file system allows (the immutable flag), and gives the rights back when it goes.
class Unwritable {
public:
    explicit Unwritable(std::string path);
    ~Unwritable();
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // False when this system gave no way to do it; the test should then skip.
    bool ok() const { return m_ok; }

private:
    std::string m_path;
    bool m_ok = false;
    bool m_immutable = false;
};

} // namespace mantelix::test

namespace mantelix::test {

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
