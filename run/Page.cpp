// SPDX-License-Identifier: MIT
#include "run/Page.h"

#include "encoding/OnePassEncoder.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PageFormScanner.h"
#include "platform/FileSystem.h"
#include "run/PageFiles.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>

namespace mantelix::run {

namespace {

std::string lockedByOther(const std::string& path) {
    return "Die Datei " + path + " wird gerade von einem anderen Vorgang bearbeitet und wurde \303\274bersprungen!";
}
std::string linkInTarget(const std::string& path) {
    return "Auf dem Weg zu " + path +
           " steht eine Verkn\303\274pfung oder eine Datei, wo ein Ordner stehen muss; dorthin wird nichts geschrieben!";
}

bool isEncodedPage(File& source, std::string_view inMemory, bool whole, char* buffer) {
    if (whole) {
        DecodedPage decoded;
        std::string error;
        return DecodePage(inMemory, decoded, error);
    }
    PageDecoder decoder(false);
    const auto scratch = std::make_unique_for_overwrite<char[]>(PageDecoder::FeedRoom(kCopyChunk));
    bool ok = true;
    IoResult r = ReadPieces(source, buffer, kCopyChunk, [&](std::string_view piece) {
        char* o = scratch.get();
        ok = decoder.feedTo(piece, o);
        return ok ? IoResult{} : IoResult{EINVAL};
    });
    return r && ok && decoder.finish();
}

} // namespace

Page::Page(RunContext& run, int item, Buffers& buffers, Outcome& outcome)
    : run(run), item(static_cast<std::size_t>(item)), path(run.items[this->item]),
      target(run.options.targets.empty() ? nullptr : &run.options.targets[this->item]), buffers(buffers),
      outcome(outcome) {}

bool Page::open() {
    if (run.direction == Direction::Encrypt && IsReadAsXml(path)) {
        report(ReadAsXmlText(path));
        return false;
    }
    if (!locate() || !openSource())
        return false;
    if (inPlace()) {
        run.leftovers.removeFor(dir, name);
        if (backupDir != nullptr && backupDir != &dir)
            run.leftovers.removeFor(*backupDir, backupBase);
    }

    // A source that fits in memory is read once; any other is read in pieces as often
    // as it is needed.
    std::size_t got = 0;
    if (!buffers.source)
        buffers.source = std::make_unique_for_overwrite<char[]>(kInMemory + 1);
    if (IoResult r = source.read(buffers.source.get(), kInMemory + 1, got); !r) {
        report(copyFailed(), r.code);
        return false;
    }
    original = std::string_view(buffers.source.get(), got);
    inMemory = got <= kInMemory;
    outcome.bytes = inMemory ? got : before.size;

    if (run.direction == Direction::Encrypt && run.options.skipEncoded &&
        isEncodedPage(source, original, inMemory, buffers.copy.get())) {
        outcome.skipped = true;
        if (inPlace())
            return false;
        asIs = true;
    }
    return true;
}

void Page::reportEnd(const PageEnd& end) {
    if (const std::string where = PageEndText(end); !where.empty())
        report("Die Datei " + path + " endet " + where +
               ": Besucher mit JavaScript sehen deshalb die Meldung f\xC3\xBCr Besucher ohne JavaScript mit, "
               "oder der Rest der Seite fehlt ihnen. Die Datei ist trotzdem verschl\xC3\xBCsselt.");
}

bool Page::locate() {
    const std::string* root = run.options.roots.empty() ? nullptr : &run.options.roots[item];
    const bool inPlace = target == nullptr;
    std::string relative, real;
    rooted = root != nullptr && !root->empty();
    if (rooted) {
        // Below a folder of a whole site nothing is reached through a link: a folder
        // swapped for one meanwhile stops the page instead of leading elsewhere.
        relative = path.substr(root->size());
        if (IoResult r = dir.openBeneath(run.roots.at(*root), DirectoryPart(relative)); !r) {
            report(cannotOpen(path), r.code);
            return false;
        }
        name = FileNamePart(relative);
        backupBase = name;
    } else {
        // A file named by itself: a link leads to the page it names.
        real = LinkTarget(path);
        if (IoResult r = dir.open(DirectoryPart(real)); !r) {
            report(cannotOpen(path), r.code);
            return false;
        }
        // The folder it was checked in, or nothing: it may have been swapped meanwhile.
        if (item < run.options.folders.size() && run.options.folders[item].known()) {
            const FolderIdentity& was = run.options.folders[item];
            struct stat st {};
            if (::fstat(dir.descriptor(), &st) != 0 || st.st_dev != was.device || st.st_ino != was.inode) {
                report(changedMeanwhile(path));
                return false;
            }
        }
        name = FileNamePart(real);
        backupBase = FileNamePart(path);
        relative = backupBase;
    }
    // Folders made for the backup or the target look like the page's own.
    const Folder* modes = rooted ? &run.roots.at(*root) : nullptr;
    if (inPlace && run.options.backup) {
        IoResult r;
        if (!run.options.backupDir.empty())
            r = ownBackupDir.makeBeneath(run.backupRoot, DirectoryPart(relative), modes);
        else if (!rooted && real != path)
            r = ownBackupDir.open(DirectoryPart(path)); // beside a link as beside a file
        backupDir = ownBackupDir.isOpen() ? &ownBackupDir : &dir;
        if (!r) {
            report(cannotCreate(backupDir->path() + backupBase), r.code);
            return false;
        }
    }
    if (!inPlace) {
        const std::string& targetRoot = run.options.targetRoot;
        IoResult r = targetRoot.empty() ? targetDir.open(DirectoryPart(*target))
                                        : targetDir.makeBeneath(run.targetRoot,
                                                                  DirectoryPart(target->substr(targetRoot.size())),
                                                                  modes);
        targetName = FileNamePart(*target);
        if (!r) {
            if (r.code == ELOOP || r.code == ENOTDIR)
                report(linkInTarget(*target));
            else
                report(cannotCreate(*target), r.code);
            return false;
        }
    }
    return true;
}

bool Page::openSource() {
    const bool inPlace = target == nullptr;
    if (IoResult r = source.openIn(dir, name, inPlace ? File::Mode::ReadWrite : File::Mode::Read); !r) {
        report(cannotOpen(path), r.code);
        return false;
    }
    if (IoResult r = source.tryLock(); !r && (r.code == EWOULDBLOCK || r.code == EAGAIN)) {
        report(lockedByOther(path));
        return false;
    }
    if (IoResult r = source.identity(before); !r) {
        report(cannotOpen(path), r.code);
        return false;
    }
    // A named file (or link) must still lead to the file that was opened and locked.
    struct stat st {};
    if (!rooted &&
        (::stat(path.c_str(), &st) != 0 || st.st_dev != before.device || st.st_ino != before.inode)) {
        report(changedMeanwhile(path));
        return false;
    }
    return true;
}

bool Page::unchanged() {
    FileIdentity now;
    if (!source.identity(now) || !now.unchanged(before))
        return false;
    struct stat st {};
    return dir.stat(name, st) && st.st_dev == before.device && st.st_ino == before.inode;
}

bool Page::writeContent(File& out) {
    if (asIs) {
        IoResult r = inMemory ? out.write(original.data(), original.size())
                                : copyAll(source, out, buffers.copy.get());
        size = outcome.bytes;
        if (!r)
            report(copyFailed(), r.code);
        return bool(r);
    }
    if (run.direction == Direction::Encrypt && inMemory) {
        Buffers& b = buffers;
        PageEncoder encoder(run.alnum, run.options.inPieces ? PageLayout::InPieces : PageLayout::Whole);
        b.head.clear();
        b.tail.clear();
        // The page read once where its start foretells its form, as nearly always.
        OnePassEncoder pass(encoder, true);
        pass.begin(original.substr(0, kFormWindow), original.size() <= kFormWindow, b.head);
        // The whole page in one buffer, written at once; the body escaped straight into it.
        std::size_t bodyAt = b.head.size();
        b.pageFor(bodyAt + pass.bodyRoom(original.size()), 0);
        std::copy(b.head.begin(), b.head.end(), b.page.get());
        const char* end = pass.bodyTo(original, b.page.get() + bodyAt);
        PageEnd pageEnd;
        if (pass.end(run.options.message, b.tail)) {
            pageEnd = pass.pageEnd();
        } else {
            // Not the form its start foretold: its form first, then the page.
            b.head.clear();
            b.tail.clear();
            encoder.begin(ExaminePage(original), b.head);
            bodyAt = b.head.size();
            b.pageFor(bodyAt + encoder.bodyRoom(original.size()), 0);
            std::copy(b.head.begin(), b.head.end(), b.page.get());
            end = encoder.bodyTo(original, b.page.get() + bodyAt);
            encoder.end(run.options.message, b.tail);
            pageEnd = FindPageEnd(original);
        }
        const auto bodyEnd = static_cast<std::size_t>(end - b.page.get());
        b.pageFor(bodyEnd + b.tail.size(), bodyEnd);
        std::copy(b.tail.begin(), b.tail.end(), b.page.get() + bodyEnd);
        size = bodyEnd + b.tail.size();
        if (IoResult r = out.write(b.page.get(), size); !r) {
            report(copyFailed(), r.code);
            return false;
        }
        reportEnd(pageEnd);
        return true;
    }
    if (run.direction == Direction::Encrypt) {
        PageEncoder encoder(run.alnum, run.options.inPieces ? PageLayout::InPieces : PageLayout::Whole);
        PageEnd end;
        if (IoResult r = EncodeFile(encoder, source, out, run.options.message, size, &end, original); !r) {
            // Read twice, it must be the same both times, or the page would not be it.
            if (unchanged())
                report(copyFailed(), r.code);
            else
                report(changedMeanwhile(path));
            return false;
        }
        reportEnd(end);
        return true;
    }
    PageDecoder& decoder = buffers.decoder;
    decoder.reset();
    bool isPage = false;
    if (inMemory) {
        // Decoded from what was read, into the worker's room for pages.
        buffers.pageFor(PageDecoder::FeedRoom(original.size()), 0);
        char* o = buffers.page.get();
        isPage = decoder.feedTo(original, o) && decoder.finish();
        size = static_cast<std::size_t>(o - buffers.page.get());
        if (isPage) {
            if (IoResult r = out.write(buffers.page.get(), size); !r) {
                report(copyFailed(), r.code);
                return false;
            }
        }
    } else if (IoResult r = DecodeFile(decoder, source, out, isPage, size); !r) {
        report(copyFailed(), r.code);
        return false;
    }
    if (!isPage) {
        report("Die Datei " + path + " ist keine verschl\xC3\xBCsselte HTML-Datei!");
        return false;
    }
    return true;
}

} // namespace mantelix::run
