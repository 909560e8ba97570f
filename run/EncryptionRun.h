// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CharClass.h"
#include "platform/Folder.h"
#include "platform/MessageSink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <string_view>
#include <vector>

namespace mantelix {

// Told after each file of a run: how many of `total` are done.
using RunProgress = std::function<void(int done, int total)>;

// What a run has done so far; filled in as it goes, so progress can read it.
struct RunSummary {
    int done = 0;            // pages written
    int skipped = 0;         // pages left alone on purpose (already encoded, with skipEncoded)
    int reported = 0;        // messages given for entries
    std::uint64_t bytes = 0; // bytes of the sources read
};

// The folders a run works from, opened by whoever checked them: the run uses these
// and never opens one of them again by its name, so a folder renamed and replaced by
// a link between the check and the run cannot redirect it.
struct OpenedFolders {
    std::map<std::string, Folder> roots; // by the name in RunOptions::roots
    Folder target;                       // RunOptions::targetRoot
    Folder backup;                       // RunOptions::backupDir
};

// Where a file named on its own was found when it was checked: its folder must still
// be that one when the run opens it.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known() const { return device != 0 || inode != 0; }
};

struct RunOptions {
    std::string_view message; // for visitors without JavaScript (encryption only)
    bool backup = true;       // copy each file to its BackupName before it is replaced
    const AlnumTable* alnum = nullptr; // the system's table when null
    RunProgress progress;
    // Encryption: a page that already is an encoded page is left as it is and counted
    // as skipped.
    bool skipEncoded = false;
    // Encryption: the page's text written by several script elements (PageLayout::InPieces).
    bool inPieces = false;
    // Empty: every page is replaced in place. Otherwise one name per item: the result
    // of item i goes to targets[i] (its folder must exist; an existing file there is
    // replaced), the source is only read, and no backup is made.
    std::vector<std::string> targets;
    // A whole site: one per item, the folder (with a trailing separator) that the item
    // lies below. Everything of such an item is reached from that folder without
    // following a link, so nothing outside it is read or written, even where a folder
    // is swapped for a link during the run. An empty entry, or none, is a file named on
    // its own: a link there leads to the page it names.
    std::vector<std::string> roots;
    // With targets: the folder they all lie below (trailing separator), reached the same
    // way; missing folders on the way are made, and a link on the way is refused.
    std::string targetRoot;
    // In place with backups: each backup goes below this folder, under the item's name
    // below its root (a file named on its own: its bare name), instead of beside it.
    std::string backupDir;
    // Where given: the folders above, already open; a root missing from it is not opened
    // by name, and its pages are reported.
    const OpenedFolders* opened = nullptr;
    // Per item, where given: the folder a file named on its own (its link followed) was
    // found in; another folder there by then stops the entry.
    std::vector<FolderIdentity> folders;
    // In place, per item, where given and not 0: how many names of the page's file the
    // run found. A page whose file has more (another name outside the run) is replaced
    // only by a new file under its name, so that the other names keep what they hold;
    // where that cannot be, it is reported and left as it is.
    std::vector<int> names;
    // Pages worked on at once; messages still come in list order.
    int jobs = 1;
    RunSummary* summary = nullptr;
    // Set (from a signal handler, say) to end the run: the page being worked on is
    // finished or left as it was, no further page is started, and the final message
    // is not given.
    const std::atomic<bool>* cancel = nullptr;
};

// The mark in the names of a run's own temporary files beside a page:
// "." + page name + kRunTempMark + six characters + ".tmp".
inline constexpr std::string_view kRunTempMark = ".~mantelix-";

// True for the names of a run's own files beside a page or target: "." + page name +
// kRunTempMark + ... + ".tmp", the copies kept for a failed overwrite among them.
bool IsRunFileName(std::string_view name);

// Pages a browser reads as XML, where a script cannot write the page: encrypting them
// is refused.
bool IsReadAsXml(std::string_view path);
// The message for such a page.
std::string ReadAsXmlText(const std::string& path);
// The start of the name of a run's new file beside `name`, with the six characters
// and ".tmp" still to come; a later run over the same folder removes what is left.
std::string RunTempPrefix(const std::string& name);
// True for a name that RunTempPrefix began: a leftover once its run is over.
bool IsRunTempName(const std::string& name);

// Replaces each listed file, in order, with its encoded page. Every failure is
// reported for its file and the run goes on; the final message comes once.
// Returns how many files were reported.
int EncryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages);

// The way back: replaces each listed encoded page with the page it encodes.
int DecryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages);

// The name a backup of `path` gets: "index.html" -> "index.~html", or "index.~0html",
// "index.~1html", ... when that exists. An existing file is never chosen.
std::string BackupName(const std::string& path);

} // namespace mantelix
