// SPDX-License-Identifier: MIT
#include "run/Backups.h"

#include "platform/FileSystem.h"
#include "run/Page.h"

#include <cerrno>

namespace mantelix::run {

namespace {

// Tries at a backup name that keeps being taken by someone else meanwhile.
constexpr int kBackupNameTries = 100;

} // namespace

std::string BackupNameIn(const Folder& folder, const std::string& page) {
    const auto dot = page.rfind('.');
    const std::string base = dot == std::string::npos ? page : page.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : page.substr(dot + 1);
    std::string candidate = base + ".~" + ext;
    for (unsigned long n = 0; folder.exists(candidate); ++n)
        candidate = base + ".~" + std::to_string(n) + ext;
    return candidate;
}

bool Backup::write(Page& page) {
    const Folder& folder = *page.backupDir;
    IoResult r = createBeside(folder, page.backupBase, m_temp);
    if (r)
        r = page.inMemory ? m_temp.file.write(page.original.data(), page.original.size())
                          : copyAll(page.source, m_temp.file, page.buffers.copy.get());
    // A private page keeps a private backup: it gets the page's owner, group and
    // attributes (access lists) where it may; where not, the rights of a group that is
    // not the page's are dropped.
    if (r) {
        const bool carried = CarryOwnerAndAttributes(page.source, page.before, m_temp.file);
        r = m_temp.file.setPermissions(page.before.permissions & (carried ? 0777 : 0707));
    }
    if (!r) {
        m_temp.remove();
        page.report(cannotCreate(folder.path() + BackupNameIn(folder, page.backupBase)), r.code);
        return false;
    }
    m_temp.file.startWriteback();
    return true;
}

void Backup::flush() {
    if (!m_temp.made || m_flushed)
        return;
    m_flush = m_temp.file.sync();
    m_flushed = true;
}

bool Backup::name(Page& page) {
    const Folder& folder = *page.backupDir;
    std::string name = BackupNameIn(folder, page.backupBase);
    flush();
    IoResult r = m_flush;
    for (int tries = 0; r && tries < kBackupNameTries; ++tries) {
        r = folder.renameNoReplace(m_temp.name, folder, name);
        if (r) {
            m_temp.placed();
            m_name = name;
            return true;
        }
        if (r.code != EEXIST)
            break;
        // Someone took the name meanwhile; the next free one serves.
        name = BackupNameIn(folder, page.backupBase);
        r = {};
    }
    m_temp.remove();
    page.report(cannotCreate(folder.path() + name), r.code);
    return false;
}

void Backup::withdraw(Page& page) {
    if (named())
        page.backupDir->remove(m_name);
    m_name.clear();
}

} // namespace mantelix::run

namespace mantelix {

std::string BackupName(const std::string& path) {
    const std::string dir = WithTrailingSeparator(DirectoryPart(path));
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::string candidate = dir + base + ".~" + ext;
    for (unsigned long n = 0; FileExists(candidate); ++n)
        candidate = dir + base + ".~" + std::to_string(n) + ext;
    return candidate;
}

} // namespace mantelix
