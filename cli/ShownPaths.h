// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace mantelix::cli {

// Lines name a file as the user gave it: "site/a.htm" for a page found under the
// argument "site", not the absolute path the run works with.
class ShownPaths {
public:
    ShownPaths() = default;
    explicit ShownPaths(const std::vector<std::string>& arguments);

    // The name to print for `path` (as the expansion of the arguments made it);
    // `path` itself when no argument leads to it.
    std::string shown(const std::string& path) const;
    // `text` with `path`, and any other absolute name under a folder among the
    // arguments, as shown.
    std::string inText(std::string text, const std::string& path) const;

private:
    std::unordered_map<std::string, std::string> m_files;   // absolute -> given
    std::unordered_map<std::string, std::string> m_folders; // absolute with separator -> given with separator
};

} // namespace mantelix::cli
