// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mantelix {

// The ordered files of a run or a project. Duplicates are allowed; order is the
// order of insertion.
class FileList {
public:
    const std::vector<std::string>& Items() const { return m_items; }
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    const std::string& operator[](std::size_t i) const { return m_items[i]; }

    void Append(std::string path);
    // Deletes the entries whose index is marked in `selected` (a shorter vector leaves
    // the rest unmarked); the others keep their order.
    void DeleteSelected(const std::vector<bool>& selected);
    void Replace(std::vector<std::string> items);
    void DelallPics();

private:
    std::vector<std::string> m_items;
};

} // namespace mantelix
