// SPDX-License-Identifier: MIT
#include "run/Leftovers.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "run/EncryptionRun.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mantelix::run {

namespace {

constexpr std::string_view kTempFolderPrefix = "mantelix-";
constexpr std::size_t kNameInTempFolder = 100;
constexpr std::size_t kUniquePart = 10; // "XXXXXX.tmp"

// The longest name a folder takes, and the most a temporary name beside a page adds:
// "." in front, the mark, "copy-" and "XXXXXX.tmp" behind.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kBesideExtra = 1 + kRunTempMark.size() + 5 + 10;

// The prefix of the run's temporary files beside `path`. A name too long to take
// that much more is cut, at a character's start, and told apart from other names
// cut the same way by a hash of the whole.
std::string besidePrefix(const std::string& path) {
    std::string name = FileNamePart(path);
    if (name.size() > kNameMax - kBesideExtra) {
        // FNV-1a: the same in every build, so a later run finds an earlier one's files.
        std::uint32_t h = 2166136261u;
        for (const char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        char hash[10];
        std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(h));
        std::size_t keep = kNameMax - kBesideExtra - 9;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        name = name.substr(0, keep) + "~" + hash;
    }
    return "." + name + std::string(kRunTempMark);
}

// A whole copy of a page that is about to be overwritten in place: the only whole
// copy while that goes on, so it gets a name the sweep for leftovers never takes.
constexpr std::string_view kCopyMark = "copy-";

std::string shortName(const std::string& page) {
    std::string name = page.substr(0, kNameInTempFolder);
    while (!name.empty() && name.size() < page.size() && (static_cast<unsigned char>(page[name.size()]) & 0xC0) == 0x80)
        name.pop_back();
    return name;
}

// A run's copy in the temporary folder, not one kept for a failed overwrite.
bool isTempFolderCopy(std::string_view name) {
    if (name.substr(0, kTempFolderPrefix.size()) != kTempFolderPrefix || name.size() < kTempFolderPrefix.size() + 12)
        return false;
    std::size_t at = kTempFolderPrefix.size();
    const std::size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9')
        ++at;
    return at > digits && at < name.size() && name[at] == '-' && name.substr(name.size() - 4) == ".tmp";
}

} // namespace

bool IsBesideTemp(const std::string& name) {
    return name.size() > kRunTempMark.size() + kUniquePart + 1 && name.front() == '.' &&
           name.compare(name.size() - 4, 4, ".tmp") == 0 &&
           name.compare(name.size() - kUniquePart - kRunTempMark.size(), kRunTempMark.size(), kRunTempMark) == 0;
}

std::string TempFolderPrefix(const std::string& page) {
    return std::string(kTempFolderPrefix) + std::to_string(::getpid()) + "-" + shortName(page) + "-";
}

std::string KeptCopyName(const std::string& prefix, const std::string& tempName) {
    const std::string unique = tempName.substr(prefix.size());
    if (prefix.compare(0, kTempFolderPrefix.size(), kTempFolderPrefix) == 0) {
        // "mantelix-PID-PAGE-" keeps "PAGE-" behind the mark.
        const std::size_t page = prefix.find('-', kTempFolderPrefix.size()) + 1;
        return std::string(kTempFolderPrefix) + std::string(kCopyMark) + prefix.substr(page) + unique;
    }
    return prefix + std::string(kCopyMark) + unique;
}

bool OwnRegularFile(const Folder& folder, const std::string& name) {
    struct stat st {};
    return folder.stat(name, st) && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

void SweepTempFolder(const Folder& folder) {
    std::vector<std::string> names;
    folder.list(names);
    for (const std::string& name : names) {
        if (!isTempFolderCopy(name) || !OwnRegularFile(folder, name))
            continue;
        File copy;
        FileIdentity id;
        struct stat st {};
        if (copy.openIn(folder, name, File::Mode::Read) && copy.tryLock() && copy.identity(id) &&
            folder.stat(name, st) && st.st_ino == id.inode && st.st_dev == id.device)
            folder.remove(name);
    }
}

void Leftovers::removeFor(const Folder& folder, const std::string& page) {
    const std::string& dir = folder.path();
    const std::string prefix = RunTempPrefix(page);
    std::vector<std::string> doomed;
    {
        std::lock_guard lock(m_mutex);
        auto [it, fresh] = m_byFolder.try_emplace(dir);
        if (fresh) {
            std::vector<std::string> names;
            folder.list(names);
            for (std::string& name : names)
                if (IsBesideTemp(name))
                    it->second.insert(std::move(name));
        }
        auto& names = it->second;
        for (auto n = names.lower_bound(prefix); n != names.end() && n->compare(0, prefix.size(), prefix) == 0;) {
            if (n->size() == prefix.size() + kUniquePart)
                doomed.push_back(*n);
            n = names.erase(n);
        }
    }
    // In a folder others write to too (sticky, world-writable) a file of the same
    // name may be another user's: only the run's user's own regular files go.
    for (const std::string& name : doomed)
        if (OwnRegularFile(folder, name))
            folder.remove(name);
}

} // namespace mantelix::run

namespace mantelix {

std::string RunTempPrefix(const std::string& name) { return run::besidePrefix(name); }

bool IsRunTempName(const std::string& name) { return run::IsBesideTemp(name); }

bool IsRunFileName(std::string_view name) {
    return name.size() > kRunTempMark.size() + 5 && name.front() == '.' && name.substr(name.size() - 4) == ".tmp" &&
           name.find(kRunTempMark) != std::string_view::npos;
}

} // namespace mantelix
