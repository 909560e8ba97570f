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
    // Tests make folders read-only; give the rights back so everything goes.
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

} // namespace mantelix::test

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix::test {

namespace {
bool setImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
} // namespace

Unwritable::Unwritable(std::string path) : m_path(std::move(path)) {
    if (::geteuid() == 0) {
        m_immutable = m_ok = setImmutable(m_path, true);
    } else {
        struct stat st {};
        m_ok = ::stat(m_path.c_str(), &st) == 0 && ::chmod(m_path.c_str(), st.st_mode & 0555) == 0;
    }
}

Unwritable::~Unwritable() {
    if (m_immutable)
        setImmutable(m_path, false);
    else if (m_ok)
        ::chmod(m_path.c_str(), 0755);
}

} // namespace mantelix::test

namespace mantelix::test {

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
