// SPDX-License-Identifier: MIT
#include "cli/ShownPaths.h"

#include "platform/FileSystem.h"

namespace mantelix::cli {

ShownPaths::ShownPaths(const std::vector<std::string>& arguments) {
    for (const std::string& arg : arguments) {
        if (arg.empty())
            continue;
        const std::string absolute = MakeAbsolute(arg);
        m_files.try_emplace(absolute, arg);
        m_folders.try_emplace(WithTrailingSeparator(absolute), WithTrailingSeparator(arg));
    }
}

std::string ShownPaths::shown(const std::string& path) const {
    if (auto it = m_files.find(path); it != m_files.end())
        return it->second;
    // The deepest folder among the arguments that holds the path.
    for (std::size_t cut = path.rfind(kPathSeparator); cut != std::string::npos && cut > 0;
         cut = path.rfind(kPathSeparator, cut - 1)) {
        if (auto it = m_folders.find(path.substr(0, cut + 1)); it != m_folders.end())
            return it->second + path.substr(cut + 1);
    }
    return path;
}

std::string ShownPaths::inText(std::string text, const std::string& path) const {
    if (path.empty())
        return text;
    const std::string name = shown(path);
    if (name == path)
        return text;
    if (const std::size_t at = text.find(path); at != std::string::npos)
        return text.replace(at, path.size(), name);
    // A backup or a temporary file beside the page.
    const std::string folder = DirectoryPart(path);
    const std::string shownFolder = DirectoryPart(name);
    for (std::size_t at = text.find(folder); !folder.empty() && at != std::string::npos;
         at = text.find(folder, at + 1)) {
        if (at == 0 || text[at - 1] == ' ') {
            text.replace(at, folder.size(), shownFolder);
            break;
        }
    }
    return text;
}

} // namespace mantelix::cli
