// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix {

// True when `dir` is a folder that belongs to the running user and that the user may
// write in: a copy of the program unpacked or built by the user, not one installed for
// everybody.
bool IsOwnWritableFolder(const std::string& dir);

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
