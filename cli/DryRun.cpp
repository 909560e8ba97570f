// SPDX-License-Identifier: MIT
#include "cli/DryRun.h"

#include "cli/Check.h"
#include "cli/RunReporter.h"
#include "cli/Texts.h"
#include "run/EncryptionRun.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>

namespace mantelix::cli {

namespace {

void putLine(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

} // namespace

int DryRun(const RunInputs& inputs, const DryRunSettings& settings, const ShownPaths& shown, std::FILE* out) {
    const std::string done = text::encryptedOrDecrypted(settings.decrypt);
    for (const RunInputs::Copy& copy : inputs.copies)
        if (!settings.quiet)
            putLine(out, text::wouldCopy(shown.shown(copy.source), shown.shown(copy.target)));
    int refused = 0;
    for (std::size_t i = 0; i < inputs.pages.size(); ++i) {
        const std::string& page = inputs.pages[i];
        const std::string name = shown.shown(page);
        const std::string* target = i < inputs.targets.size() ? &inputs.targets[i] : nullptr;
        const std::string root = i < inputs.roots.size() ? inputs.roots[i] : std::string();
        auto backupOf = [&](const std::string& path) {
            if (settings.backupDir.empty())
                return BackupName(path);
            return BackupName(settings.backupDir + (root.empty() ? FileNamePart(path) : path.substr(root.size())));
        };
        auto refuse = [&](const std::string& why, int code) {
            ++refused;
            putLine(out, text::wouldRefuse(name, FileErrorLine(why, std::string(), code)));
        };
        File file;
        if (IoResult r = file.open(page, target == nullptr ? File::Mode::ReadWrite : File::Mode::Read); !r) {
            refuse(text::cannotOpenFile(name), r.code);
            continue;
        }
        if (IoResult r = file.tryLock(); !r && (r.code == EWOULDBLOCK || r.code == EAGAIN)) {
            refuse(text::fileInUse(name), 0);
            continue;
        }
        bool encoded = false;
        if (settings.decrypt || settings.skipEncoded) {
            // Reading a page would otherwise give it a new access time.
            const int flags = ::fcntl(file.descriptor(), F_GETFL);
            if (flags >= 0)
                ::fcntl(file.descriptor(), F_SETFL, flags | O_NOATIME);
            PageCheck check;
            if (IoResult r = CheckPage(file, check); !r) {
                refuse(text::cannotOpenFile(name), r.code);
                continue;
            }
            encoded = check.encoded;
        }
        if (settings.decrypt && !encoded) {
            refuse(text::notAnEncodedFile(name), 0);
            continue;
        }
        if (settings.quiet)
            continue;
        std::string line = text::would(name);
        if (!settings.decrypt && settings.skipEncoded && encoded)
            line += target != nullptr ? text::copiedAlreadyEncoded(shown.shown(*target)) : text::kSkippedAlreadyEncoded;
        else if (target != nullptr)
            line += done + text::toTarget(shown.shown(*target));
        else if (settings.backup)
            line += done + text::withBackup(shown.inText(backupOf(page), page));
        else
            line += done;
        putLine(out, line);
    }
    std::fflush(out);
    return refused;
}

} // namespace mantelix::cli
