// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Folder.h"

#include <compare>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mantelix::cli {

// What a site's folder holds, found from the folder itself without following any
// link, so that nothing outside it is ever taken. Every path is relative to the folder.
struct SiteFiles {
    std::vector<std::string> pages;  // in a fixed order: each folder's names sorted by their bytes
    struct Identity {
        dev_t device;
        ino_t inode;
        auto operator<=>(const Identity&) const = default;
    };
    std::vector<Identity> pageIds;   // per page: the file it is, whatever its names
    std::vector<nlink_t> pageLinks;  // per page: how many names that file has
    std::vector<std::string> others; // every other regular file a mirror copies
    struct Link {
        std::string relative;
        std::string target; // from the link's folder to what it leads to, inside the tree
    };
    std::vector<Link> links;              // links to something inside the tree
    std::vector<std::string> outside;     // links that lead out of the tree: never followed
    std::vector<std::string> asXml;       // would be pages, but a browser reads them as XML
    std::vector<std::string> unreadable;  // folders whose names could not be read
    std::vector<std::string> backups;     // "*.~*": the originals of encoded pages
    std::vector<std::string> leftovers;   // files a run left behind
    // Left out of a mirror without a word, by kind.
    int versionControl = 0; // folders such as .git, with all they hold
    int special = 0;        // FIFOs, sockets, devices, links that lead nowhere
};

// Walks `root`, the folder opened for the user's name `folder` (which is only shown). A page is a file whose name matches one of `masks` and is not hidden, not in a
// hidden folder, not a backup, not the run's own and not read as XML. With `everything`
// the walk also goes into hidden folders (for others only) and fills the rest;
// otherwise only pages, unreadable folders and links out that would have led to pages
// or folders. False when `folder` itself cannot be opened.
bool WalkSite(const Folder& root, const std::string& folder, const std::vector<std::string>& masks, bool everything,
              SiteFiles& files);

// Folders whose whole content stays out of a mirror: version control.
bool IsVersionControlName(const std::string& name);

} // namespace mantelix::cli
