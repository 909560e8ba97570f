// Temporary: stands in for the project file until its implementation is merged.
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"

#include <cstdint>

namespace mantelix {

namespace {
constexpr std::string_view kMagic = "MantelixWriter 1.0";
}

IoError::IoError(int code) : std::runtime_error(IoErrorText(code)), m_code(code) {}

std::string IoErrorText(int code) {
    switch (code) {
    case 2:
        return "File not found.";
    case 3:
        return "Invalid filename.";
    case 4:
        return "Too many open files.";
    case 5:
        return "File access denied.";
    case 100:
        return "Read beyond end of file.";
    case 101:
        return "Disk full.";
    case 106:
        return "Invalid numeric input.";
    default:
        return "I/O error " + std::to_string(code) + ".";
    }
}

void WriteLenString(File& file, std::string_view s) {
    const auto n = static_cast<std::uint32_t>(s.size());
    unsigned char len[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                            static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    if (IoResult r = file.write(len, 4); !r)
        throw IoError(r.code);
    if (IoResult r = file.write(s.data(), s.size()); !r)
        throw IoError(r.code);
}

std::string ReadLenString(File& file) {
    unsigned char len[4];
    if (IoResult r = file.readExact(len, 4); !r)
        throw IoError(r.code);
    const std::uint32_t n = len[0] | (len[1] << 8) | (len[2] << 16) | (std::uint32_t(len[3]) << 24);
    std::string s(n, '\0');
    if (IoResult r = file.readExact(s.data(), n); !r)
        throw IoError(r.code);
    return s;
}

bool SaveFile(const std::string& path, const Project& project, MessageSink& messages) {
    File f;
    if (!f.open(path, File::Mode::Create)) {
        messages.error("Projekt speichern: Konnte die Datei " + FileNamePart(path) + " nicht erstellen!", "Fehler");
        return false;
    }
    f.write(kMagic.data(), kMagic.size());
    const std::string dir = DirectoryPart(path);
    std::string count(4, '\0');
    const auto n = static_cast<std::uint32_t>(project.items.size());
    for (int i = 0; i < 4; ++i)
        count[i] = static_cast<char>(n >> (8 * i));
    f.write(count.data(), 4);
    for (const std::string& item : project.items)
        WriteLenString(f, DirectoryPart(item) == dir ? FileNamePart(item) : item);
    WriteLenString(f, project.message.value_or(""));
    return true;
}

std::optional<Project> OpenFile(const std::string& path, MessageSink& messages) {
    File f;
    if (!f.open(path, File::Mode::Read)) {
        messages.error("Projekt \xC3\xB6"
                       "ffnen: Konnte die Datei " +
                           FileNamePart(path) +
                           " nicht \xC3\xB6"
                           "ffnen!",
                       "Fehler");
        return std::nullopt;
    }
    char magic[18];
    if (!f.readExact(magic, 18) || std::string_view(magic, 18) != kMagic) {
        messages.error("Die Datei ist keine g\xC3\xBCltige \"Mantelix 1.1\"-Datei!", "Fehler");
        return std::nullopt;
    }
    unsigned char c[4];
    f.readExact(c, 4);
    const std::int32_t count = std::int32_t(c[0] | (c[1] << 8) | (c[2] << 16) | (std::uint32_t(c[3]) << 24));
    Project p;
    const std::string dir = WithTrailingSeparator(DirectoryPart(path));
    for (std::int32_t i = 0; i < count; ++i) {
        std::string s = ReadLenString(f);
        p.items.push_back(DirectoryPart(s).empty() && !s.empty() ? dir + s : s);
    }
    std::uint64_t size = 0, pos = 18 + 4;
    f.size(size);
    for (const auto& s : p.items)
        pos += 4 + (DirectoryPart(s) == dir ? FileNamePart(s).size() : s.size());
    if (pos < size)
        p.message = ReadLenString(f);
    return p;
}

std::string ProjectTitle(std::string_view path) {
    const std::string name = path.empty() ? std::string("Unbenannt.mtx") : FileNamePart(path);
    return "Nordquell Mantelix 1.2 - [" + name + "]";
}

} // namespace mantelix
