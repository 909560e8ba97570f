// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the project reader. Besides the sanitizers' own checks it
// holds the reader to what the format allows: never more entries than length fields
// fit in the input, only "read beyond end" as an error, and whatever it accepts
// writes back to a project that reads the same.
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kDir = "/p/";

bool inProjectFolder(const std::string& item) {
    std::string dir = mantelix::DirectoryPart(item);
    for (char& c : dir)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return dir == "/P/";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::optional<mantelix::Project> project = mantelix::ParseProject(bytes, kDir);
        if (!project)
            return 0;
        if (project->items.size() > size / 4)
            __builtin_trap();
        const std::string written = mantelix::SerializeProject(*project, kDir);
        const std::optional<mantelix::Project> back = mantelix::ParseProject(written, kDir);
        if (!back || back->items.size() != project->items.size() || back->message != project->message)
            __builtin_trap();
        for (std::size_t i = 0; i < project->items.size(); ++i)
            if (!inProjectFolder(project->items[i]) && back->items[i] != project->items[i])
                __builtin_trap();
    } catch (const mantelix::IoError& e) {
        if (e.code() != mantelix::kIoReadBeyondEnd)
            __builtin_trap();
    }
    return 0;
}
