// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace mantelix {

// The most recently used source folders, most recent first, kept in folders.dat in
// the folder given (FavouritesFolder chooses it). Failures to read or write that file
// are silent.
class Favourites {
public:
    // `programDir`: the folder of folders.dat, ending in a separator; empty for none, when
    // the list lives only as long as the window.
    explicit Favourites(std::string programDir);

    // Fills the list from folders.dat; an unreadable file gives an empty list.
    void LoadFavourites();
    // Moves or inserts `folder` at the top and rewrites folders.dat.
    void AddToPrefFolders(const std::string& folder);

    const std::vector<std::string>& Lines() const { return m_lines; }
    std::string FilePath() const { return m_programDir + "folders.dat"; }

private:
    std::string m_programDir;
    std::vector<std::string> m_lines;
};

} // namespace mantelix
