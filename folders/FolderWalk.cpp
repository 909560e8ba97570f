// SPDX-License-Identifier: MIT
#include "folders/FolderWalk.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace mantelix {

namespace {

namespace fs = std::filesystem;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool matchesAny(std::string_view name, const std::vector<std::string>& masks) {
    return std::any_of(masks.begin(), masks.end(), [name](const std::string& m) { return MatchesMask(name, m); });
}

struct Entry {
    std::string name;
    bool folder = false;
    bool link = false;
};

// The entries of one folder worth looking at, sorted; false when it cannot be read.
bool readFolder(const std::string& dir, std::vector<Entry>& entries) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || IsBackupOrTemporaryName(name))
            continue;
        std::error_code kindError;
        const bool isLink = it->is_symlink(kindError);
        if (kindError)
            continue;
        if (!isLink && it->is_directory(kindError))
            entries.push_back({std::move(name), true});
        // is_regular_file follows a link: a link to a page is a page, a dangling one is not.
        else if (it->is_regular_file(kindError))
            entries.push_back({std::move(name), false, isLink});
    }
    if (ec)
        return false;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

void walk(const std::string& dir, const std::vector<std::string>& masks, std::vector<std::string>& pages,
          std::vector<std::string>* unreadable, std::vector<std::string>* links = nullptr) {
    std::vector<Entry> entries;
    if (!readFolder(dir, entries)) {
        if (unreadable)
            unreadable->push_back(dir);
        return;
    }
    for (const Entry& e : entries) {
        if (e.folder) {
            walk(dir + e.name + kPathSeparator, masks, pages, unreadable, links);
        } else if (matchesAny(e.name, masks)) {
            pages.push_back(dir + e.name);
            if (e.link && links)
                links->push_back(pages.back());
        }
    }
}

} // namespace

std::vector<std::string> SplitMasks(std::string_view masks) {
    std::vector<std::string> parts;
    while (!masks.empty()) {
        const std::size_t semicolon = masks.find(';');
        std::string_view part = masks.substr(0, semicolon);
        masks = semicolon == std::string_view::npos ? std::string_view() : masks.substr(semicolon + 1);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        if (!part.empty())
            parts.emplace_back(part);
    }
    return parts;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    if (mask == "*.*")
        return true;
    // Greedy matching with one back-track point: the last '*' seen.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool IsBackupOrTemporaryName(std::string_view name) {
    if (name.find(".~") != std::string_view::npos || endsWith(name, "~"))
        return true;
    if (name.size() >= 2 && name.front() == '#' && name.back() == '#')
        return true;
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    return endsWith(folded, ".tmp");
}

std::vector<std::string> CollectPages(const std::string& folder, const std::vector<std::string>& masks,
                                      std::vector<std::string>* unreadable, std::vector<std::string>* links) {
    std::vector<std::string> pages;
    if (!folder.empty())
        walk(WithTrailingSeparator(folder), masks, pages, unreadable, links);
    return pages;
}

std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths, const std::vector<std::string>& masks,
                                       std::vector<std::string>* unreadable) {
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::file_status own = fs::symlink_status(path, ec);
        if (fs::is_directory(own)) {
            walk(WithTrailingSeparator(path), masks, out, unreadable);
        } else if (fs::is_symlink(own)) {
            std::error_code targetError;
            if (!fs::is_directory(fs::status(path, targetError)))
                out.push_back(path);
        } else {
            out.push_back(path);
        }
    }
    return out;
}

} // namespace mantelix
