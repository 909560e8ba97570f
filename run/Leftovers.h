// SPDX-License-Identifier: MIT
#pragma once

// The names of the run's own files, and the sweeps that take away what killed runs
// left: only regular files of exactly those names that belong to the user running it,
// and never a copy kept because it is the only whole one.

#include "platform/Folder.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace mantelix::run {

// A run's new file beside a page, not a kept copy: "." + name + mark + six + ".tmp".
bool IsBesideTemp(const std::string& name);
// In the temporary folder, which every run of every user shares, a copy's name tells
// the run (its process) and the page it belongs to: "mantelix-PID-PAGE-".
std::string TempFolderPrefix(const std::string& page);
// The name a copy gets once it is the only whole one, from the prefix it was made
// with and its name; a sweep never takes it.
std::string KeptCopyName(const std::string& prefix, const std::string& tempName);
// Whether `name` in `folder` is a regular file of this process's user.
bool OwnRegularFile(const Folder& folder, const std::string& name);
// Copies in the temporary folder whose run is over: their lock is free. Another
// run's live copy is locked; kept copies have other names; other users' files stay.
void SweepTempFolder(const Folder& folder);

// Names left behind beside pages by runs that were killed, per folder, found once
// per folder and run; a page's are removed once the run holds that page's lock.
class Leftovers {
public:
    void removeFor(const Folder& folder, const std::string& page);

private:
    std::mutex m_mutex;
    std::map<std::string, std::set<std::string>> m_byFolder;
};

} // namespace mantelix::run
