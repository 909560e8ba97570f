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
    const std::string name = path.empty() ? std::string() : shown(path);
    if (!path.empty())
        if (const std::size_t at = text.find(path); at != std::string::npos)
            text.replace(at, path.size(), name);
    // The page's own folder, as the page is shown: "a.~htm" beside "a.htm".
    const std::string folder = name != path ? DirectoryPart(path) : std::string();
    // Other absolute names, a backup or a target: by the deepest folder among the
    // arguments that holds them. A name begins a word.
    for (std::size_t at = text.find(kPathSeparator); at != std::string::npos; at = text.find(kPathSeparator, at + 1)) {
        if (at > 0 && text[at - 1] != ' ')
            continue;
        const std::size_t end = std::min(text.find(' ', at), text.size());
        for (std::size_t cut = text.rfind(kPathSeparator, end - 1); cut != std::string::npos && cut >= at;
             cut = cut > at ? text.rfind(kPathSeparator, cut - 1) : std::string::npos) {
            const std::string prefix = text.substr(at, cut + 1 - at);
            if (!folder.empty() && prefix == folder) {
                text.replace(at, prefix.size(), DirectoryPart(name));
                break;
            }
            if (auto it = m_folders.find(prefix); it != m_folders.end()) {
                text.replace(at, prefix.size(), it->second);
                break;
            }
        }
    }
    return text;
}

} // namespace mantelix::cli
