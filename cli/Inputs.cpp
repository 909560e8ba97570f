// SPDX-License-Identifier: MIT
#include "cli/Inputs.h"

#include "cli/SiteWalk.h"
#include "cli/Texts.h"
#include "platform/SystemReason.h"
#include "run/EncryptionRun.h"

#include "folders/FolderWalk.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace mantelix::cli {

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string_view s) {
    std::string l(s);
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return l;
}

bool notRegular(const IoResult& r) { return r.code == kIoNotRegularFile || r.code == EISDIR; }

std::string reason(int code) { return SystemReason(code); }

fs::path canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? fs::path(path).lexically_normal() : p;
}

} // namespace

std::optional<std::string> ReadMessageFile(const std::string& path, std::string& message) {
    File f;
    if (IoResult r = f.open(path, File::Mode::Read); !r) {
        if (notRegular(r))
            return text::messageFileNotRegular(path);
        return text::cannotReadMessageFile(path, reason(r.code));
    }
    const std::string tooLarge = text::messageFileTooLarge(path);
    std::uint64_t size = 0;
    if (IoResult r = f.size(size); !r)
        return text::cannotReadMessageFile(path, reason(r.code));
    if (size > kMessageFileLimit)
        return tooLarge;
    // It may still grow while it is read: one byte more than it had tells.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    if (IoResult r = f.read(bytes.data(), bytes.size(), got); !r)
        return text::cannotReadMessageFile(path, reason(r.code));
    if (got > size)
        return text::messageFileChanged(path);
    bytes.resize(got);
    message = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> CheckProjectToRead(const std::string& path) {
    File f;
    IoResult r = f.open(path, File::Mode::Read);
    if (notRegular(r))
        return text::projectNotRegular(path);
    std::uint64_t size = 0;
    if (r && f.size(size) && size > kProjectFileLimit)
        return text::projectTooLarge(path);
    return std::nullopt;
}

std::optional<std::string> CheckProjectToWrite(const std::string& path, const std::vector<std::string>& files) {
    const std::string name = FileNamePart(path);
    if (name.size() < 4 || lowerCase(name.substr(name.size() - 4)) != ".mtx")
        return text::projectNameWithoutMtx(path);
    const fs::path self = canonical(MakeAbsolute(path));
    for (const std::string& file : files) {
        std::error_code ec;
        if (canonical(MakeAbsolute(file)) == self || fs::equivalent(path, file, ec))
            return text::projectIsAFile(path);
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return std::nullopt;
    File f;
    std::string magic(kProjectMagic.size(), '\0');
    std::size_t got = 0;
    if (!f.open(path, File::Mode::Read) || !f.read(magic.data(), magic.size(), got) || got != magic.size() ||
        magic != kProjectMagic)
        return text::notAProjectKept(path);
    return std::nullopt;
}

std::optional<std::string> ParseExtensions(std::string_view list, std::vector<std::string>& masks) {
    masks.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string_view ext = list.substr(start, comma - start);
        if (ext.substr(0, 2) == "*.")
            ext.remove_prefix(2);
        else if (ext.substr(0, 1) == ".")
            ext.remove_prefix(1);
        if (ext.empty() || ext.find_first_of("/*?;. ") != std::string_view::npos)
            return std::string(text::kExtensionsWanted);
        masks.push_back("*." + std::string(ext));
        if (comma == list.size())
            return std::nullopt;
        start = comma + 1;
    }
}

namespace {

std::function<void()> g_checkedHook;

// Whether `a` is `b` or lies in its tree; false where either cannot be told.
bool liesWithin(const Folder& a, const Folder& b) {
    bool within = false;
    return a.isOpen() && b.isOpen() && a.liesWithin(b, within) && within;
}

// The nearest folder at or above `path` that there is, for checks on a folder yet to be made.
void openNearest(const std::string& path, Folder& folder) {
    std::string at = WithTrailingSeparator(path);
    while (!at.empty()) {
        if (IoResult r = folder.open(at); r || r.code != ENOENT)
            return;
        at.pop_back();
        at = DirectoryPart(at);
    }
}

// A folder the user named for the run to write into: made where missing when `make`,
// and opened. `probe` is then the folder itself, or (not made) the nearest one above.
std::optional<std::string> openTarget(const std::string& path, const std::string& what, bool make, Folder& folder,
                                      Folder& probe, bool& exists) {
    exists = false;
    if (make)
        if (auto problem = MakeFolder(path))
            return problem;
    if (IoResult r = folder.openNamed(path); r) {
        exists = true;
        return probe.openBeneath(folder, "") ? std::nullopt : std::optional<std::string>(text::cannotOpenNamed(what));
    } else if (make || r.code != ENOENT) {
        return text::cannotOpenNamed(what, reason(r.code));
    }
    openNearest(path, probe);
    return std::nullopt;
}

} // namespace

void SetArgumentsCheckedHook(std::function<void()> hook) { g_checkedHook = std::move(hook); }

void ArgumentsChecked() {
    if (g_checkedHook)
        g_checkedHook();
}

std::vector<std::string> FoldersMoved(const RunInputs& inputs) {
    std::vector<std::string> moved;
    for (const RunInputs::Named& named : inputs.named) {
        if (!named.folder->isOpen())
            continue;
        struct stat now {}, was {};
        // A name that was a link is followed, as when it was opened; any other must
        // still be the folder itself.
        struct stat link {};
        const bool isLink = ::lstat(named.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        const bool there = (isLink ? ::stat(named.path.c_str(), &now) : ::lstat(named.path.c_str(), &now)) == 0;
        if (::fstat(named.folder->descriptor(), &was) != 0 || !there || now.st_dev != was.st_dev ||
            now.st_ino != was.st_ino)
            moved.push_back(named.shown);
    }
    // A file's folder is not held open (a list may name thousands): it must still be
    // the folder it was.
    for (const auto& [path, was] : inputs.fileFolders) {
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != was.second.device || now.st_ino != was.second.inode)
            moved.push_back(DirectoryPart(was.first).empty() ? path : DirectoryPart(was.first));
    }
    return moved;
}

std::optional<std::string> ExpandPaths(const std::vector<std::string>& paths, Folders folders,
                                       const std::vector<std::string>& masks,
                                       const std::optional<std::string>& outputDir, RunInputs& inputs,
                                       const std::optional<std::string>& backupDir, bool lookForPrivate,
                                       bool makeFolders) {
    inputs = {};
    std::string out;
    if (outputDir) {
        out = MakeAbsolute(*outputDir);
        std::error_code ec;
        if (fs::exists(out, ec) && !fs::is_directory(out, ec))
            return text::outputNotAFolder(*outputDir);
        out = WithTrailingSeparator(out);
        inputs.outputRoot = out;
    }
    std::string backups;
    if (backupDir) {
        std::error_code ec;
        backups = MakeAbsolute(*backupDir);
        if (fs::exists(backups, ec) && !fs::is_directory(backups, ec))
            return text::backupNotAFolder(*backupDir);
        backups = WithTrailingSeparator(backups);
    }

    // Neither folder may hold the other, nor a source; judged by the folders themselves,
    // so that no spelling of a name (a link, "..", a second mount) slips through. A
    // folder yet to be made is judged by the nearest one above it, which only tells
    // whether it would lie in a source folder.
    struct Written {
        const std::optional<std::string>& name;
        std::string inSource, holdsSource;
        Folder probe;
        bool exists = false;
    };
    Written written[] = {
        {outputDir, text::kInSourceFolder, text::kInOutputFolder, {}, false},
        {backupDir, text::kInSourceFolder, text::kInBackupFolder, {}, false},
    };
    const std::string what[] = {text::kOutputFolder, text::kBackupFolder};
    const std::string whom[] = {text::kTheOutputFolder, text::kTheBackupFolder};
    Folder* const made[] = {&inputs.opened.target, &inputs.opened.backup};
    const std::string namedPath[] = {out, backups};
    for (int w = 0; w < 2; ++w)
        if (written[w].name)
            if (auto problem = openTarget(namedPath[w], whom[w] + *written[w].name, false, *made[w], written[w].probe,
                                          written[w].exists))
                return problem;
    auto holds = [&](const Folder& folder, const std::string& arg) -> std::optional<std::string> {
        for (int w = 0; w < 2; ++w)
            if (written[w].name && written[w].exists && liesWithin(folder, written[w].probe))
                return text::sourceLiesIn(arg, written[w].holdsSource, *written[w].name);
        return std::nullopt;
    };

    // Every argument once looked at and its folder opened, before anything is made. A
    // FOLDER stays open; a FILE's folder is only known by what it is, since a list may
    // name more files than a process may hold folders open.
    struct Source {
        std::string arg, path;
        bool folder = false;
        Folder opened;         // a FOLDER
        std::string in;        // a FILE's folder (its link followed)
        FolderIdentity inWhat; // and what it is
    };
    std::vector<Source> sources;
    sources.reserve(paths.size());
    for (const std::string& arg : paths) {
        Source& source = sources.emplace_back();
        source.arg = arg;
        source.path = MakeAbsolute(arg);
        source.folder = folders != Folders::AsFiles && IsDirectory(source.path);
        if (source.folder && folders == Folders::Refuse)
            return text::isAFolder(arg);
        if (source.folder) {
            source.opened.openNamed(source.path);
            continue;
        }
        Folder in;
        struct stat st {};
        if (!in.open(DirectoryPart(LinkTarget(source.path))) || ::fstat(in.descriptor(), &st) != 0)
            continue; // the run names the file it cannot open
        if (auto problem = holds(in, arg))
            return problem;
        source.in = in.path();
        source.inWhat = {st.st_dev, st.st_ino};
    }
    auto overlaps = [&]() -> std::optional<std::string> {
        for (int w = 0; w < 2; ++w) {
            const Written& dir = written[w];
            if (!dir.name)
                continue;
            for (const Source& source : sources) {
                if (!source.folder)
                    continue;
                if (liesWithin(dir.probe, source.opened))
                    return what[w] + *dir.name + dir.inSource + source.arg;
                if (auto problem = holds(source.opened, source.arg))
                    return problem;
            }
        }
        return std::nullopt;
    };
    if (auto problem = overlaps())
        return problem;
    std::set<std::string> seen;
    const bool inPlace = !outputDir;
    // In place, per file: the names the run found for it, and its pages. A tree's file
    // is done once whatever its names, under the first it was found by.
    struct Names {
        int found = 0;
        nlink_t links = 0;
        std::vector<std::size_t> pages;
    };
    std::map<SiteFiles::Identity, Names> files;
    std::set<std::string> namesCounted;
    std::set<std::string> targets;
    auto place = [&](const std::string& target) -> std::optional<std::string> {
        if (!targets.insert(target).second)
            return text::twoFilesToOne(target);
        return std::nullopt;
    };
    // `key` is the page's canonical name, or empty when it is yet to be found.
    auto addPage = [&](const std::string& page, const std::string& root, const std::string& relative,
                       std::string key, const SiteFiles::Identity* id, nlink_t links,
                       FolderIdentity folder) -> std::optional<std::string> {
        if (folders == Folders::Walk && !seen.insert(key.empty() ? (key = canonical(page).string()) : key).second)
            return std::nullopt;
        SiteFiles::Identity own{};
        if (inPlace && id == nullptr)
            if (struct stat st {}; ::stat(page.c_str(), &st) == 0)
                own = {st.st_dev, st.st_ino}, id = &own, links = st.st_nlink;
        if (inPlace && id != nullptr) {
            Names& names = files[*id];
            names.links = links;
            // A name is counted once however often it is listed; only a file with more
            // names than one needs the look-up.
            if (links <= 1 || namesCounted.insert(key.empty() ? canonical(page).string() : key).second)
                ++names.found;
            if (folders == Folders::Walk && !names.pages.empty()) {
                inputs.notes.push_back(text::anotherNameOf(page, inputs.pages[names.pages.front()]));
                return std::nullopt;
            }
            names.pages.push_back(inputs.pages.size());
        }
        inputs.pages.push_back(page);
        inputs.roots.push_back(root);
        inputs.folders.push_back(folder);
        if (outputDir) {
            if (auto problem = place(out + relative))
                return problem;
            inputs.targets.push_back(out + relative);
        }
        return std::nullopt;
    };

    for (Source& source : sources) {
        const std::string& arg = source.arg;
        const std::string& path = source.path;
        if (!source.folder) {
            if (source.inWhat.known())
                inputs.fileFolders.try_emplace(source.in, std::make_pair(arg, source.inWhat));
            if (auto problem = addPage(path, {}, FileNamePart(path), {}, nullptr, 0, source.inWhat))
                return problem;
            continue;
        }
        const std::string root = WithTrailingSeparator(path);
        auto [slot, fresh] = inputs.opened.roots.try_emplace(root);
        if (fresh) {
            slot->second.openBeneath(source.opened, "");
            if (slot->second.isOpen())
                inputs.named.push_back({path, arg, &slot->second});
        }
        const Folder& opened = slot->second;
        SiteFiles site;
        if (!WalkSite(opened, root, masks, outputDir.has_value() || lookForPrivate, site)) {
            inputs.unreadable.push_back(root);
            continue;
        }
        for (const std::string& folderBelow : site.unreadable)
            inputs.unreadable.push_back(root + folderBelow);
        for (const std::string& link : site.outside)
            inputs.reports.push_back(text::linkLeadsOut(root + link, root));
        for (const std::string& page : site.asXml)
            inputs.reports.push_back(ReadAsXmlText(root + page));
        if (site.pages.empty())
            inputs.empty.push_back(arg);
        // The walk follows no link, so below the folder where it is now every page is
        // its own canonical name: no look-up per path component.
        const std::string rootKey = WithTrailingSeparator(canonical(root).string());
        for (std::size_t i = 0; i < site.pages.size(); ++i)
            if (auto problem = addPage(root + site.pages[i], root, site.pages[i], rootKey + site.pages[i],
                                       &site.pageIds[i], site.pageLinks[i], {}))
                return problem;
        for (const std::string& file : site.backups)
            inputs.backups.push_back(root + file);
        for (const std::string& file : site.leftovers)
            inputs.leftovers.push_back(root + file);
        if (!outputDir)
            continue;
        // Everything else, so that the output folder is the whole site.
        for (const std::string& file : site.others) {
            if (auto problem = place(out + file))
                return problem;
            inputs.copies.push_back({root + file, root, out + file});
        }
        for (const SiteFiles::Link& link : site.links) {
            if (auto problem = place(out + link.relative))
                return problem;
            inputs.links.push_back({out + link.relative, link.target});
        }
        inputs.leftBackups += static_cast<int>(site.backups.size());
        inputs.leftLeftovers += static_cast<int>(site.leftovers.size());
        inputs.leftVersionControl += site.versionControl;
        inputs.leftSpecial += site.special;
    }
    // A page with names the run does not know of keeps them on what they hold: it gets
    // a new file rather than new bytes.
    for (const auto& [id, names] : files) {
        if (names.links <= static_cast<nlink_t>(names.found))
            continue;
        if (inputs.names.empty())
            inputs.names.assign(inputs.pages.size(), 0);
        for (const std::size_t page : names.pages)
            inputs.names[page] = names.found;
        inputs.verboseNotes.push_back(text::namesOutsideTheRun(inputs.pages[names.pages.front()]));
    }
    if (makeFolders) {
        // Made only now that nothing speaks against the run, and checked once more as made.
        for (int w = 0; w < 2; ++w) {
            if (!written[w].name)
                continue;
            const bool existed = written[w].exists;
            // Not the call's fault: a run's failure, told as such.
            if (auto problem = openTarget(namedPath[w], whom[w] + *written[w].name, true, *made[w], written[w].probe,
                                          written[w].exists)) {
                inputs.folderProblem = *problem;
                return std::nullopt;
            }
            // A new one is as private as the first site folder.
            if (!existed)
                for (const Source& source : sources)
                    if (source.folder && source.opened.isOpen()) {
                        struct stat st {};
                        if (::fstat(source.opened.descriptor(), &st) == 0)
                            ::fchmod(made[w]->descriptor(), st.st_mode & 07777);
                        break;
                    }
        }
        if (auto problem = overlaps())
            return problem;
    }
    for (int w = 0; w < 2; ++w)
        if (written[w].name && made[w]->isOpen())
            inputs.named.push_back({namedPath[w], *written[w].name, made[w]});

    return std::nullopt;
}

std::optional<std::string> MakeFolder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !IsDirectory(dir))
        return text::cannotMakeFolder(dir, reason(ec ? ec.value() : ENOTDIR));
    return std::nullopt;
}

namespace {

// Goes through `dir`'s tree without following links, version control left alone;
// `onFile(folder, relative, name)` for each regular file.
// Nor into another file system mounted below it: what is mounted there is not the
// mirror's.
template <class OnFile>
void walkOutput(const Folder& dir, const std::string& relative, OnFile& onFile, dev_t device,
                const std::atomic<bool>* cancel = nullptr) {
    std::vector<std::string> names;
    if (!dir.list(names))
        return;
    for (const std::string& name : names) {
        if (cancel != nullptr && cancel->load())
            return;
        struct stat st {};
        if (IsVersionControlName(name) || !dir.stat(name, st) || st.st_dev != device)
            continue;
        if (S_ISDIR(st.st_mode)) {
            Folder child;
            if (child.openBeneath(dir, name))
                walkOutput(child, relative + name + kPathSeparator, onFile, device, cancel);
        } else if (S_ISREG(st.st_mode)) {
            onFile(dir, relative, name, st);
        }
    }
}

template <class OnFile> void walkOutput(const Folder& out, OnFile& onFile, const std::atomic<bool>* cancel = nullptr) {
    struct stat st {};
    if (::fstat(out.descriptor(), &st) == 0)
        walkOutput(out, "", onFile, st.st_dev, cancel);
}

// Whether `a` and `b` hold the same bytes; both at their start.
bool sameContent(File& a, File& b, std::vector<char>& buffer, std::vector<char>& other) {
    IoResult r = ReadPieces(a, buffer.data(), buffer.size(), [&](std::string_view piece) {
        if (!b.readExact(other.data(), piece.size()) || std::memcmp(other.data(), piece.data(), piece.size()) != 0)
            return IoResult{ECANCELED};
        return IoResult{};
    });
    return bool(r);
}

std::string cannotOpen(const std::string& path) { return text::cannotOpenFile(path); }
std::string cannotCreate(const std::string& path) { return text::cannotCreateFile(path); }
std::string linkInTarget(const std::string& path) { return text::linkInTarget(path); }

// The folder of `relative` below `root`, kept while consecutive files share it. A
// folder that got a new name is flushed once it is left, so the name survives a power cut.
class FolderCache {
public:
    ~FolderCache() { flush(); }
    // Folders made on the way get the bits of those at the same place below `modesFrom`.
    const Folder* beneath(const Folder& root, const std::string& relative, bool make, IoResult& r,
                          const Folder* modesFrom = nullptr) {
        const std::string dir = DirectoryPart(relative);
        if (m_folder.isOpen() && dir == m_dir && &root == m_root)
            return &m_folder;
        flush();
        m_dir = dir;
        m_root = &root;
        r = make ? m_folder.makeBeneath(root, dir, modesFrom) : m_folder.openBeneath(root, dir);
        return r ? &m_folder : nullptr;
    }

    void named() { m_named = true; }
    // A flush that fails is told to `failed`: the new names may not outlive a power cut.
    void flush() {
        if (m_named && m_folder.isOpen())
            if (IoResult r = m_folder.sync(); !r && failed)
                failed(m_folder.path(), r.code);
        m_named = false;
    }

    std::function<void(const std::string&, int)> failed;

private:
    bool m_named = false;
    std::string m_dir;
    const Folder* m_root = nullptr;
    Folder m_folder;
};

} // namespace

std::optional<std::string> TakeOutputFolder(const std::string& dir, const Folder& out) {
    if (!out.isOpen())
        return text::cannotOpenTarget(dir, reason(EBADF));
    if (IoResult r = out.tryLock(); !r && (r.code == EWOULDBLOCK || r.code == EAGAIN))
        return text::targetInUse(dir);
    // Locked, no other run writes here: every file of a run's own is a dead run's.
    auto sweep = [](const Folder& folder, const std::string&, const std::string& name, const struct stat& st) {
        if (IsRunTempName(name) && st.st_uid == ::geteuid())
            folder.remove(name);
    };
    walkOutput(out, sweep);
    return std::nullopt;
}

int CopyUnchanged(const RunInputs& inputs, const Folder& out, MessageSink& messages,
                  const std::atomic<bool>* cancel) {
    int reported = 0;
    std::vector<char> buffer(64 * 1024), other(64 * 1024);
    FolderCache sources, targets;
    targets.failed = [&](const std::string& folder, int code) {
        messages.error(text::cannotFlushFolder(folder, reason(code)));
        ++reported;
    };
    auto fail = [&](const std::string& text) {
        messages.error(text);
        ++reported;
    };
    for (const RunInputs::Copy& copy : inputs.copies) {
        if (cancel != nullptr && cancel->load())
            break;
        const auto opened = inputs.opened.roots.find(copy.root);
        IoResult r{EBADF};
        const Folder* root = opened != inputs.opened.roots.end() ? &opened->second : nullptr;
        const std::string relative = copy.source.substr(copy.root.size());
        const Folder* from = root != nullptr ? sources.beneath(*root, relative, false, r) : nullptr;
        File source;
        FileIdentity was;
        struct stat times {};
        if (from == nullptr || !source.openIn(*from, FileNamePart(relative), File::Mode::Read) ||
            !source.identity(was) || ::fstat(source.descriptor(), &times) != 0) {
            fail(cannotOpen(copy.source));
            continue;
        }
        const timespec keptTimes[2] = {times.st_atim, times.st_mtim};
        const std::string targetRelative = copy.target.substr(inputs.outputRoot.size());
        const std::string name = FileNamePart(targetRelative);
        const Folder* into = targets.beneath(out, targetRelative, true, r, root);
        if (into == nullptr) {
            fail(r.code == ELOOP || r.code == ENOTDIR ? linkInTarget(copy.target) : cannotCreate(copy.target));
            continue;
        }
        File old;
        FileIdentity id;
        if (old.openIn(*into, name, File::Mode::Read) && old.identity(id) && id.size == was.size &&
            id.permissions == (was.permissions & 0777) && sameContent(source, old, buffer, other)) {
            // The same bytes keep their file; only a time that differs is set.
            if ((id.modifiedSec == was.modifiedSec && id.modifiedNsec == was.modifiedNsec) ||
                ::futimens(old.descriptor(), keptTimes) == 0)
                continue;
        }
        old.close();
        File temp;
        std::string tempName;
        r = into->createUnique(RunTempPrefix(name), temp, tempName);
        const bool made = r.ok();
        if (r)
            r = ReadPieces(source, buffer.data(), buffer.size(),
                           [&](std::string_view piece) { return temp.write(piece.data(), piece.size()); });
        if (r)
            r = temp.setPermissions(was.permissions & 0777);
        if (r && ::futimens(temp.descriptor(), keptTimes) != 0)
            r = {errno};
        if (r)
            r = temp.sync();
        temp.close();
        if (r)
            r = into->replace(tempName, *into, name);
        if (r)
            targets.named();
        if (!r) {
            if (made)
                into->remove(tempName);
            fail(cannotCreate(copy.target));
        }
    }
    for (const RunInputs::Link& link : inputs.links) {
        if (cancel != nullptr && cancel->load())
            break;
        const std::string relative = link.target.substr(inputs.outputRoot.size());
        const std::string name = FileNamePart(relative);
        IoResult r;
        const Folder* into = targets.beneath(out, relative, true, r);
        if (into == nullptr) {
            fail(r.code == ELOOP || r.code == ENOTDIR ? linkInTarget(link.target) : cannotCreate(link.target));
            continue;
        }
        std::string text;
        struct stat st {};
        if (into->stat(name, st) && S_ISLNK(st.st_mode) && into->readLink(name, text) && text == link.text)
            continue;
        if (into->exists(name) && !S_ISDIR(st.st_mode))
            into->remove(name);
        if (!into->makeLink(link.text, name))
            fail(cannotCreate(link.target));
        else
            targets.named();
    }
    targets.flush();
    return reported;
}

int DeleteUnmapped(const RunInputs& inputs, const Folder& out, MessageSink& messages,
                   const std::function<void(const std::string&)>& named, const std::atomic<bool>* cancel) {
    std::set<std::string> mapped;
    for (const std::string& target : inputs.targets)
        mapped.insert(target.substr(inputs.outputRoot.size()));
    for (const RunInputs::Copy& copy : inputs.copies)
        mapped.insert(copy.target.substr(inputs.outputRoot.size()));
    int reported = 0;
    auto remove = [&](const Folder& folder, const std::string& relative, const std::string& name,
                      const struct stat&) {
        if (mapped.count(relative + name) > 0)
            return;
        if (folder.remove(name)) {
            named(folder.path() + name);
        } else {
            messages.error(text::cannotDeleteFile(folder.path() + name));
            ++reported;
        }
    };
    walkOutput(out, remove, cancel);
    return reported;
}

} // namespace mantelix::cli
