// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mantelix {

// "*.htm;*.html" as {"*.htm", "*.html"}: parts trimmed of spaces, empty parts dropped.
std::vector<std::string> SplitMasks(std::string_view masks);

// True when `name` matches `mask` ('*' any run, '?' one byte, ASCII letters in any
// case). "*.*" and "*" match every name, with or without a dot.
bool MatchesMask(std::string_view name, std::string_view mask);

// True for names a tool leaves beside the pages: backups ("*.~*", as the run writes
// them), editors' copies and locks ("*~", "#*#"), and temporary files ("*.tmp").
bool IsBackupOrTemporaryName(std::string_view name);

// Every regular file under `folder`, at any depth, whose name matches one of `masks`.
// The order is fixed: the entries of each folder sorted by their bytes, a sub-folder's
// pages at the sub-folder's place. Hidden names (a leading '.') are left out, as the
// window's file list leaves them out, and so are backups and temporary files. Links to
// files count as files; links to folders are never followed, so the walk stays inside
// the tree and cannot loop (a folder linked from inside the tree is walked under its own
// name anyway). Each path is `folder` with a separator, then the names below it.
// `unreadable`, when given, receives the folders (the start included) whose entries
// could not be read, with a trailing separator: their pages are missing from the result.
// `links`, when given, receives those of the pages that are links, in the same order.
std::vector<std::string> CollectPages(const std::string& folder, const std::vector<std::string>& masks,
                                      std::vector<std::string>* unreadable = nullptr,
                                      std::vector<std::string>* links = nullptr);

// `paths` with every folder among them replaced by CollectPages of it; anything else
// (files, names that do not exist) stays as it is, in place. A link to a folder is left
// out, as inside the walk.
std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths, const std::vector<std::string>& masks,
                                       std::vector<std::string>* unreadable = nullptr);

} // namespace mantelix
