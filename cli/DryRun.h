// SPDX-License-Identifier: MIT
#pragma once

#include "cli/Inputs.h"
#include "cli/ShownPaths.h"

#include <cstdio>

namespace mantelix::cli {

struct DryRunSettings {
    bool decrypt = false;
    bool skipEncoded = false;
    bool backup = true;
    bool quiet = false; // only the pages that would be refused
    std::string backupDir; // where backups would go, or empty: beside the pages
};

// What a run over `inputs` would do, one line per file on `out` in the order the run
// takes them: the files it would copy, then each page done, skipped or refused. Pages
// are opened as the run would open them and read where the run would have to know
// whether they are encoded pages, without changing their access times; nothing is
// written. Returns how many pages would be refused.
int DryRun(const RunInputs& inputs, const DryRunSettings& settings, const ShownPaths& shown, std::FILE* out);

} // namespace mantelix::cli
