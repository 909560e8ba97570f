#pragma once

#include "platform/CharClass.h"
#include "platform/MessageSink.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix {

// Told after each file of a run: how many of `total` are done.
using RunProgress = std::function<void(int done, int total)>;

struct RunOptions {
    std::string_view message; // for visitors without JavaScript (encryption only)
    bool backup = true;       // copy each file to its BackupName before it is replaced
    const AlnumTable* alnum = nullptr; // the system's table when null
    RunProgress progress;
};

// Replaces each listed file, in order, with its encoded page. Every failure is
// reported for its file and the run goes on; the final message comes once.
// Returns how many files were reported.
int EncryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages);

// The way back: replaces each listed encoded page with the page it encodes.
int DecryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages);

// The name a backup of `path` gets: "index.html" -> "index.~html", or "index.~0html",
// "index.~1html", ... when that exists. An existing file is never chosen.
std::string BackupName(const std::string& path);

} // namespace mantelix
