// SPDX-License-Identifier: MIT
#include "cli/SiteWalk.h"

#include "run/EncryptionRun.h"
#include "folders/FolderWalk.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace mantelix::cli {

namespace {

namespace fs = std::filesystem;

bool matchesAny(const std::string& name, const std::vector<std::string>& masks) {
    return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) { return MatchesMask(name, m); });
}

bool isBackup(const std::string& name) { return name.find(".~") != std::string::npos; }

std::string canonicalOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool inside(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

// Where the opened folder is now, whatever name it was opened by: links in the tree are
// judged against the folder itself, not against what its name leads to meanwhile.
std::string whereNow(const Folder& root, const std::string& named) {
    const std::string own = canonicalOf("/proc/self/fd/" + std::to_string(root.descriptor()));
    return own.empty() ? canonicalOf(named) : own;
}

class Walker {
public:
    Walker(const Folder& root, const std::string& folder, const std::vector<std::string>& masks, bool everything,
           SiteFiles& files)
        : m_root(root), m_masks(masks), m_everything(everything), m_files(files),
          m_canonical(root.isOpen() ? whereNow(root, folder) : std::string()) {}

    bool run() {
        if (!m_root.isOpen() || m_canonical.empty())
            return false;
        m_path = WithTrailingSeparator(m_canonical);
        walk(m_root, "", false);
        return true;
    }

private:
    void walk(const Folder& dir, const std::string& relative, bool hidden) {
        std::vector<std::string> names;
        if (!dir.list(names)) {
            m_files.unreadable.push_back(relative);
            return;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            struct stat st {};
            if (!dir.stat(name, st))
                continue;
            const std::string path = relative + name;
            const bool hiddenName = hidden || name.front() == '.';
            if (S_ISDIR(st.st_mode)) {
                if (IsVersionControlName(name)) {
                    m_files.versionControl += m_everything ? 1 : 0;
                    continue;
                }
                if (hiddenName && !m_everything)
                    continue;
                Folder child;
                if (!child.openBeneath(dir, name))
                    m_files.unreadable.push_back(path + kPathSeparator);
                else
                    walk(child, path + kPathSeparator, hiddenName);
            } else if (S_ISLNK(st.st_mode)) {
                if (IsVersionControlName(name) && m_everything)
                    ++m_files.versionControl;
                else if (!IsVersionControlName(name))
                    link(relative, name, hiddenName);
            } else if (!S_ISREG(st.st_mode)) {
                m_files.special += m_everything ? 1 : 0;
            } else {
                file(path, name, hiddenName, st);
            }
        }
    }

    void file(const std::string& path, const std::string& name, bool hidden, const struct stat& st) {
        if (IsRunFileName(name)) {
            if (m_everything)
                m_files.leftovers.push_back(path);
        } else if (isBackup(name)) {
            if (m_everything)
                m_files.backups.push_back(path);
        } else if (IsVersionControlName(name)) {
            m_files.versionControl += m_everything ? 1 : 0;
        } else if (!hidden && matchesAny(name, m_masks) && IsReadAsXml(name)) {
            m_files.asXml.push_back(path);
            if (m_everything)
                m_files.others.push_back(path);
        } else if (!hidden && matchesAny(name, m_masks)) {
            m_files.pages.push_back(path);
            m_files.pageIds.push_back({st.st_dev, st.st_ino});
            m_files.pageLinks.push_back(st.st_nlink);
        } else if (m_everything) {
            m_files.others.push_back(path);
        }
    }

    // A link is never followed: one that leads out of the tree is named, one inside it
    // stands for what it leads to, which the walk finds under its own name.
    void link(const std::string& relative, const std::string& name, bool hidden) {
        const std::string path = relative + name;
        const std::string target = canonicalOf(m_path + path);
        if (target.empty()) {
            m_files.special += m_everything ? 1 : 0;
            return;
        }
        if (!inside(target, m_canonical)) {
            struct stat st {};
            const bool folder = ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            if (m_everything || (!hidden && (folder || matchesAny(name, m_masks))))
                m_files.outside.push_back(path);
            return;
        }
        if (!m_everything)
            return;
        const fs::path from = fs::path(m_canonical) / relative;
        m_files.links.push_back({path, fs::path(target).lexically_relative(from.lexically_normal()).string()});
    }

    const Folder& m_root;
    std::string m_path; // where the folder is now, for links
    const std::vector<std::string>& m_masks;
    bool m_everything;
    SiteFiles& m_files;
    std::string m_canonical;
};

} // namespace

bool IsVersionControlName(const std::string& name) {
    return name == ".git" || name == ".hg" || name == ".svn" || name == ".bzr" || name == "CVS";
}

bool WalkSite(const Folder& root, const std::string& folder, const std::vector<std::string>& masks, bool everything,
              SiteFiles& files) {
    files = {};
    return Walker(root, folder, masks, everything, files).run();
}

} // namespace mantelix::cli
