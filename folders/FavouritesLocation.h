// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix {

// The folder that holds folders.dat, with a trailing separator. Beside the program
// (`programDir`) for a copy the user unpacked or built (IsUsersOwnCopy with the home
// folder `home`); otherwise "mantelix/" in the user's configuration folder `configDir`,
// made when missing, for root too: a system folder never holds it. A folders.dat beside
// the program is copied there once, while the configuration folder has none yet, so
// favourites kept so far are not lost. Empty, for nowhere, without a configuration folder.
std::string FavouritesFolder(const std::string& programDir, const std::string& configDir, const std::string& home);

} // namespace mantelix
