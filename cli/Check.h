// SPDX-License-Identifier: MIT
#pragma once

#include "cli/ShownPaths.h"
#include "platform/File.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mantelix::cli {

// Whether a file is an encoded page: its form when it is, the reason when it is not.
struct PageCheck {
    bool encoded = false;
    std::string detail;
};

// Reads all of `file` from its start, in bounded memory.
IoResult CheckPage(File& file, PageCheck& result);

// One line per page on `out` ("PATH: verschlüsselt (...)", "PATH: nicht verschlüsselt:
// ..."), named as `shown` has it, only the failures when `quiet`. Returns 0 when every
// page is an encoded page, else 1. `jobs` pages are read at once; the lines keep the
// order of `pages`.
int CheckPages(const std::vector<std::string>& pages, bool quiet, std::FILE* out, const ShownPaths& shown = {},
               int jobs = 1);

} // namespace mantelix::cli
