// SPDX-License-Identifier: MIT
#pragma once

#include "platform/IoResult.h"

#include <string>
#include <string_view>

namespace mantelix {

struct SafeSaveResult {
    IoResult result;
    // False when nothing could be created or opened for writing at all: nothing changed.
    bool opened = false;

    explicit operator bool() const { return result.ok(); }
};

// Gives the file at `path` (a symbolic link: the file it names) the content `bytes` so
// that a failure, a full disk included, leaves its old content whole. The new content goes
// into a new file beside it, flushed, renamed over it, and the folder is flushed. An
// existing file keeps its permission bits, owner, group and extended attributes; it must be
// writable, or it is not replaced. Where a rename would lose what the file is (more than
// one hard link, an owner, group, permission or attribute that the new file cannot carry)
// or the folder takes no new file, the file
// is written in place instead, only after room for the new content is reserved and a
// flushed copy of it lies beside the file (or in the temporary folder); a failed write
// puts the old content back. On failure no file of its own is left behind, except that
// copy when even the old content could not be put back.
SafeSaveResult SafeSave(const std::string& path, std::string_view bytes);

} // namespace mantelix
