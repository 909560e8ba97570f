// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix {

// The folder that holds folders.dat, with a trailing separator. Beside the program
// (`programDir`) when that folder is the user's own and writable, as for a copy the user
// unpacked or built; otherwise "mantelix/" in the user's configuration folder
// `configDir`, made when missing. A folders.dat beside the program is copied there once,
// while the configuration folder has none yet, so favourites kept so far are not lost.
// Without a configuration folder it stays `programDir`.
std::string FavouritesFolder(const std::string& programDir, const std::string& configDir);

} // namespace mantelix
