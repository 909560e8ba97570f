#include "folders/Favourites.h"

namespace mantelix {

Favourites::Favourites(std::string programDir) : m_programDir(std::move(programDir)) {}

// Reading and writing folders.dat is still to come.
void Favourites::LoadFavourites() {}

void Favourites::AddToPrefFolders(const std::string& folder) { m_lines.insert(m_lines.begin(), folder); }

} // namespace mantelix
