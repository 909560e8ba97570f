// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/PageEnd.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "run/RunContext.h"

#include <string>
#include <string_view>

namespace mantelix::run {

// One entry of a run as it was found: the folders it and its backup and target lie
// in, the page opened and locked, and its content read once where it fits in memory.
// Shared by the ways a page can be replaced.
struct Page {
    Page(RunContext& run, int item, Buffers& buffers, Outcome& outcome);

    // Opens and reads the page; true when there is a new content to put in place,
    // false when the entry is over (reported, or skipped where it stays as it is).
    bool open();
    // Whether the page is still the file that was opened, unchanged by anyone else.
    bool unchanged();
    // Writes the new content into `out` at its current position; false once reported.
    bool writeContent(File& out);

    void report(std::string text, int code = 0) { outcome.errors.push_back({std::move(text), code}); }
    std::string copyFailed() const { return std::string(run.texts.copyFailed); }
    bool inPlace() const { return target == nullptr; }
    // In place, the page's file has names the run does not know of, which must keep
    // what they hold.
    bool keepsOtherNames() const {
        const std::vector<int>& names = run.options.names;
        return inPlace() && item < names.size() && names[item] > 0 &&
               before.links > static_cast<nlink_t>(names[item]);
    }

    RunContext& run;
    std::size_t item;
    const std::string& path;
    const std::string* target; // where the result goes instead of the page, or null
    Buffers& buffers;
    Outcome& outcome;

    bool rooted = false;      // below a folder of a whole site, reached without links
    Folder dir;               // the page's folder (for a named link: its target's)
    std::string name;         // the page's name in it
    Folder ownBackupDir;      // where backups go, unless beside the page in `dir`
    const Folder* backupDir = nullptr;
    std::string backupBase;   // the name a backup's name is made from
    Folder targetDir;
    std::string targetName;
    File source;
    FileIdentity before;
    std::string_view original;
    bool inMemory = false;
    bool asIs = false; // the result is the source unchanged (a skipped page copied to its target)
    std::uint64_t size = 0; // of the new content, once written

private:
    bool locate();
    bool openSource();
    // A page that ends inside something is encoded all the same, and named.
    void reportEnd(const PageEnd& end);
};

} // namespace mantelix::run
