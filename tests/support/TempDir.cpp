// SPDX-License-Identifier: MIT
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

namespace mantelix::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string() + "/") {}

TempDir::TempDir(const std::string& parent) {
    std::string pattern = parent + "mantelix-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make folders read-only, this one too; give the rights back so everything goes.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto& e : std::filesystem::recursive_directory_iterator(m_path, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ListFolder(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (auto& n : names)
        joined += (joined.empty() ? "" : " ") + n;
    return joined;
}

TempFolderGuard::TempFolderGuard(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR"))
        m_old = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
}

TempFolderGuard::~TempFolderGuard() {
    if (m_old)
        ::setenv("TMPDIR", m_old->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace mantelix::test
