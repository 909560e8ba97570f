// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Folder.h"
#include "platform/MessageSink.h"
#include "run/EncryptionRun.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix::cli {

// Inputs a user could mean; anything larger is refused before a byte is used.
inline constexpr std::uint64_t kMessageFileLimit = 16u << 20;
inline constexpr std::uint64_t kProjectFileLimit = 256u << 20;

// Each function returns the text of a usage error, or nothing when all is well.

// The bytes of a message file: a regular file of at most kMessageFileLimit bytes.
std::optional<std::string> ReadMessageFile(const std::string& path, std::string& message);
// A project to read must be a regular file of at most kProjectFileLimit bytes; a
// missing one is left to the project reader, which names it.
std::optional<std::string> CheckProjectToRead(const std::string& path);
// A project is only written over a project: `path` must end in ".mtx" (any case),
// must not be one of `files`, and if it exists it must begin with the project magic.
std::optional<std::string> CheckProjectToWrite(const std::string& path, const std::vector<std::string>& files);

// The pages a folder stands for, as the window's filter has them.
inline constexpr std::string_view kPageMasks = "*.htm;*.html";
// "htm,html,php" as {"*.htm", "*.html", "*.php"} (a leading "*." or "." on each is allowed).
std::optional<std::string> ParseExtensions(std::string_view list, std::vector<std::string>& masks);

// What the arguments of a run come to.
struct RunInputs {
    std::vector<std::string> pages;   // absolute, in order, each once
    std::vector<std::string> roots;   // per page: the FOLDER it was found below, or empty
    std::vector<FolderIdentity> folders; // per page named on its own: the folder it was found in
    std::vector<std::string> targets; // with an output folder: where each page goes
    std::string outputRoot;           // the output folder, with a trailing separator
    struct Copy {
        std::string source;
        std::string root; // the FOLDER the source lies below
        std::string target;
    };
    std::vector<Copy> copies; // other files of mirrored folders, copied unchanged
    struct Link {
        std::string target; // in the output folder
        std::string text;   // what it leads to, relative to its folder
    };
    std::vector<Link> links;             // links inside a mirrored tree, made again as links
    std::vector<std::string> unreadable; // folders whose entries could not be read
    std::vector<std::string> reports;    // lines for the run to give before it starts
    std::vector<std::string> notes;      // lines that tell, without being a problem
    std::vector<std::string> verboseNotes; // the same, for -v only
    std::vector<int> names; // in place, per page, where some have other names: see RunOptions::names
    std::vector<std::string> empty;      // FOLDERs that hold no page
    // With `lookForPrivate`: what a tree holds that must not be published.
    std::vector<std::string> backups, leftovers;
    // Left out of the mirror, by kind, for the summary.
    int leftBackups = 0, leftLeftovers = 0, leftVersionControl = 0, leftSpecial = 0;
    // Every FOLDER, the output folder and the backup folder, opened once when they were
    // checked; everything after works from these.
    OpenedFolders opened;
    struct Named {
        std::string path;   // as the user gave it, absolute
        std::string shown;  // the argument itself
        Folder* folder;     // in `opened`
    };
    std::vector<Named> named; // the opened folders by the names they were given
    // The folders of FILEs, as found when they were checked: path -> (a FILE there, as
    // given; what the folder was).
    std::map<std::string, std::pair<std::string, FolderIdentity>> fileFolders;
    std::string folderProblem; // why the output or backup folder could not be made or opened
};

// Called once the arguments are checked and their folders opened, before anything is
// written; a test swaps a folder there. Empty: nothing.
void SetArgumentsCheckedHook(std::function<void()> hook);
void ArgumentsChecked();

// The opened folders whose names no longer lead to them (renamed, or replaced by a
// link), as the user gave them.
std::vector<std::string> FoldersMoved(const RunInputs& inputs);

// What a folder among the paths stands for.
enum class Folders {
    Refuse,  // nothing: a usage error that tells to give -r
    Walk,    // the pages in its tree
    AsFiles, // itself, to be reported by the run like any file it cannot open
};

// Expands `paths` (files, and folders as `folders` says) into the pages of a run;
// with `outputDir` also plans where everything goes and refuses an output folder
// inside a source folder's tree or a source inside the output folder; so does
// `backupDir`, comparing the folders themselves, not their names. With `lookForPrivate`
// the walk also lists backups and leftovers. With `makeFolders` the output and backup
// folders are made where missing (a run; not a dry run, which only looks).
std::optional<std::string> ExpandPaths(const std::vector<std::string>& paths, Folders folders,
                                       const std::vector<std::string>& masks,
                                       const std::optional<std::string>& outputDir, RunInputs& inputs,
                                       const std::optional<std::string>& backupDir = std::nullopt,
                                       bool lookForPrivate = false, bool makeFolders = false);

// Makes `dir` (and the folders above it) where missing; the text of a failure, or nothing.
std::optional<std::string> MakeFolder(const std::string& dir);

// The output folder `out` (named `dir`) for one run: locked against a second run into
// it, with what killed runs left in it removed. The text of a failure, or nothing.
std::optional<std::string> TakeOutputFolder(const std::string& dir, const Folder& out);

// Copies each file unchanged, through a new file that takes the target's name only
// once it is whole; a target that already equals its source is left as it is. Makes
// the links of `inputs` too. Every failure is reported for its file; returns how many
// were. Stops before the next file once `cancel` is raised.
int CopyUnchanged(const RunInputs& inputs, const Folder& out, MessageSink& messages,
                  const std::atomic<bool>* cancel = nullptr);

// Removes from the output folder every regular file that nothing of `inputs` maps to
// (never through a link, never on another file system, never anything named like
// version control); each is named on `named`. Returns how many could not be. Stops
// once `cancel` is raised.
int DeleteUnmapped(const RunInputs& inputs, const Folder& out, MessageSink& messages,
                   const std::function<void(const std::string&)>& named,
                   const std::atomic<bool>* cancel = nullptr);

} // namespace mantelix::cli
