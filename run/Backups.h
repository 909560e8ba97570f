// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Folder.h"
#include "run/RunContext.h"

#include <string>

namespace mantelix::run {

struct Page;

// The name a backup of `page` gets in `folder`: "index.html" -> "index.~html", or
// "index.~0html", "index.~1html", ... where that is taken.
std::string BackupNameIn(const Folder& folder, const std::string& page);

// A backup of a page, whole or absent: written under a temporary name with the page's
// rights, flushed, and only then given its backup name, never over a file of that name.
class Backup {
public:
    // Writes the page's untouched content; false when it could not (reported).
    bool write(Page& page);
    // Flushes the written backup, so that a batch has flushed everything it holds
    // before its first rename; name() reports a failure.
    void flush();
    // Gives the written backup its name once it is flushed; false when it could not
    // (reported).
    bool name(Page& page);
    // The page was not replaced after all: a backup named for it goes again.
    void withdraw(Page& page);
    void drop() { m_temp.remove(); }

    bool written() const { return m_temp.made; }
    bool named() const { return !m_name.empty(); }

private:
    OwnFile m_temp;
    std::string m_name; // in the page's backup folder, once it has it
    bool m_flushed = false;
    IoResult m_flush;   // how the flush went
};

} // namespace mantelix::run
