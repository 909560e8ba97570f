// SPDX-License-Identifier: MIT
#pragma once

#include "platform/File.h"
#include "platform/IoResult.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace mantelix {

// A folder held open. Names in it are looked up by the folder itself, not by a path,
// so a folder that is renamed or swapped for a link meanwhile cannot redirect them;
// and below a folder nothing is reached through a link, so nothing leaves its tree.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;

    // The folder a path names, links followed: a folder the user names is the one it
    // leads to.
    IoResult open(const std::string& path);
    // The same, but a link in the last step is followed only where one stood there when
    // the name was looked at: a folder swapped for a link in between is refused (ELOOP).
    IoResult openNamed(const std::string& path);
    // Whether this folder is `other` or lies in its tree, by what the folders are, not
    // by their names: found by going up from this one.
    IoResult liesWithin(const Folder& other, bool& within) const;
    // The folder `relative` ("", "a/" or "a/b") below `root`, reached without following
    // any link (ELOOP or ENOTDIR where one stands on the way) and never above `root`.
    IoResult openBeneath(const Folder& root, std::string_view relative);
    // The same, making the folders that are missing on the way. With `modesFrom`, each
    // folder on the way gets the permission bits of the folder at the same place below
    // `modesFrom` where there is one (whatever the umask, an existing one too), so a
    // mirror's private folders stay private.
    IoResult makeBeneath(const Folder& root, std::string_view relative, const Folder* modesFrom = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The folder's path with a trailing separator, for messages only.
    const std::string& path() const { return m_path; }

    // What stands under `name`, a link itself and not what it leads to.
    IoResult stat(const std::string& name, struct stat& st) const;
    bool exists(const std::string& name) const;
    // The names in the folder, without "." and "..", in no order.
    IoResult list(std::vector<std::string>& names) const;
    IoResult remove(const std::string& name) const;
    // Renames `from` here to `to` in `into`, over a file of that name (a link of that
    // name is replaced, never followed).
    IoResult replace(const std::string& from, const Folder& into, const std::string& to) const;
    // Gives `from` the name `to` only where no file has that name (EEXIST), in one step.
    IoResult renameNoReplace(const std::string& from, const Folder& into, const std::string& to) const;
    // The target a link here holds, as written.
    IoResult readLink(const std::string& name, std::string& target) const;
    IoResult makeLink(const std::string& target, const std::string& name) const;
    // Flushes the folder's entries to the disk; file systems that cannot count as done.
    IoResult sync() const;
    // An advisory lock on the folder, held until it is closed; EWOULDBLOCK when another
    // process holds it.
    IoResult tryLock() const;
    // A new, empty file readable by the user only, named `prefix` + six characters +
    // ".tmp", opened for reading and writing. `name` receives its name in the folder.
    IoResult createUnique(std::string_view prefix, File& file, std::string& name) const;

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace mantelix
