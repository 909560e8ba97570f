// SPDX-License-Identifier: MIT
#include "run/EncryptionRun.h"

#include "platform/FileSystem.h"
#include "run/Leftovers.h"
#include "run/RunContext.h"
#include "run/Workers.h"

namespace mantelix {

namespace {

int runFiles(run::Direction direction, const std::vector<std::string>& items, const RunOptions& options,
             MessageSink& messages) {
    const AlnumTable& alnum = options.alnum != nullptr ? *options.alnum : SystemAlnumTable();
    const run::Texts& texts = direction == run::Direction::Encrypt ? run::kEncryptTexts : run::kDecryptTexts;
    run::RunContext context{direction, items, options, alnum, texts, {}, {}, {}, {}, {}};
    // Opened once, before any page: a folder swapped for a link later changes nothing.
    // Folders that cannot be opened leave their pages to be reported one by one.
    const OpenedFolders* opened = options.opened;
    // A copy of the caller's descriptor, which stands for the same folder.
    auto take = [&](Folder& into, const std::string& path, const Folder* given) {
        if (opened == nullptr)
            into.open(path);
        else if (given != nullptr && given->isOpen())
            into.openBeneath(*given, "");
    };
    for (const std::string& root : options.roots) {
        if (root.empty() || context.roots.count(root) != 0)
            continue;
        const Folder* given = nullptr;
        if (opened != nullptr)
            if (auto it = opened->roots.find(root); it != opened->roots.end())
                given = &it->second;
        take(context.roots[root], root, given);
    }
    if (!options.targetRoot.empty())
        take(context.targetRoot, options.targetRoot, opened != nullptr ? &opened->target : nullptr);
    if (!options.backupDir.empty())
        take(context.backupRoot, options.backupDir, opened != nullptr ? &opened->backup : nullptr);
    if (options.targets.empty() && !items.empty() && context.tempFolder.open(TempDirectory()))
        run::SweepTempFolder(context.tempFolder);

    RunSummary summaryOwn;
    RunSummary& summary = options.summary != nullptr ? *options.summary : summaryOwn;
    summary = {};
    if (run::RunPages(context, summary, messages))
        messages.information(texts.done, run::kDoneCaption);
    return summary.reported;
}

} // namespace

int EncryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages) {
    return runFiles(run::Direction::Encrypt, items, options, messages);
}

int DecryptFiles(const std::vector<std::string>& items, const RunOptions& options, MessageSink& messages) {
    return runFiles(run::Direction::Decrypt, items, options, messages);
}

bool IsReadAsXml(std::string_view path) {
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "xhtml" || ext == "xht" || ext == "xml";
}

std::string ReadAsXmlText(const std::string& path) {
    return "Die Datei " + path +
           " wird vom Browser als XML gelesen und kann nicht verschl\303\274sselt werden; sie bleibt, wie sie ist!";
}

} // namespace mantelix
