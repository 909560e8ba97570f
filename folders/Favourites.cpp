// SPDX-License-Identifier: MIT
#include "folders/Favourites.h"

#include "platform/File.h"
#include "platform/SafeSave.h"

#include <algorithm>

namespace mantelix {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = '\x1A';
constexpr std::size_t kReadChunk = 16 * 1024;

bool readAll(const std::string& path, std::string& content) {
    File file;
    if (!file.open(path, File::Mode::Read))
        return false;
    for (;;) {
        const std::size_t old = content.size();
        content.resize(old + kReadChunk);
        std::size_t got = 0;
        if (!file.read(content.data() + old, kReadChunk, got))
            return false;
        content.resize(old + got);
        if (got < kReadChunk)
            return true;
    }
}

// Text-file lines: CR or CR LF ends one, a lone LF belongs to the line, 0x1A ends the file.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kEndOfFile)
            break;
        if (c == kCr) {
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            if (i + 1 < text.size() && text[i + 1] == kLf)
                ++i;
            continue;
        }
        line += c;
        open = true;
    }
    if (open)
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

Favourites::Favourites(std::string programDir) : m_programDir(std::move(programDir)) {}

void Favourites::LoadFavourites() {
    m_lines.clear();
    std::string content;
    if (!m_programDir.empty() && readAll(FilePath(), content))
        m_lines = splitLines(content);
}

void Favourites::AddToPrefFolders(const std::string& folder) {
    auto last = std::find(m_lines.rbegin(), m_lines.rend(), folder);
    if (last != m_lines.rend())
        m_lines.erase(std::next(last).base());
    m_lines.insert(m_lines.begin(), folder);

    std::string content;
    for (const std::string& line : m_lines) {
        content += line;
        content += "\r\n";
    }
    // A failed save goes unreported; the list in the window is already right, and the
    // file keeps its old list whole.
    if (!m_programDir.empty())
        (void)SafeSave(FilePath(), content);
}

} // namespace mantelix
