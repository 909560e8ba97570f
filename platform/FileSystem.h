// SPDX-License-Identifier: MIT
#pragma once

#include "platform/File.h"
#include "platform/IoResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace mantelix {

inline constexpr char kPathSeparator = '/';

// The directory part of `path` up to and including its last separator; empty if none.
std::string DirectoryPart(std::string_view path);
// What follows the last separator.
std::string FileNamePart(std::string_view path);
// `dir` with a separator appended unless it already ends in one (an empty `dir` stays empty).
std::string WithTrailingSeparator(std::string dir);

bool FileExists(const std::string& path);
// True when both names lead to one and the same existing folder.
bool SameDirectory(const std::string& a, const std::string& b);
bool DeleteFile(const std::string& path);
// The permission bits of an existing file (symbolic links followed); false if none.
bool FilePermissions(const std::string& path, unsigned& permissions);
// What a newly created file gets by default: 0666 less the process's umask.
unsigned DefaultFilePermissions();
// The file a symbolic link at `path` finally names; `path` itself when it is no link
// or the link leads nowhere.
std::string LinkTarget(const std::string& path);
// Renames over an existing file in one step.
IoResult ReplaceFile(const std::string& from, const std::string& to);
// Gives `from` the name `to` only if no file has that name (EEXIST otherwise), in one
// step: a name that appears meanwhile is never replaced.
IoResult RenameNoReplace(const std::string& from, const std::string& to);
// Flushes a folder's entries (new, renamed, removed names) to the disk. File systems
// that cannot flush a folder count as done.
IoResult SyncDirectory(const std::string& dir);
// True for a regular file or a symbolic link to one.
bool IsRegularFile(const std::string& path);
// True for a folder or a symbolic link to one.
bool IsDirectory(const std::string& path);
// The names in a folder, in no order, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& dir);
// Gives `to` every extended attribute of `from` (access lists, labels); fails when
// one cannot be carried over.
IoResult CopyExtendedAttributes(const File& from, File& to);
// Gives the new file `to` the owner and group of `from` (whose identity is `fromId`)
// and its extended attributes; false where the process may not. Permission bits are
// the caller's to set afterwards: a change of owner clears the set-id bits.
bool CarryOwnerAndAttributes(const File& from, const FileIdentity& fromId, File& to);

// The current directory, with a trailing separator.
std::string CurrentDirectory();
// `path` made absolute against the current directory; absolute paths stay as they are.
std::string MakeAbsolute(const std::string& path);
// The folder of the running program, with a trailing separator.
std::string ExecutableDir();

// The system's folder for temporary files, with a trailing separator.
std::string TempDirectory();
// Creates a new, empty file readable by the user only, in `dir`, named `prefix` + a
// unique part + ".tmp", and opens it for reading and writing. `name` receives the path,
// or the pattern that was tried when no file could be made.
IoResult CreateUniqueFile(const std::string& dir, std::string_view prefix, File& file, std::string& name);

} // namespace mantelix
