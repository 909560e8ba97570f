// SPDX-License-Identifier: MIT
#include "project/FileList.h"

namespace mantelix {

void FileList::Append(std::string path) { m_items.push_back(std::move(path)); }

void FileList::DeleteSelected(const std::vector<bool>& selected) {
    // One pass that keeps the order; the same result as deleting from the last
    // selected entry down, without moving the tail once per entry.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i < selected.size() && selected[i])
            continue;
        if (kept != i)
            m_items[kept] = std::move(m_items[i]);
        ++kept;
    }
    m_items.resize(kept);
}

void FileList::Replace(std::vector<std::string> items) { m_items = std::move(items); }

void FileList::DelallPics() {
    m_items.clear();
    m_items.shrink_to_fit();
}

} // namespace mantelix
