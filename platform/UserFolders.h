// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix {

// True when `dir` is a folder that belongs to the running user and that the user may
// write in: a copy of the program unpacked or built by the user, not one installed for
// everybody.
bool IsOwnWritableFolder(const std::string& dir);

// True when `dir` is `folder` or lies under it, links resolved; false when either is
// missing.
bool LiesInside(const std::string& dir, const std::string& folder);

// True for a copy of the program that the user built or unpacked: its folder `programDir`
// lies in the user's home `home` and is the user's own and writable. A folder of the
// system (/usr/bin) is none, for root too; so is anything under a home of "/".
bool IsUsersOwnCopy(const std::string& programDir, const std::string& home);

// The user's home folder with a trailing separator: $HOME when it is absolute, else the
// one the password database gives; empty when there is none.
std::string HomeDirectory();

// The user's configuration folder with a trailing separator: $XDG_CONFIG_HOME when it
// is absolute, else the home folder's ".config/"; empty without either.
std::string UserConfigDirectory();

// Creates `dir` and any missing folders above it, each new one with `mode` (less the
// umask). True when `dir` is a folder afterwards.
bool MakeDirectories(const std::string& dir, unsigned mode);

} // namespace mantelix
