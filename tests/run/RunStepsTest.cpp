// SPDX-License-Identifier: MIT
// Every step of every way a page's new content is put in place, one at a time: the
// flush or rename of that step fails, or the run is stopped there. What must hold
// afterwards is written out per row, so a step that is dropped, moved or made to
// ignore its failure fails a row by name.
#include "cli/Inputs.h"
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "run/EncryptionRun.h"
#include "tests/support/Mismatches.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace mantelix {
namespace {

using test::Mismatches;
using test::RecordingMessages;
using test::TempDir;
using test::WriteFileBytes;
using testing::Call;

const std::string kSource = "<p>Seite \xC3\xA4</p>";
const std::string kOlderResult = "older result";

std::string copyFailedText(bool encrypting) {
    return encrypting ? "Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!"
                      : "Fehler beim Kopieren der entschl\xC3\xBCsselten Datei!";
}
std::string keptInText(bool encrypting) {
    return encrypting ? " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in "
                      : " Die entschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in ";
}
std::string cannotCreateText(const std::string& path) {
    return "Konnte die Datei " + path + " nicht erstellen!";
}
std::string cannotOpenText(const std::string& path) {
    return "Konnte die Datei " + path + " nicht \303\266ffnen!";
}

// What a path holds, or nothing where no file has that name; never throws, since a
// child process checks with it too.
std::optional<std::string> contentOf(const std::string& path) {
    File f;
    if (!f.open(path, File::Mode::Read))
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (std::size_t got = 0; f.read(buffer, sizeof buffer, got) && got > 0;)
        content.append(buffer, got);
    return content;
}

bool lexists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names = ListDirectory(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The ways a page's new content is put in place.
enum class Way {
    Target,                // into its target, by a new file beside it renamed over it
    Beside,                // in place, by a new file beside the page renamed over it
    BesideBackupElsewhere, // the same, the backup in a folder of its own
    OverwriteBeside,       // in place, overwritten from a flushed copy beside it (a page with a second name)
    OverwriteTemp,         // in place, overwritten from a flushed copy in the temporary folder (a folder without room)
};

// One row's folders and files, made afresh for each direction. Where the page's folder
// takes no new file, everything is the ordinary user's, who runs it in a child.
struct Scene {
    Scene(const std::string& parent, Way way, bool encrypting)
        : way(way), encrypting(encrypting), root(parent), site(root.file("site/")), temp(root.file("tmp/")),
          backups(way == Way::OverwriteTemp || way == Way::BesideBackupElsewhere ? root.file("backups/") : site),
          out(root.file("out/")), page(site + "p.htm"), replaced(way == Way::Target ? out + "p.htm" : page),
          keptIn(way == Way::OverwriteTemp ? temp : site),
          keptPrefix(way == Way::OverwriteTemp ? "mantelix-copy-p.htm-" : ".p.htm.~mantelix-copy-") {
        const std::string encoded = EncodePage(kSource, encrypting ? "msg" : "m");
        read = encrypting ? kSource : encoded;
        fresh = encrypting ? EncodePage(kSource, "msg") : kSource;
        old = way == Way::Target ? kOlderResult : read;
        for (const std::string& d : {site, temp, backups, out})
            ::mkdir(d.c_str(), 0755);
        WriteFileBytes(page, read);
        if (way == Way::Target)
            WriteFileBytes(replaced, kOlderResult);
        if (way == Way::OverwriteBeside && ::link(page.c_str(), (site + "same.htm").c_str()) != 0)
            throw std::runtime_error("no second name for the page");
        if (way == Way::OverwriteTemp) {
            for (const std::string& p : {root.path(), site, temp, backups, page})
                test::GiveToOrdinaryUser(p);
            ::chmod(site.c_str(), 0555);
        }
        inode = inodeOf(replaced);
        tmpdir.emplace(temp);
    }

    bool inPlace() const { return way != Way::Target; }
    bool overwrites() const { return way == Way::OverwriteBeside || way == Way::OverwriteTemp; }
    std::string backup() const { return backups + "p.~htm"; }

    // "old", "new", "missing", or what else it holds.
    std::string pageState() const { return state(contentOf(replaced), old); }
    std::string backupState() const { return state(contentOf(backup()), read); }
    bool keptCopyThere() const {
        for (const std::string& name : ListDirectory(keptIn))
            if (name.rfind(keptPrefix, 0) == 0)
                return true;
        return false;
    }

    Way way;
    bool encrypting;
    TempDir root;
    std::string site, temp, backups, out, page, replaced, keptIn, keptPrefix;
    std::string read, old, fresh; // the page as read, the replaced file before and after
    ino_t inode = 0;
    std::optional<test::TempFolderGuard> tmpdir;

private:
    std::string state(const std::optional<std::string>& now, const std::string& before) const {
        if (!now)
            return "missing";
        if (*now == before)
            return "old";
        if (*now == fresh)
            return "new";
        return "other (" + std::to_string(now->size()) + " bytes)";
    }
};

enum class PageIs { Old, New, Either };
enum class BackupIs { Absent, Whole, Any }; // Any: whole where there is one
enum class Said { CopyFailed, NoBackup, NoTarget, KeptCopy };

std::string shown(PageIs p) {
    return p == PageIs::Old ? "old" : p == PageIs::New ? "new" : "old or new";
}
std::string shown(BackupIs b) {
    return b == BackupIs::Absent ? "missing" : b == BackupIs::Whole ? "old" : "any";
}

// What stands when a step is reached, before its call does its work.
struct Seen {
    PageIs page;
    BackupIs backup;
    bool keptCopy; // the copy an overwrite goes from has its kept name
};

struct StepRow {
    const char* name;
    Way way;
    Call call;
    int nth;   // of that call in the run, counted from 1
    bool stop; // raise the cancel flag there; otherwise the call fails
    // A failing call: what is left and said.
    PageIs page;
    BackupIs backup;
    Said said;
    // A stop: what stands at the step, and the page afterwards (its backup with it).
    Seen seen;
    PageIs after;
};

void PrintTo(const StepRow& row, std::ostream* os) {
    *os << row.name;
}

StepRow fails(const char* name, Way way, Call call, int nth, PageIs page, BackupIs backup, Said said) {
    return {name, way, call, nth, false, page, backup, said, {}, {}};
}
StepRow stops(const char* name, Way way, Call call, int nth, Seen seen, PageIs after) {
    return {name, way, call, nth, true, {}, {}, {}, seen, after};
}

// What did not hold in one run of `row` over `s`.
std::string runStep(const StepRow& row, Scene& s) {
    Mismatches m(s.encrypting ? "encrypting" : "decrypting");
    std::atomic<bool> stop = false;
    RunSummary summary;
    RunOptions options;
    options.message = "msg";
    options.backup = s.inPlace();
    options.cancel = &stop;
    options.summary = &summary;
    if (s.way == Way::Target)
        options.targets = {s.replaced};
    if (s.backups != s.site)
        options.backupDir = s.backups;
    bool reached = false;
    if (row.stop) {
        testing::OnNthCall(row.call, row.nth, [&] {
            reached = true;
            stop = true;
            if (row.seen.page != PageIs::Either)
                m.Equal(s.pageState(), shown(row.seen.page), "the page at the step");
            if (s.inPlace())
                m.Equal(s.backupState(), shown(row.seen.backup), "the backup at the step");
            if (s.overwrites())
                m.Equal(s.keptCopyThere(), row.seen.keptCopy, "a kept copy at the step");
        });
    } else {
        testing::FailNthCall(row.call, row.nth, EIO);
    }
    RecordingMessages messages;
    const int reported =
        s.encrypting ? EncryptFiles({s.page}, options, messages) : DecryptFiles({s.page}, options, messages);
    testing::ClearWriteFault();

    const std::string page = s.pageState(), backup = s.backupState();
    const std::vector<std::string> errors = messages.errorTexts();
    m.Equal(reported, static_cast<int>(errors.size()), "the run's count");
    if (s.way == Way::Target)
        m.Equal(contentOf(s.page), std::optional<std::string>(s.read), "the source");
    if (s.overwrites()) {
        m.Equal(inodeOf(s.page), s.inode, "the page's inode (overwritten in place)");
        if (s.way == Way::OverwriteBeside)
            m.Equal(inodeOf(s.site + "same.htm"), s.inode, "the page's second name");
    }

    std::string keptCopy; // its name in s.keptIn
    PageIs expectPage = row.page;
    BackupIs expectBackup = row.backup;
    if (row.stop) {
        m.Check(reached, "the step was reached");
        m.Equal(messages.messages.size(), std::size_t{0}, "the messages of a stopped run");
        expectPage = row.after;
        // A stopped page is left as it was, or finished with its backup.
        expectBackup = row.after == PageIs::Old || page == "old" ? BackupIs::Absent : BackupIs::Whole;
    } else {
        std::string said;
        switch (row.said) {
        case Said::CopyFailed:
            said = copyFailedText(s.encrypting);
            break;
        case Said::NoBackup:
            said = cannotCreateText(s.backup());
            break;
        case Said::NoTarget:
            said = cannotCreateText(s.replaced);
            break;
        case Said::KeptCopy: {
            const std::string start = copyFailedText(s.encrypting) + keptInText(s.encrypting) + s.keptIn;
            const std::string text = errors.empty() ? std::string() : errors.front();
            if (m.Check(text.rfind(start + s.keptPrefix, 0) == 0 && text.back() == '.',
                        "a message naming the kept copy")) {
                keptCopy = text.substr(start.size(), text.size() - start.size() - 1);
                m.Equal(contentOf(s.keptIn + keptCopy), std::optional<std::string>(s.fresh), "the kept copy");
            }
            said = text;
            break;
        }
        }
        m.Equal(errors, std::vector<std::string>{said}, "the errors");
        m.Check(!messages.messages.empty() && messages.messages.back().kind == RecordingMessages::Kind::Information,
                "the final message");
    }
    if (expectPage == PageIs::Either)
        m.Check(page == "old" || page == "new", "the page is old or new, and it is " + page);
    else
        m.Equal(page, shown(expectPage), "the page");
    if (s.inPlace()) {
        if (expectBackup == BackupIs::Any)
            m.Check(backup == "missing" || backup == "old", "the backup is whole or missing, and it is " + backup);
        else
            m.Equal(backup, shown(expectBackup), "the backup");
    }
    const bool done = row.said != Said::KeptCopy && page == "new";
    m.Equal(summary.done, done ? 1 : 0, "the pages counted done");

    // Nothing of the run's own is left but a kept copy that a message names.
    std::vector<std::string> site = {"p.htm"};
    if (s.way == Way::OverwriteBeside)
        site.push_back("same.htm");
    std::vector<std::string> temp, backups, out;
    if (backup != "missing")
        (s.backups == s.site ? site : backups).push_back("p.~htm");
    if (!keptCopy.empty())
        (s.keptIn == s.site ? site : temp).push_back(keptCopy);
    if (s.way == Way::Target)
        out.push_back("p.htm");
    std::sort(site.begin(), site.end());
    m.Equal(namesIn(s.site), site, "the page's folder");
    m.Equal(namesIn(s.temp), temp, "the temporary folder");
    m.Equal(namesIn(s.out), out, "the output folder");
    if (s.backups != s.site)
        m.Equal(namesIn(s.backups), backups, "the backup folder");
    return m.Text();
}

class RunSteps : public ::testing::TestWithParam<StepRow> {
protected:
    void TearDown() override { testing::ClearWriteFault(); }
    TempDir dir;
};

TEST_P(RunSteps, PageAndBackupStayWholeAndTheFailureIsSaid) {
    const StepRow& row = GetParam();
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()));
    for (const bool encrypting : {true, false}) {
        Scene s(dir.path(), row.way, encrypting);
        // A folder refuses a new file only to someone whom its bits bind.
        EXPECT_EQ(row.way == Way::OverwriteTemp ? test::FailureAsOrdinaryUser([&] { return runStep(row, s); })
                                                : runStep(row, s),
                  "");
    }
}

constexpr Seen kOld{PageIs::Old, BackupIs::Absent, false};
constexpr Seen kOldBackedUp{PageIs::Old, BackupIs::Whole, false};
constexpr Seen kOldBackedUpKept{PageIs::Old, BackupIs::Whole, true};
constexpr Seen kNewBackedUp{PageIs::New, BackupIs::Whole, false};
constexpr Seen kNewBackedUpKept{PageIs::New, BackupIs::Whole, true};

using enum Way;
using enum PageIs;
using enum BackupIs;
using enum Said;

// The calls of each way in the order they come, one page with its backup:
// Target: new file made, flushed, renamed over the target; the folder flushed.
// Beside: new file made, backup made; new file flushed, backup flushed and named, new
// file renamed over the page; the folder flushed, and the backup's where it is another.
// Overwrite: copy made and flushed; backup made, flushed, named, its folder flushed;
// the copy renamed to its kept name, its folder flushed; the page overwritten and
// flushed. From the temporary folder, a new file beside the page is tried first.
INSTANTIATE_TEST_SUITE_P(
    Ways, RunSteps,
    ::testing::Values(
        stops("Target_StoppedAsTheNewFileIsMade", Target, Call::Create, 1, kOld, Old),
        fails("Target_NewFileFlushFails", Target, Call::Sync, 1, Old, Absent, CopyFailed),
        stops("Target_StoppedAtTheNewFilesFlush", Target, Call::Sync, 1, kOld, Either),
        fails("Target_RenameFails", Target, Call::Rename, 1, Old, Absent, NoTarget),
        stops("Target_StoppedAtTheRename", Target, Call::Rename, 1, kOld, Either),
        stops("Target_StoppedAtTheFolderFlush", Target, Call::FolderSync, 1, {New, Absent, false}, Either),
        // Renamed, but the name may not outlive a power cut: said, so the run is not done.
        fails("Target_FolderFlushFails", Target, Call::FolderSync, 1, New, Absent, CopyFailed),

        stops("Beside_StoppedAsTheNewFileIsMade", Beside, Call::Create, 1, kOld, Old),
        stops("Beside_StoppedAsTheBackupIsMade", Beside, Call::Create, 2, kOld, Old),
        fails("Beside_NewFileFlushFails", Beside, Call::Sync, 1, Old, Absent, CopyFailed),
        stops("Beside_StoppedAtTheNewFilesFlush", Beside, Call::Sync, 1, kOld, Either),
        fails("Beside_BackupFlushFails", Beside, Call::Sync, 2, New, Absent, NoBackup),
        stops("Beside_StoppedAtTheBackupsFlush", Beside, Call::Sync, 2, kOld, Either),
        fails("Beside_BackupRenameFails", Beside, Call::Rename, 1, New, Absent, NoBackup),
        stops("Beside_StoppedAtTheBackupsRename", Beside, Call::Rename, 1, kOld, Either),
        fails("Beside_PageRenameFails", Beside, Call::Rename, 2, Old, Any, CopyFailed),
        stops("Beside_StoppedAtThePagesRename", Beside, Call::Rename, 2, kOldBackedUp, Either),
        stops("Beside_StoppedAtTheFolderFlush", Beside, Call::FolderSync, 1, kNewBackedUp, Either),
        fails("Beside_FolderFlushFails", Beside, Call::FolderSync, 1, New, Whole, CopyFailed),
        fails("BesideBackupElsewhere_BackupFolderFlushFails", BesideBackupElsewhere, Call::FolderSync, 2, New, Whole,
              CopyFailed),
        stops("BesideBackupElsewhere_StoppedAtTheFirstFolderFlush", BesideBackupElsewhere, Call::FolderSync, 1,
              kNewBackedUp, Either),
        stops("BesideBackupElsewhere_StoppedAtTheSecondFolderFlush", BesideBackupElsewhere, Call::FolderSync, 2,
              kNewBackedUp, Either),

        stops("OverwriteBeside_StoppedAsTheCopyIsMade", OverwriteBeside, Call::Create, 1, kOld, Old),
        fails("OverwriteBeside_CopyFlushFails", OverwriteBeside, Call::Sync, 1, Old, Absent, CopyFailed),
        stops("OverwriteBeside_StoppedAtTheCopysFlush", OverwriteBeside, Call::Sync, 1, kOld, Either),
        stops("OverwriteBeside_StoppedAsTheBackupIsMade", OverwriteBeside, Call::Create, 2, kOld, Either),
        fails("OverwriteBeside_BackupFlushFails", OverwriteBeside, Call::Sync, 2, New, Absent, NoBackup),
        stops("OverwriteBeside_StoppedAtTheBackupsFlush", OverwriteBeside, Call::Sync, 2, kOld, Either),
        fails("OverwriteBeside_BackupRenameFails", OverwriteBeside, Call::Rename, 1, New, Absent, NoBackup),
        stops("OverwriteBeside_StoppedAtTheBackupsRename", OverwriteBeside, Call::Rename, 1, kOld, Either),
        fails("OverwriteBeside_BackupFolderFlushFails", OverwriteBeside, Call::FolderSync, 1, New, Absent, NoBackup),
        stops("OverwriteBeside_StoppedAtTheBackupFolderFlush", OverwriteBeside, Call::FolderSync, 1, kOldBackedUp,
              Either),
        fails("OverwriteBeside_KeptNameFails", OverwriteBeside, Call::Rename, 2, Old, Any, CopyFailed),
        stops("OverwriteBeside_StoppedAtTheKeptName", OverwriteBeside, Call::Rename, 2, kOldBackedUp, Either),
        fails("OverwriteBeside_KeptCopysFolderFlushFails", OverwriteBeside, Call::FolderSync, 2, Old, Any, CopyFailed),
        stops("OverwriteBeside_StoppedAtTheKeptCopysFolderFlush", OverwriteBeside, Call::FolderSync, 2,
              kOldBackedUpKept, Either),
        fails("OverwriteBeside_PageFlushFails", OverwriteBeside, Call::Sync, 3, Either, Whole, KeptCopy),
        stops("OverwriteBeside_StoppedAtThePagesFlush", OverwriteBeside, Call::Sync, 3, kNewBackedUpKept, Either),

        stops("OverwriteTemp_StoppedAsANewFileBesideIsTried", OverwriteTemp, Call::Create, 1, kOld, Old),
        stops("OverwriteTemp_StoppedAsTheCopyIsMade", OverwriteTemp, Call::Create, 2, kOld, Old),
        fails("OverwriteTemp_CopyFlushFails", OverwriteTemp, Call::Sync, 1, Old, Absent, CopyFailed),
        stops("OverwriteTemp_StoppedAtTheCopysFlush", OverwriteTemp, Call::Sync, 1, kOld, Either),
        stops("OverwriteTemp_StoppedAsTheBackupIsMade", OverwriteTemp, Call::Create, 3, kOld, Either),
        fails("OverwriteTemp_BackupFlushFails", OverwriteTemp, Call::Sync, 2, New, Absent, NoBackup),
        stops("OverwriteTemp_StoppedAtTheBackupsFlush", OverwriteTemp, Call::Sync, 2, kOld, Either),
        fails("OverwriteTemp_BackupRenameFails", OverwriteTemp, Call::Rename, 1, New, Absent, NoBackup),
        stops("OverwriteTemp_StoppedAtTheBackupsRename", OverwriteTemp, Call::Rename, 1, kOld, Either),
        fails("OverwriteTemp_BackupFolderFlushFails", OverwriteTemp, Call::FolderSync, 1, New, Absent, NoBackup),
        stops("OverwriteTemp_StoppedAtTheBackupFolderFlush", OverwriteTemp, Call::FolderSync, 1, kOldBackedUp, Either),
        fails("OverwriteTemp_KeptNameFails", OverwriteTemp, Call::Rename, 2, Old, Any, CopyFailed),
        stops("OverwriteTemp_StoppedAtTheKeptName", OverwriteTemp, Call::Rename, 2, kOldBackedUp, Either),
        fails("OverwriteTemp_KeptCopysFolderFlushFails", OverwriteTemp, Call::FolderSync, 2, Old, Any, CopyFailed),
        stops("OverwriteTemp_StoppedAtTheKeptCopysFolderFlush", OverwriteTemp, Call::FolderSync, 2, kOldBackedUpKept,
              Either),
        fails("OverwriteTemp_PageFlushFails", OverwriteTemp, Call::Sync, 3, Either, Whole, KeptCopy),
        stops("OverwriteTemp_StoppedAtThePagesFlush", OverwriteTemp, Call::Sync, 3, kNewBackedUpKept, Either)),
    [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.name); });

// Several entries, the run stopped at one step of one of them: a batch not yet flushed
// is dropped whole, one flushed before stays done, no entry after the stop is started,
// and what the entries before it had to say is said.
struct BatchRow {
    const char* name;
    // Per entry: 'b' renamed beside, 'k' the same with what a killed run left beside it,
    // 'l' overwritten in place (it has a second name), 't' into a target, 'g' missing.
    std::string entries;
    Call call;
    int nth;
    std::size_t stoppedAt; // the entry that call belongs to
    // Per entry afterwards: 'o' old, 'n' new, 'e' either, '-' missing.
    std::string after;
};

void PrintTo(const BatchRow& row, std::ostream* os) {
    *os << row.name;
}

class StoppedBatch : public ::testing::TestWithParam<BatchRow> {
protected:
    void TearDown() override { testing::ClearWriteFault(); }
    TempDir dir;
};

TEST_P(StoppedBatch, DropsWhatItHasNotFlushedAndStartsNothingMore) {
    const BatchRow& row = GetParam();
    const std::string site = dir.file("site/"), out = dir.file("out/"), temp = dir.file("tmp/");
    for (const std::string& d : {site, out, temp})
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    test::TempFolderGuard tmpdir(temp);
    const bool targets = row.entries.find('t') != std::string::npos;
    RunOptions options;
    std::vector<std::string> items;
    std::vector<std::string> expectSite, expectOut, expectErrors;
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
        const std::string name = "p" + std::to_string(i) + ".htm";
        items.push_back(site + name);
        if (targets)
            options.targets.push_back(out + name);
        if (row.entries[i] == 'g') {
            if (i < row.stoppedAt)
                expectErrors.push_back(cannotOpenText(items.back()));
            continue;
        }
        WriteFileBytes(items.back(), kSource + std::to_string(i));
        expectSite.push_back(name);
        // Only an entry that is started sweeps what a killed run left beside it.
        if (row.entries[i] == 'k') {
            const std::string leftover = RunTempPrefix(name) + "AbCdEf.tmp";
            WriteFileBytes(site + leftover, "left");
            if (i > row.stoppedAt)
                expectSite.push_back(leftover);
        }
        if (row.entries[i] == 'l') {
            ASSERT_EQ(::link(items.back().c_str(), (site + "same" + std::to_string(i) + ".htm").c_str()), 0);
            expectSite.push_back("same" + std::to_string(i) + ".htm");
        }
        if (targets) {
            WriteFileBytes(options.targets.back(), kOlderResult);
            expectOut.push_back(name);
        }
    }
    std::atomic<bool> stop = false;
    RunSummary summary;
    options.message = "msg";
    options.cancel = &stop;
    options.summary = &summary;
    testing::OnNthCall(row.call, row.nth, [&] { stop = true; });
    RecordingMessages messages;
    const int reported = EncryptFiles(items, options, messages);
    testing::ClearWriteFault();

    EXPECT_EQ(messages.errorTexts(), expectErrors);
    EXPECT_EQ(messages.messages.size(), expectErrors.size()) << "a stopped run has no final message";
    EXPECT_EQ(reported, static_cast<int>(expectErrors.size()));
    int done = 0;
    for (std::size_t i = 0; i < row.entries.size(); ++i) {
        if (row.entries[i] == 'g')
            continue;
        SCOPED_TRACE("entry " + std::to_string(i));
        const std::string source = kSource + std::to_string(i), encoded = EncodePage(source, "msg");
        const std::string replaced = targets ? options.targets[i] : items[i];
        const std::string old = targets ? kOlderResult : source;
        const std::optional<std::string> now = contentOf(replaced);
        ASSERT_TRUE(now == old || now == encoded) << "torn";
        if (row.after[i] != 'e') {
            EXPECT_EQ(*now, row.after[i] == 'n' ? encoded : old);
        }
        done += *now == encoded ? 1 : 0;
        if (targets) {
            EXPECT_EQ(contentOf(items[i]), source);
        } else if (*now == encoded) {
            EXPECT_EQ(contentOf(site + "p" + std::to_string(i) + ".~htm"), source) << "the backup";
            expectSite.push_back("p" + std::to_string(i) + ".~htm");
        }
    }
    EXPECT_EQ(summary.done, done);
    std::sort(expectSite.begin(), expectSite.end());
    EXPECT_EQ(namesIn(site), expectSite);
    EXPECT_EQ(namesIn(out), expectOut);
    EXPECT_EQ(namesIn(temp), std::vector<std::string>{});
}

// Each page renamed beside makes its new file, then its backup: two files a page.
INSTANTIATE_TEST_SUITE_P(
    Runs, StoppedBatch,
    ::testing::Values(BatchRow{"StoppedAsALaterPageIsPrepared", "bbbbb", Call::Create, 7, 3, "ooooo"},
                      BatchRow{"TargetsStoppedAsALaterOneIsPrepared", "tttt", Call::Create, 3, 2, "oooo"},
                      BatchRow{"StoppedAtAnOverwritesFlush", "bblb", Call::Sync, 1, 2, "ooeo"},
                      BatchRow{"EntriesBeforeTheStopAreReported", "gbbg", Call::Create, 3, 2, "-oo-"},
                      BatchRow{"NoEntryAfterTheStopIsStarted", "kkk", Call::Create, 3, 1, "ooo"},
                      BatchRow{"AFullBatchFlushedBeforeTheStopStaysDone", std::string(18, 'b'), Call::Create, 33, 16,
                               std::string(16, 'n') + "oo"}),
    [](const ::testing::TestParamInfo<BatchRow>& info) { return std::string(info.param.name); });

// A backup has the page's rights and all of its content while it still has its
// temporary name, and takes its name only where no file has it: a name someone took
// meanwhile stays theirs, and the next free one serves.
TEST(RunBackups, WholeAndOfThePagesRightsBeforeItsNameAndNeverOverAnotherFile) {
    TempDir dir;
    const bool root = ::geteuid() == 0;
    for (const Way way : {Way::Beside, Way::OverwriteBeside}) {
        SCOPED_TRACE(way == Way::Beside ? "renamed beside" : "overwritten in place");
        Scene s(dir.path(), way, true);
        ASSERT_EQ(::chmod(s.page.c_str(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(s.page.c_str(), 4321, 4322), 0);
        }
        struct stat page {};
        ASSERT_EQ(::stat(s.page.c_str(), &page), 0);
        bool looked = false;
        testing::OnNthCall(Call::Rename, 1, [&] {
            looked = true;
            int backups = 0;
            for (const std::string& name : ListDirectory(s.site)) {
                struct stat st {};
                if (name.rfind(RunTempPrefix("p.htm"), 0) != 0 || contentOf(s.site + name) != s.read ||
                    ::stat((s.site + name).c_str(), &st) != 0)
                    continue;
                ++backups;
                EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
                EXPECT_EQ(st.st_uid, page.st_uid) << name;
                EXPECT_EQ(st.st_gid, page.st_gid) << name;
            }
            EXPECT_EQ(backups, 1) << "the backup, whole, under its temporary name";
            EXPECT_FALSE(lexists(s.backup()));
            WriteFileBytes(s.backup(), "someone's");
        });
        RunOptions options;
        options.message = "msg";
        RecordingMessages messages;
        EXPECT_EQ(EncryptFiles({s.page}, options, messages), 0);
        testing::ClearWriteFault();
        EXPECT_TRUE(looked);
        EXPECT_EQ(contentOf(s.page), s.fresh);
        EXPECT_EQ(contentOf(s.backup()), "someone's");
        EXPECT_EQ(contentOf(s.site + "p.~0htm"), s.read);
        struct stat st {};
        ASSERT_EQ(::stat((s.site + "p.~0htm").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, page.st_uid);
    }
}

// What a run says of a page's new content (where the page ends) holds only for a page
// that gets it: a page left as it was says only why.
TEST(RunNotes, APageLeftAsItWasSaysNothingOfItsNewContent) {
    struct Case {
        const char* name;
        bool linked; // overwritten in place
        bool stop;   // at the call; otherwise it fails
        Call call;
        int nth; // 0: nothing happens
        std::vector<std::string> said;
    };
    const std::string source = "<p>Text<textarea>Eingabe";
    const std::string failed = copyFailedText(true);
    const std::vector<Case> cases = {
        {"replaced", false, false, Call::Sync, 0, {"note"}},
        {"stopped at its new file", false, true, Call::Create, 1, {}},
        {"its batch dropped by a stop at the next page", false, true, Call::Create, 3, {}},
        {"its new file's flush failed", false, false, Call::Sync, 1, {failed}},
        {"its rename failed", false, false, Call::Rename, 2, {failed}},
        {"overwritten in place", true, false, Call::Sync, 0, {"note"}},
        {"overwritten in place, stopped at its copy", true, true, Call::Create, 1, {}},
        {"overwritten in place, its copy's flush failed", true, false, Call::Sync, 1, {failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::TempFolderGuard tmpdir(dir.path());
        const std::string page = dir.file("p.htm"), next = dir.file("q.htm");
        WriteFileBytes(page, source);
        WriteFileBytes(next, "<p>");
        if (c.linked) {
            ASSERT_EQ(::link(page.c_str(), dir.file("same.htm").c_str()), 0);
        }
        std::atomic<bool> stop = false;
        RunOptions options;
        options.message = "msg";
        options.cancel = &stop;
        if (c.nth > 0 && c.stop)
            testing::OnNthCall(c.call, c.nth, [&] { stop = true; });
        else if (c.nth > 0)
            testing::FailNthCall(c.call, c.nth, EIO);
        RecordingMessages messages;
        const int reported = EncryptFiles({page, next}, options, messages);
        testing::ClearWriteFault();
        const std::string note = "Die Datei " + page + " endet in einem offenen <textarea>";
        std::vector<std::string> said = messages.errorTexts();
        for (std::string& text : said)
            if (text.rfind(note, 0) == 0)
                text = "note";
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(reported, static_cast<int>(c.said.size()));
        EXPECT_EQ(contentOf(page), c.said == std::vector<std::string>{"note"} ? EncodePage(source, "msg") : source);
    }
}

// Holds an advisory lock on a file or folder in a process of its own while it lives,
// as another run would.
class LockedElsewhere {
public:
    explicit LockedElsewhere(const std::string& path) {
        int ready[2], done[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(done) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) == 1)
                for (char c; ::read(done[0], &c, 1) > 0;) {
                }
            std::_Exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        m_done = done[1];
        char held = 'n';
        m_held = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~LockedElsewhere() {
        if (m_done >= 0)
            ::close(m_done); // the child ends at the end of its pipe
        int status = 0;
        if (m_pid > 0)
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
    }
    LockedElsewhere(const LockedElsewhere&) = delete;
    LockedElsewhere& operator=(const LockedElsewhere&) = delete;

    bool held() const { return m_held; }

private:
    pid_t m_pid = -1;
    int m_done = -1;
    bool m_held = false;
};

// The sweeps for what killed runs left: beside the pages, in the backup folder, in the
// temporary folder every user shares, and in an output folder. Only a dead run's own
// regular file goes; nothing is reached through a link.
enum class Sweep { PageFolder, BackupFolder, TempFolder, OutputFolder };
enum class Left {
    DeadRunsFile,
    InASubfolder, // of the output folder
    Link,         // to a file of the user's own elsewhere
    LinkedFolder, // a link to a folder elsewhere that holds such a name
    Folder,
    OtherUsersFile,
    KeptCopy,
    LockedElsewhere, // the page, the copy or the output folder held by another run
};

struct SweepRow {
    const char* name;
    Sweep sweep;
    Left left;
    bool goes;
};

void PrintTo(const SweepRow& row, std::ostream* os) {
    *os << row.name;
}

class Sweeps : public ::testing::TestWithParam<SweepRow> {
protected:
    TempDir dir;
};

TEST_P(Sweeps, TakeOnlyADeadRunsOwnRegularFiles) {
    const SweepRow& row = GetParam();
    if (row.left == Left::OtherUsersFile && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string site = dir.file("site/"), temp = dir.file("tmp/"), backups = dir.file("backups/"),
                      out = dir.file("out/"), elsewhere = dir.file("elsewhere/");
    for (const std::string& d : {site, temp, backups, out, elsewhere})
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    test::TempFolderGuard tmpdir(temp);
    const std::string page = site + "p.htm";
    WriteFileBytes(page, kSource);
    WriteFileBytes(elsewhere + "victim.htm", "victim");

    const std::string folder = row.sweep == Sweep::PageFolder     ? site
                               : row.sweep == Sweep::BackupFolder ? backups
                               : row.sweep == Sweep::TempFolder   ? temp
                                                                  : out;
    const bool inTemp = row.sweep == Sweep::TempFolder;
    std::string name = inTemp ? "mantelix-999999-p.htm-AbCdEf.tmp" : RunTempPrefix("p.htm") + "AbCdEf.tmp";
    if (row.left == Left::KeptCopy)
        name = inTemp ? "mantelix-copy-p.htm-AbCdEf.tmp" : RunTempPrefix("p.htm") + "copy-AbCdEf.tmp";
    std::string path = folder + name;
    switch (row.left) {
    case Left::InASubfolder:
        ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0755), 0);
        path = folder + "sub/" + name;
        WriteFileBytes(path, "left");
        break;
    case Left::Link:
        ASSERT_EQ(::symlink((elsewhere + "victim.htm").c_str(), path.c_str()), 0);
        break;
    case Left::LinkedFolder:
        ASSERT_EQ(::symlink(elsewhere.c_str(), (folder + "sub").c_str()), 0);
        path = elsewhere + name;
        WriteFileBytes(path, "left");
        break;
    case Left::Folder:
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        WriteFileBytes(path + "/inner", "inner");
        break;
    case Left::OtherUsersFile:
        WriteFileBytes(path, "left");
        ASSERT_EQ(::chown(path.c_str(), test::kOrdinaryUser, test::kOrdinaryUser), 0);
        break;
    default:
        WriteFileBytes(path, "left");
    }

    std::optional<LockedElsewhere> lock;
    if (row.left == Left::LockedElsewhere) {
        lock.emplace(row.sweep == Sweep::PageFolder ? page : row.sweep == Sweep::TempFolder ? path : out);
        ASSERT_TRUE(lock->held());
    }
    RecordingMessages messages;
    if (row.sweep == Sweep::OutputFolder) {
        Folder taken;
        ASSERT_TRUE(taken.open(out));
        const std::optional<std::string> refused = cli::TakeOutputFolder(out, taken);
        EXPECT_EQ(refused.has_value(), row.left == Left::LockedElsewhere);
    } else {
        RunOptions options;
        options.message = "msg";
        options.backup = row.sweep == Sweep::BackupFolder;
        if (options.backup)
            options.backupDir = backups;
        // A page another run holds is skipped, and said to be.
        const bool skipped = row.sweep == Sweep::PageFolder && row.left == Left::LockedElsewhere;
        EXPECT_EQ(EncryptFiles({page}, options, messages), skipped ? 1 : 0);
    }
    lock.reset();

    if (row.goes) {
        EXPECT_FALSE(lexists(path)) << "a dead run's own file stays";
        return;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << "taken";
    if (row.left == Left::Link) {
        std::string target;
        Folder at;
        ASSERT_TRUE(at.open(folder));
        EXPECT_TRUE(at.readLink(name, target));
        EXPECT_EQ(target, elsewhere + "victim.htm");
    } else if (row.left == Left::Folder) {
        EXPECT_EQ(contentOf(path + "/inner"), "inner");
    } else {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(contentOf(path), "left");
    }
    EXPECT_EQ(contentOf(elsewhere + "victim.htm"), "victim");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Sweeps,
    ::testing::Values(
        SweepRow{"PageFolder_DeadRunsFileGoes", Sweep::PageFolder, Left::DeadRunsFile, true},
        SweepRow{"PageFolder_LinkStays", Sweep::PageFolder, Left::Link, false},
        SweepRow{"PageFolder_FolderStays", Sweep::PageFolder, Left::Folder, false},
        SweepRow{"PageFolder_OtherUsersFileStays", Sweep::PageFolder, Left::OtherUsersFile, false},
        SweepRow{"PageFolder_KeptCopyStays", Sweep::PageFolder, Left::KeptCopy, false},
        SweepRow{"PageFolder_PageOfALiveRunKeepsItsFiles", Sweep::PageFolder, Left::LockedElsewhere, false},
        SweepRow{"BackupFolder_DeadRunsFileGoes", Sweep::BackupFolder, Left::DeadRunsFile, true},
        SweepRow{"BackupFolder_LinkStays", Sweep::BackupFolder, Left::Link, false},
        SweepRow{"BackupFolder_OtherUsersFileStays", Sweep::BackupFolder, Left::OtherUsersFile, false},
        SweepRow{"TempFolder_DeadRunsFileGoes", Sweep::TempFolder, Left::DeadRunsFile, true},
        SweepRow{"TempFolder_LinkStays", Sweep::TempFolder, Left::Link, false},
        SweepRow{"TempFolder_FolderStays", Sweep::TempFolder, Left::Folder, false},
        SweepRow{"TempFolder_OtherUsersFileStays", Sweep::TempFolder, Left::OtherUsersFile, false},
        SweepRow{"TempFolder_KeptCopyStays", Sweep::TempFolder, Left::KeptCopy, false},
        SweepRow{"TempFolder_LiveRunsCopyStays", Sweep::TempFolder, Left::LockedElsewhere, false},
        SweepRow{"OutputFolder_DeadRunsFileGoes", Sweep::OutputFolder, Left::DeadRunsFile, true},
        SweepRow{"OutputFolder_DeadRunsFileInASubfolderGoes", Sweep::OutputFolder, Left::InASubfolder, true},
        SweepRow{"OutputFolder_LinkStays", Sweep::OutputFolder, Left::Link, false},
        SweepRow{"OutputFolder_NothingBehindALinkedFolderGoes", Sweep::OutputFolder, Left::LinkedFolder, false},
        SweepRow{"OutputFolder_FolderStays", Sweep::OutputFolder, Left::Folder, false},
        SweepRow{"OutputFolder_OtherUsersFileStays", Sweep::OutputFolder, Left::OtherUsersFile, false},
        SweepRow{"OutputFolder_LiveRunsFolderIsNotSwept", Sweep::OutputFolder, Left::LockedElsewhere, false}),
    [](const ::testing::TestParamInfo<SweepRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace mantelix
