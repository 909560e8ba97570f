// SPDX-License-Identifier: MIT
#include "project/ProjectFile.h"

#include "platform/FileSystem.h"
#include "platform/SafeSave.h"
#include "platform/SystemReason.h"
#include "platform/Version.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace mantelix {

namespace {

constexpr int kIoInvalidNumeric = 106;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kErrorCaption = "Fehler";
constexpr std::string_view kWrongMagic = "Die Datei ist keine g\xC3\xBCltige \"Mantelix 1.1\"-Datei!";
constexpr std::string_view kTitle = "Nordquell Mantelix " MANTELIX_VERSION " - [";
constexpr std::string_view kUntitled = "Unbenannt.mtx";

std::string reasonText(int code) {
    return code == kIoInvalidNumeric ? "Eine L\303\244nge in der Datei ist ung\303\274ltig" : SystemReason(code);
}

// " (REASON)" behind a text, as the command line gives the system's reason for a file.
std::string reason(int code) { return code != 0 ? " (" + reasonText(code) + ")" : std::string(); }

void check(IoResult r) {
    if (!r)
        throw IoError(r.code);
}

std::int32_t checkedLength(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw IoError(EFBIG);
    return static_cast<std::int32_t>(n);
}

void putInt32(char* out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t getInt32(const char* in) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

void appendLenString(std::string& out, std::string_view s) {
    char length[4];
    putInt32(length, checkedLength(s.size()));
    out.append(length, 4);
    out.append(s);
}

std::string upperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Takes fields off the front of the bytes, never past their end.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : m_rest(bytes) {}

    std::size_t left() const { return m_rest.size(); }

    bool int32(std::int32_t& value) {
        if (m_rest.size() < 4)
            return false;
        value = getInt32(m_rest.data());
        m_rest.remove_prefix(4);
        return true;
    }

    bool bytes(std::size_t n, std::string_view& out) {
        if (m_rest.size() < n)
            return false;
        out = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return true;
    }

private:
    std::string_view m_rest;
};

} // namespace

IoError::IoError(int code) : std::runtime_error(IoErrorText(code)), m_code(code) {}

IoError::IoError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}

std::string IoErrorText(int code) { return reasonText(code) + "."; }

void WriteLenString(File& file, std::string_view s) {
    char length[4];
    putInt32(length, checkedLength(s.size()));
    check(file.write(length, 4));
    if (!s.empty())
        check(file.write(s.data(), s.size()));
}

std::string ReadLenString(File& file) {
    char lengthBytes[4];
    check(file.readExact(lengthBytes, 4));
    const std::int32_t length = getInt32(lengthBytes);
    if (length < 0)
        throw IoError(kIoInvalidNumeric);
    // Grown chunk by chunk, so a length that lies costs no more than the bytes that are there.
    std::string s;
    const auto want = static_cast<std::size_t>(length);
    while (s.size() < want) {
        const std::size_t old = s.size();
        const std::size_t part = std::min(kReadChunk, want - old);
        s.resize(old + part);
        std::size_t got = 0;
        check(file.read(s.data() + old, part, got));
        if (got < part)
            throw IoError(kIoReadBeyondEnd);
    }
    return s;
}

std::string SerializeProject(const Project& project, std::string_view dir) {
    const std::string folder = upperAscii(dir);
    // Names that differ only in the case of ASCII letters are one folder where the file
    // system ignores case; where it does not, "/WEB/" is another folder than "/web/",
    // and a bare name would later resolve to the wrong file.
    auto inProjectFolder = [&](const std::string& entryDir) {
        if (entryDir == dir)
            return true;
        return upperAscii(entryDir) == folder && SameDirectory(entryDir, std::string(dir));
    };
    std::string out(kProjectMagic);
    char count[4];
    putInt32(count, checkedLength(project.items.size()));
    out.append(count, 4);
    for (const std::string& item : project.items) {
        if (inProjectFolder(DirectoryPart(item)))
            appendLenString(out, FileNamePart(item));
        else
            appendLenString(out, item);
    }
    if (project.message)
        appendLenString(out, *project.message);
    return out;
}

std::optional<Project> ParseProject(std::string_view bytes, std::string_view dir) {
    if (bytes.substr(0, kProjectMagic.size()) != kProjectMagic)
        return std::nullopt;
    FieldReader reader(bytes.substr(kProjectMagic.size()));

    std::int32_t count = 0;
    if (!reader.int32(count))
        return std::nullopt;
    // Every entry needs at least its length field: a count beyond that cannot be true.
    if (count > 0 && static_cast<std::size_t>(count) > reader.left() / 4)
        return std::nullopt;

    Project project;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        std::string_view text;
        if (!reader.int32(length) || length < 0 || !reader.bytes(static_cast<std::size_t>(length), text))
            return std::nullopt;
        // No path names a file with a NUL in it; a name cut there would be another file.
        if (text.find('\0') != std::string_view::npos)
            return std::nullopt;
        // Relative entries, with or without a folder part, belong to the project's folder.
        if (!text.empty() && text.front() != kPathSeparator)
            project.items.push_back(std::string(dir) + std::string(text));
        else
            project.items.emplace_back(text);
    }

    if (reader.left() == 0)
        return project;
    std::int32_t length = 0;
    if (!reader.int32(length))
        throw IoError(kIoReadBeyondEnd);
    if (length < 0)
        return std::nullopt;
    std::string_view message;
    if (!reader.bytes(static_cast<std::size_t>(length), message))
        throw IoError(kIoReadBeyondEnd);
    project.message = std::string(message);
    // Whatever follows the message was never read by any version; it is ignored.
    return project;
}

namespace {

std::optional<Project> readProject(const std::string& path, const std::string& name, MessageSink& messages) {
    File file;
    if (const IoResult opened = file.open(path, File::Mode::Read); !opened) {
        messages.error("Projekt \303\266ffnen: Konnte die Datei " + name + " nicht \303\266ffnen!" + reason(opened.code),
                       kErrorCaption);
        return std::nullopt;
    }

    // The magic first, so that opening something else (a device, a huge file) stops at once.
    std::string bytes(kProjectMagic.size(), '\0');
    std::size_t got = 0;
    check(file.read(bytes.data(), bytes.size(), got));
    if (got < bytes.size() || bytes != kProjectMagic) {
        // The text stays as every version gave it; the name follows, as a reason would.
        messages.error(std::string(kWrongMagic) + " (" + name + ")", kErrorCaption);
        return std::nullopt;
    }
    for (;;) {
        const std::size_t old = bytes.size();
        bytes.resize(old + kReadChunk);
        check(file.read(bytes.data() + old, kReadChunk, got));
        bytes.resize(old + got);
        if (got < kReadChunk)
            break;
    }
    file.close();

    std::optional<Project> project = ParseProject(bytes, WithTrailingSeparator(DirectoryPart(path)));
    if (!project)
        messages.error("Projekt \303\266ffnen: Die Datei " + name + " ist besch\303\244digt!", kErrorCaption);
    return project;
}

} // namespace

bool SaveFile(const std::string& path, const Project& project, MessageSink& messages) {
    const std::string name = FileNamePart(path);
    try {
        const SafeSaveResult saved = SafeSave(path, SerializeProject(project, DirectoryPart(path)));
        if (!saved.opened) {
            messages.error("Projekt speichern: Konnte die Datei " + name + " nicht erstellen!" + reason(saved.result.code),
                           kErrorCaption);
            return false;
        }
        check(saved.result);
    } catch (const IoError& e) {
        throw IoError(e.code(), "Projekt speichern: Konnte die Datei " + name + " nicht schreiben!" + reason(e.code()));
    }
    return true;
}

std::optional<Project> OpenFile(const std::string& path, MessageSink& messages) {
    const std::string name = FileNamePart(path);
    try {
        return readProject(path, name, messages);
    } catch (const IoError& e) {
        throw IoError(e.code(), "Projekt \303\266ffnen: Konnte die Datei " + name + " nicht lesen!" + reason(e.code()));
    }
}

std::string ProjectTitle(std::string_view path) {
    return std::string(kTitle) + (path.empty() ? std::string(kUntitled) : FileNamePart(path)) + "]";
}

} // namespace mantelix
