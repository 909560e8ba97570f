// SPDX-License-Identifier: MIT
#include "cli/Inputs.h"

#include "cli/SystemReason.h"

#include "folders/FolderWalk.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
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

// `child` is `parent` or lies in its tree; both canonical.
bool within(const fs::path& child, const fs::path& parent) {
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        if (p->empty() && std::next(p) == parent.end())
            break; // a trailing separator
        if (c == child.end() || *c != *p)
            return false;
    }
    return true;
}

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
            return "die Nachrichtendatei " + path + " ist keine gew\303\266hnliche Datei";
        return "Konnte die Nachrichtendatei " + path + " nicht lesen (" + reason(r.code) + ")";
    }
    const std::string tooLarge = "die Nachrichtendatei " + path + " ist gr\303\266\303\237er als 16 MiB";
    std::uint64_t size = 0;
    if (IoResult r = f.size(size); !r)
        return "Konnte die Nachrichtendatei " + path + " nicht lesen (" + reason(r.code) + ")";
    if (size > kMessageFileLimit)
        return tooLarge;
    // It may still grow while it is read: one byte more than it had tells.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    if (IoResult r = f.read(bytes.data(), bytes.size(), got); !r)
        return "Konnte die Nachrichtendatei " + path + " nicht lesen (" + reason(r.code) + ")";
    if (got > size)
        return "die Nachrichtendatei " + path + " hat sich beim Lesen ver\303\244ndert";
    bytes.resize(got);
    message = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> CheckProjectToRead(const std::string& path) {
    File f;
    IoResult r = f.open(path, File::Mode::Read);
    if (notRegular(r))
        return "das Projekt " + path + " ist keine gew\303\266hnliche Datei";
    std::uint64_t size = 0;
    if (r && f.size(size) && size > kProjectFileLimit)
        return "das Projekt " + path + " ist gr\303\266\303\237er als 256 MiB";
    return std::nullopt;
}

std::optional<std::string> CheckProjectToWrite(const std::string& path, const std::vector<std::string>& files) {
    const std::string name = FileNamePart(path);
    if (name.size() < 4 || lowerCase(name.substr(name.size() - 4)) != ".mtx")
        return "der Projektname " + path + " endet nicht auf .mtx (fehlt der Projektname?)";
    const fs::path self = canonical(MakeAbsolute(path));
    for (const std::string& file : files) {
        std::error_code ec;
        if (canonical(MakeAbsolute(file)) == self || fs::equivalent(path, file, ec))
            return "das Projekt " + path + " ist auch eine der Dateien";
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return std::nullopt;
    File f;
    std::string magic(kProjectMagic.size(), '\0');
    std::size_t got = 0;
    if (!f.open(path, File::Mode::Read) || !f.read(magic.data(), magic.size(), got) || got != magic.size() ||
        magic != kProjectMagic)
        return path + " gibt es schon, und es ist keine Projektdatei; es bleibt, wie es ist";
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
            return std::string("--ext verlangt Endungen, durch Kommas getrennt, etwa htm,html,php");
        masks.push_back("*." + std::string(ext));
        if (comma == list.size())
            return std::nullopt;
        start = comma + 1;
    }
}

std::optional<std::string> ExpandPaths(const std::vector<std::string>& paths, Folders folders, const std::vector<std::string>& masks,
                                       const std::optional<std::string>& outputDir, RunInputs& inputs) {
    inputs = {};
    std::string out;
    fs::path outCanonical;
    if (outputDir) {
        out = MakeAbsolute(*outputDir);
        std::error_code ec;
        if (fs::exists(out, ec) && !fs::is_directory(out, ec))
            return "der Ausgabeordner " + *outputDir + " ist kein Ordner";
        out = WithTrailingSeparator(out);
        outCanonical = canonical(out);
    }
    std::set<std::string> seen;
    std::set<std::string> targets;
    auto place = [&](const std::string& target) -> std::optional<std::string> {
        if (!targets.insert(target).second)
            return "zwei Dateien w\303\274rden nach " + target + " geschrieben";
        return std::nullopt;
    };
    // `key` is the page's canonical name, or empty when it is yet to be found.
    auto addPage = [&](const std::string& page, const std::string& relative,
                       std::string key) -> std::optional<std::string> {
        if (folders == Folders::Walk && !seen.insert(key.empty() ? canonical(page).string() : key).second)
            return std::nullopt;
        inputs.pages.push_back(page);
        if (outputDir) {
            if (auto problem = place(out + relative))
                return problem;
            inputs.targets.push_back(out + relative);
        }
        return std::nullopt;
    };

    for (const std::string& arg : paths) {
        const std::string path = MakeAbsolute(arg);
        const bool folder = folders != Folders::AsFiles && IsDirectory(path);
        if (folder && folders == Folders::Refuse)
            return arg + " ist ein Ordner; mit -r werden die Seiten darin genommen";
        if (outputDir) {
            const fs::path source = canonical(path);
            if (folder && within(outCanonical, source))
                return "der Ausgabeordner " + *outputDir + " liegt im Quellordner " + arg;
            if (within(source, outCanonical))
                return "die Quelle " + arg + " liegt im Ausgabeordner " + *outputDir;
        }
        if (!folder) {
            if (auto problem = addPage(path, FileNamePart(path), {}))
                return problem;
            continue;
        }
        const std::string root = WithTrailingSeparator(path);
        std::vector<std::string> links;
        const std::vector<std::string> pages = CollectPages(root, masks, &inputs.unreadable, &links);
        // The walk follows no link to a folder, so below the canonical folder only a page
        // that is itself a link needs resolving: no stat and readlink per path component.
        const std::string rootKey = WithTrailingSeparator(canonical(path).string());
        auto link = links.begin();
        for (const std::string& page : pages) {
            const bool isLink = link != links.end() && *link == page;
            link += isLink ? 1 : 0;
            const std::string relative = page.substr(root.size());
            if (auto problem = addPage(page, relative, isLink ? std::string() : rootKey + relative))
                return problem;
        }
        if (!outputDir)
            continue;
        // Everything else the walk takes, so that the output folder is the whole site.
        const std::set<std::string> isPage(pages.begin(), pages.end());
        for (const std::string& file : CollectPages(root, {"*"})) {
            if (isPage.count(file) > 0)
                continue;
            const std::string target = out + file.substr(root.size());
            if (auto problem = place(target))
                return problem;
            inputs.copies.push_back({file, target});
        }
    }
    if (outputDir)
        inputs.folders.push_back(out);
    for (const std::string& target : inputs.targets)
        inputs.folders.push_back(DirectoryPart(target));
    for (const RunInputs::Copy& copy : inputs.copies)
        inputs.folders.push_back(DirectoryPart(copy.target));
    return std::nullopt;
}

std::optional<std::string> MakeFolders(const RunInputs& inputs) {
    for (const std::string& folder : inputs.folders) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !IsDirectory(folder))
            return "Konnte den Ordner " + folder + " nicht anlegen (" + reason(ec ? ec.value() : ENOTDIR) + ")";
    }
    return std::nullopt;
}

int CopyUnchanged(const std::vector<RunInputs::Copy>& copies, MessageSink& messages,
                  const std::atomic<bool>* cancel) {
    int reported = 0;
    std::vector<char> buffer(64 * 1024);
    for (const RunInputs::Copy& copy : copies) {
        if (cancel != nullptr && cancel->load())
            break;
        File source;
        if (!source.open(copy.source, File::Mode::Read)) {
            messages.error("Konnte die Datei " + copy.source + " nicht \303\266ffnen!");
            ++reported;
            continue;
        }
        File temp;
        std::string tempName;
        unsigned permissions = 0;
        IoResult r = CreateUniqueFile(DirectoryPart(copy.target), "htm", temp, tempName);
        const bool made = r.ok();
        if (r)
            r = ReadPieces(source, buffer.data(), buffer.size(),
                           [&](std::string_view piece) { return temp.write(piece.data(), piece.size()); });
        if (r && FilePermissions(copy.source, permissions))
            r = temp.setPermissions(permissions & 0777);
        if (r)
            r = temp.sync();
        temp.close();
        if (r)
            r = ReplaceFile(tempName, copy.target);
        if (!r) {
            if (made)
                DeleteFile(tempName);
            messages.error("Konnte die Datei " + copy.target + " nicht erstellen!");
            ++reported;
        }
    }
    return reported;
}

} // namespace mantelix::cli
