// SPDX-License-Identifier: MIT
#pragma once

#include "platform/File.h"
#include "platform/MessageSink.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix {

// An I/O error that ends the command in progress; the front end's default error
// handler shows what() with the application title as caption. SaveFile and OpenFile
// throw it with a text that names the project file and the system's reason.
class IoError : public std::runtime_error {
public:
    explicit IoError(int code);
    IoError(int code, const std::string& text);
    int code() const { return m_code; }

private:
    int m_code;
};

// The system's reason for an I/O error code in German, with its full stop.
std::string IoErrorText(int code);

// A 32-bit little-endian length, then the bytes. Throw IoError when a transfer fails
// or moves fewer bytes than asked. A string too long for its length field is refused
// with EFBIG; a negative length read back with code 106. ReadLenString allocates only
// as far as the file really holds bytes.
void WriteLenString(File& file, std::string_view s);
std::string ReadLenString(File& file);

// The 18 bytes every project file starts with.
inline constexpr std::string_view kProjectMagic = "MantelixWriter 1.0";

// What a project file holds.
struct Project {
    std::vector<std::string> items;
    // Absent when the file ends after its entries: the current message stays.
    std::optional<std::string> message;
};

// The bytes of a project file that lives in `dir` (with its trailing separator):
// entries in that folder, compared with only ASCII a-z folded, are stored bare.
// A project without a message is written without the message field.
std::string SerializeProject(const Project& project, std::string_view dir);

// Checks and reads the bytes of a project file that lives in `dir` (with its trailing
// separator, or empty); relative entries (bare names and names with a folder part) come
// back as `dir` + entry. A negative count is an empty list. Nothing for a wrong magic or a
// corrupt file (a negative length, a count or an entry that runs past the end, an entry
// with a NUL byte); throws IoError(100) when the message field is shorter
// than its length. Nothing is reserved from the numbers in the file.
std::optional<Project> ParseProject(std::string_view bytes, std::string_view dir);

// Writes `project` to `path` as SafeSave does; entries in the project file's own folder
// are stored by their bare names. Create failures are shown through `messages` and give
// false; write failures throw IoError, its text naming the file and the reason. The old
// file at `path` stays as it was unless the new one was written whole.
bool SaveFile(const std::string& path, const Project& project, MessageSink& messages);

// Reads and checks the whole project at `path`; relative entries come back resolved
// against its folder. Nothing when it cannot be opened, has the wrong magic or is corrupt
// (shown through `messages`, naming the file); throws IoError, its text naming the file
// and the reason, when a read fails or its message is cut short.
std::optional<Project> OpenFile(const std::string& path, MessageSink& messages);

// The window title for the current project file ("" while untitled).
std::string ProjectTitle(std::string_view path);

} // namespace mantelix
