// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Folder.h"
#include "run/Page.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace mantelix::run {

// The folders whose new names a batch flushes once, each by one of its handles.
using FoldersToFlush = std::map<std::string, const Folder*>;

// One way of putting an opened page's new content in place, in the same two steps
// for every way: prepare() writes everything, and a way that renames its files into
// place waits for flush() and finish() in a batch with other pages, since flushing
// many files one after the other costs little more than one.
class Replacement {
public:
    virtual ~Replacement() = default;
    // Everything up to the flush; true when the page waits for flush() and finish(),
    // false when it is over already (done, or reported).
    virtual bool prepare() = 0;
    virtual void flush() {}
    // Gives the new files their names; adds their folders to `folders`.
    virtual void finish(FoldersToFlush&) {}
    // Drops what was prepared: the page stays as it was.
    virtual void abandon() = 0;
    // The folder at `path` took new names of this page but could not be flushed: they
    // may not outlive a power cut, which the page's report must say.
    virtual void folderNotFlushed(const std::string& /*path*/, int /*code*/) {}
    // Bytes written for the page and its backup, for the size of a batch.
    virtual std::uint64_t written() const = 0;
};

// The way for `page`, chosen once: into its target where it has one; beside it and
// renamed over it where a new file can be everything the page is; otherwise in place.
std::unique_ptr<Replacement> ChooseReplacement(Page& page);

} // namespace mantelix::run
