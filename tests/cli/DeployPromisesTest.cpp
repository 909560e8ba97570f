// SPDX-License-Identifier: MIT
// What a deploy into a live site promises at its roots: --delete removes nothing after
// any problem, a folder swapped between the check and the run redirects nothing, rights
// follow the site, and a file of a tree is done once whatever its names.
#include "cli/Inputs.h"
#include "cli/Signals.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::CliResult;
using test::CliTest;
using test::Encoded;
using test::ReadFileBytes;
using test::Snapshot;
using test::WriteFileBytes;

void makeFolder(const std::string& path, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// site/index.html, site/sub/a.html, site/sub/style.css, site/deep/x/b.htm.
void makeSite(const test::TempDir& dir) {
    makeFolder(dir.file("site"));
    makeFolder(dir.file("site/sub"));
    makeFolder(dir.file("site/deep"));
    makeFolder(dir.file("site/deep/x"));
    WriteFileBytes(dir.file("site/index.html"), "<p>index</p>");
    WriteFileBytes(dir.file("site/sub/a.html"), "<p>a</p>");
    WriteFileBytes(dir.file("site/sub/style.css"), "p{}");
    WriteFileBytes(dir.file("site/deep/x/b.htm"), "<p>b</p>");
}

// In a child of its own, for what must not outlive one case (a signal's flag, a mount).
std::string inChild(const std::function<std::string()>& body) {
    return test::FailureInChild(body, false);
}

struct DeleteCase {
    const char* name;
    // Spoils the second run after a clean first one; returns the FOLDER to give.
    std::function<std::string(const test::TempDir&)> spoil;
    bool asOrdinaryUser = false; // a right that root would not be refused
    bool bySignal = false;       // SIGTERM at the run's first new file
    std::string line;            // a piece of what the run says
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class DeleteAfterAProblem : public CliTest, public ::testing::WithParamInterface<DeleteCase> {};

// A clean deploy first, then a file in out/ that has no source any more (which a clean
// --delete would take), then the problem: out/ stays exactly as it was.
TEST_P(DeleteAfterAProblem, RemovesNothing) {
    const DeleteCase& c = GetParam();
    makeSite(dir);
    CliResult r = run({"encrypt", "-r", "--output-dir", "out", "site"});
    ASSERT_EQ(r.status, 0) << r.err;
    WriteFileBytes(dir.file("out/gone.html"), "<p>its source was removed</p>");
    const std::string folder = c.spoil(dir);
    const auto before = Snapshot(dir.file("out"));
    const std::vector<std::string> args = {"encrypt", "-r", "--delete", "-v", "--output-dir", "out", folder};
    if (c.asOrdinaryUser) {
        for (const std::string& path : {dir.path(), dir.file("site"), dir.file("out"), dir.file("out/sub"),
                                        dir.file("out/deep"), dir.file("out/deep/x")})
            ASSERT_TRUE(test::GiveToOrdinaryUser(path)) << path;
        for (const auto& [name, bytes] : before)
            ASSERT_TRUE(test::GiveToOrdinaryUser(dir.file("out/" + name))) << name;
    }
    const std::string failure = [&] {
        auto body = [&]() -> std::string {
            if (c.bySignal) {
                InstallRunSignals();
                testing::OnNthCall(testing::Call::Create, 1, [] { std::raise(SIGTERM); });
            }
            const CliResult caught = test::RunCliCaught(args);
            // In-process the status of a stopped run is the program's to make from the signal.
            if (caught.status == 0 && !(c.bySignal && CaughtSignal() == SIGTERM))
                return "status 0: " + caught.err;
            if (caught.err.find("es wird nichts entfernt") == std::string::npos ||
                caught.err.find(c.line) == std::string::npos || caught.err.find("Entfernt:") != std::string::npos)
                return "said: " + caught.err;
            return {};
        };
        return c.asOrdinaryUser ? test::FailureAsOrdinaryUser(body) : inChild(body);
    }();
    EXPECT_EQ(failure, "");
    // Everything that was there still is, as it was; a page named but encoded all the
    // same is the one thing a run may add.
    auto after = Snapshot(dir.file("out"));
    after.erase("sub/open.html");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Deploy, DeleteAfterAProblem,
    ::testing::Values(
        DeleteCase{"AMistypedFolder", [](const test::TempDir&) { return std::string("sitee"); }, false, false,
                   "Konnte die Datei sitee nicht \xC3\xB6"
                   "ffnen!"},
        DeleteCase{"AnEmptyFolder",
                   [](const test::TempDir& d) {
                       makeFolder(d.file("empty"));
                       return std::string("empty");
                   },
                   false, false, "enth\xC3\xA4lt keine Seite"},
        DeleteCase{"AFolderThatIsNoLongerThere",
                   [](const test::TempDir& d) {
                       std::filesystem::remove_all(d.file("site"));
                       return std::string("site");
                   },
                   false, false, "site"},
        DeleteCase{"ASubfolderThatCannotBeRead",
                   [](const test::TempDir& d) {
                       EXPECT_EQ(::chmod(d.file("site/sub").c_str(), 0), 0);
                       return std::string("site");
                   },
                   true, false,
                   "Konnte den Ordner site/sub/ nicht \xC3\xB6"
                   "ffnen!"},
        DeleteCase{"ALinkLeftOut",
                   [](const test::TempDir& d) {
                       makeFolder(d.file("elsewhere"));
                       WriteFileBytes(d.file("elsewhere/p.html"), "<p>outside</p>");
                       EXPECT_EQ(::symlink("../elsewhere/p.html", d.file("site/p.html").c_str()), 0);
                       return std::string("site");
                   },
                   false, false, "wird nicht verfolgt"},
        DeleteCase{"APageReported",
                   [](const test::TempDir& d) {
                       WriteFileBytes(d.file("site/sub/open.html"), "<p>open<xmp>never closed");
                       return std::string("site");
                   },
                   false, false, "site/sub/open.html endet"},
        DeleteCase{"ASignal", [](const test::TempDir&) { return std::string("site"); }, false, true, "abgebrochen"}),
    [](const auto& info) { return std::string(info.param.name); });

// --delete after a clean run: what has no source goes, and nothing else.
TEST_F(CliTest, DeleteTakesOnlyFilesWithoutASourceAndNeverVersionControl) {
    makeSite(dir);
    ASSERT_EQ(run({"encrypt", "-r", "--output-dir", "out", "site"}).status, 0);
    WriteFileBytes(dir.file("out/gone.html"), "<p>gone</p>");
    WriteFileBytes(dir.file("out/sub/.git"), "gitdir: ../.git/worktrees/sub"); // a worktree's pointer
    WriteFileBytes(dir.file("out/.hgignore.keep"), "kept: not version control by name");
    makeFolder(dir.file("out/.svn"));
    WriteFileBytes(dir.file("out/.svn/entries"), "12");
    WriteFileBytes(dir.file("out/CVS"), "a file named like version control");
    const CliResult r = run({"encrypt", "-r", "--delete", "-v", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto after = Snapshot(dir.file("out"));
    EXPECT_EQ(after.count("gone.html"), 0u);
    EXPECT_EQ(after.count(".hgignore.keep"), 0u);
    for (const char* kept : {"sub/.git", ".svn/entries", "CVS", "index.html", "sub/a.html", "deep/x/b.htm"})
        EXPECT_EQ(after.count(kept), 1u) << kept;
    EXPECT_NE(r.err.find("Entfernt: " + dir.file("out/gone.html")), std::string::npos) << r.err;
}

// A stop while --delete goes through the output folder ends it at the next file: what
// it has not reached yet stays.
TEST_F(CliTest, AStopDuringDeleteEndsItAtTheNextFile) {
    makeFolder(dir.file("out"));
    makeFolder(dir.file("out/sub"));
    for (const char* name : {"a.html", "b.html", "sub/c.html"})
        WriteFileBytes(dir.file("out/") + name, "<p>no source</p>");
    cli::RunInputs inputs;
    inputs.outputRoot = dir.file("out/");
    Folder out;
    ASSERT_TRUE(out.open(dir.file("out")));
    std::atomic<bool> stop = false;
    std::vector<std::string> removed;
    test::RecordingMessages messages;
    const int reported = cli::DeleteUnmapped(
        inputs, out, messages,
        [&](const std::string& file) {
            removed.push_back(file);
            stop = true;
        },
        &stop);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(Snapshot(dir.file("out")).size(), 3u) << "the sub folder and two files of three stay";
}

// A file --delete cannot remove is said by its name, and counted.
TEST_F(CliTest, ARemovalTheSystemRefusesIsSaid) {
    makeFolder(dir.file("out"));
    makeFolder(dir.file("out/locked"));
    WriteFileBytes(dir.file("out/locked/old.html"), "<p>no source</p>");
    for (const std::string& path :
         {dir.path(), dir.file("out"), dir.file("out/locked"), dir.file("out/locked/old.html")})
        ASSERT_TRUE(test::GiveToOrdinaryUser(path)) << path;
    ASSERT_EQ(::chmod(dir.file("out/locked").c_str(), 0555), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&]() -> std::string {
                  cli::RunInputs inputs;
                  inputs.outputRoot = dir.file("out/");
                  Folder out;
                  if (!out.open(dir.file("out")))
                      return "out/ not opened";
                  test::RecordingMessages messages;
                  bool named = false;
                  const int reported = cli::DeleteUnmapped(
                      inputs, out, messages, [&](const std::string&) { named = true; }, nullptr);
                  const std::vector<std::string> said = {"Konnte die Datei " + dir.file("out/locked/old.html") +
                                                         " nicht l\xC3\xB6schen!"};
                  if (reported != 1 || named || messages.errorTexts() != said)
                      return "reported " + std::to_string(reported) + ", said: " +
                             (messages.errorTexts().empty() ? std::string() : messages.errorTexts().front());
                  return {};
              }),
              "");
    EXPECT_EQ(ReadFileBytes(dir.file("out/locked/old.html")), "<p>no source</p>");
}

// A stop while the files of a mirror are copied starts no further copy; the one under
// way is finished whole.
TEST_F(CliTest, AStopWhileCopyingStartsNoFurtherCopy) {
    makeFolder(dir.file("site"));
    makeFolder(dir.file("out"));
    cli::RunInputs inputs;
    inputs.outputRoot = dir.file("out/");
    const std::string root = dir.file("site/");
    ASSERT_TRUE(inputs.opened.roots[root].open(root));
    for (const char* name : {"a.css", "b.css", "c.css"}) {
        WriteFileBytes(root + name, name);
        inputs.copies.push_back({root + name, root, inputs.outputRoot + name});
    }
    Folder out;
    ASSERT_TRUE(out.open(dir.file("out")));
    std::atomic<bool> stop = false;
    testing::OnNthCall(testing::Call::Sync, 1, [&] { stop = true; });
    test::RecordingMessages messages;
    EXPECT_EQ(cli::CopyUnchanged(inputs, out, messages, &stop), 0);
    testing::ClearWriteFault();
    EXPECT_EQ(Snapshot(dir.file("out")), (std::map<std::string, std::string>{{"a.css", "a.css"}}));
}

// A folder to write into that cannot be made is said with its reason, and nothing is
// written anywhere.
TEST_F(CliTest, AFolderToWriteIntoThatCannotBeMadeIsSaidAndNothingIsWritten) {
    makeSite(dir);
    makeFolder(dir.file("locked"));
    for (const std::string& path : {dir.path(), dir.file("locked")})
        ASSERT_TRUE(test::GiveToOrdinaryUser(path)) << path;
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    const auto before = Snapshot(dir.path());
    for (const char* option : {"--output-dir", "--backup-dir"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(test::FailureAsOrdinaryUser([&]() -> std::string {
                      const CliResult r = test::RunCliCaught({"encrypt", "-r", option, "locked/new", "site"});
                      if (r.status != 1 || r.err.find("mantelix-cli: Konnte den Ordner ") == std::string::npos ||
                          r.err.find("locked/new/ nicht anlegen") == std::string::npos)
                          return "status " + std::to_string(r.status) + ": " + r.err;
                      return {};
                  }),
                  "");
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

// A dry run says what the run would do: a page another run holds would be refused, and
// a page named on its own would be backed up by its name in the backup folder.
TEST_F(CliTest, ADryRunSaysWhatTheRunWouldDo) {
    WriteFileBytes(dir.file("single.html"), "<p>single</p>");
    makeFolder(dir.file("bak"));
    CliResult r = run({"encrypt", "-n", "--backup-dir", "bak", "single.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "single.html: w\xC3\xBCrde verschl\xC3\xBCsselt, Sicherung: bak/single.~html\n");
    File other;
    ASSERT_TRUE(other.open(dir.file("single.html"), File::Mode::Read));
    ASSERT_TRUE(other.tryLock());
    r = run({"encrypt", "-n", "single.html"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out, "single.html: w\xC3\xBCrde abgelehnt: Die Datei single.html wird gerade von einem anderen "
                     "Vorgang bearbeitet und wurde \xC3\xBC"
                     "bersprungen!\n");
    EXPECT_EQ(ReadFileBytes(dir.file("single.html")), "<p>single</p>");
}

// What is mounted below the output folder is not the mirror's, and --delete leaves it:
// a tmpfs in a mount namespace of the test's own child, where the system allows one.
TEST_F(CliTest, DeleteStaysOnTheOutputFoldersFileSystem) {
    makeSite(dir);
    ASSERT_EQ(run({"encrypt", "-r", "--output-dir", "out", "site"}).status, 0);
    makeFolder(dir.file("out/mnt"));
    const std::string failure = inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.file("out/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
            return "skip";
        WriteFileBytes(dir.file("out/mnt/data.html"), "<p>another file system</p>");
        WriteFileBytes(dir.file("out/gone.html"), "<p>gone</p>");
        const CliResult r = test::RunCliCaught({"encrypt", "-r", "--delete", "-v", "--output-dir", "out", "site"});
        if (r.status != 0)
            return "status " + std::to_string(r.status) + ": " + r.err;
        if (r.err.find("mnt/data.html") != std::string::npos || !std::filesystem::exists(dir.file("out/mnt/data.html")))
            return "removed what is mounted below: " + r.err;
        if (std::filesystem::exists(dir.file("out/gone.html")))
            return "kept what has no source: " + r.err;
        return {};
    });
    if (failure == "skip")
        GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(failure, "");
}

// A copy's new name that the disk may not keep is a problem like any other: said, and
// --delete removes nothing.
TEST_F(CliTest, AFolderFlushThatFailsForACopyIsReported) {
    makeSite(dir);
    ASSERT_EQ(run({"encrypt", "-r", "--output-dir", "out", "site"}).status, 0);
    WriteFileBytes(dir.file("site/sub/style.css"), "p{color:red}");
    WriteFileBytes(dir.file("out/gone.html"), "<p>gone</p>");
    testing::FailNthCall(testing::Call::FolderSync, 1, EIO);
    const CliResult r = run({"encrypt", "-r", "--delete", "--output-dir", "out", "site"});
    testing::ClearWriteFault();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Konnte den Ordner " + dir.file("out/sub/") + " nicht auf die Platte schreiben!"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("es wird nichts entfernt"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/gone.html")));
}

// One run at a time writes into an output folder: a second is refused before it writes.
TEST_F(CliTest, AnOutputFolderAnotherRunHoldsIsRefused) {
    makeSite(dir);
    makeFolder(dir.file("out"));
    WriteFileBytes(dir.file("out/gone.html"), "<p>gone</p>");
    Folder other;
    ASSERT_TRUE(other.open(dir.file("out")));
    ASSERT_TRUE(other.tryLock());
    const auto before = Snapshot(dir.file("out"));
    const CliResult r = run({"encrypt", "-r", "--delete", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("wird gerade von einem anderen Vorgang beschrieben"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(dir.file("out")), before);
    other.close();
    EXPECT_EQ(run({"encrypt", "-r", "--output-dir", "out", "site"}).status, 0);
}

struct SwapCase {
    const char* name;
    std::vector<std::string> args;
    const char* swapped; // renamed away, a link put in its place
    const char* linkTo;  // what the link leads to
    bool duringTheRun;   // at the run's first new file rather than between the check and the run
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name;
}

class RootSwapTest : public CliTest, public ::testing::WithParamInterface<SwapCase> {};

// site/ and outside/ with pages, out/ and bak/ as the run names them.
TEST_P(RootSwapTest, RedirectsNothingAndIsReported) {
    const SwapCase& c = GetParam();
    makeSite(dir);
    makeFolder(dir.file("outside"));
    WriteFileBytes(dir.file("outside/victim.html"), "<p>victim</p>");
    // Under a page's own name, so that a run led there would take it for the page.
    WriteFileBytes(dir.file("outside/index.html"), "<p>victim index</p>");
    makeFolder(dir.file("outside/sub"));
    WriteFileBytes(dir.file("outside/sub/a.html"), "<p>victim a</p>");
    makeFolder(dir.file("out"));
    makeFolder(dir.file("bak"));
    std::map<std::string, std::string> afterSwap;
    auto swap = [&] {
        ASSERT_EQ(::rename(dir.file(c.swapped).c_str(), dir.file(std::string(c.swapped) + ".real").c_str()), 0);
        ASSERT_EQ(::symlink(c.linkTo, dir.file(c.swapped).c_str()), 0);
        afterSwap = Snapshot(dir.path());
    };
    const auto outside = Snapshot(dir.file("outside"));
    const auto site = Snapshot(dir.file("site"));
    if (c.duringTheRun)
        testing::OnNthCall(testing::Call::Create, 1, swap);
    else
        cli::SetArgumentsCheckedHook(swap);
    const CliResult r = run(c.args);
    cli::SetArgumentsCheckedHook(nullptr);
    testing::ClearWriteFault();
    ASSERT_FALSE(afterSwap.empty()) << "the swap was never made";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("umbenannt oder ersetzt"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Entfernt:"), std::string::npos) << r.err;
    // What the names lead to now is never what the run wrote to or read from.
    EXPECT_EQ(Snapshot(dir.file("outside")), outside);
    for (const auto& [name, bytes] : Snapshot(dir.path()))
        EXPECT_TRUE(name.compare(0, 8, "outside/") == 0 || bytes.find("victim") == std::string::npos)
            << "read from outside the tree: " << name;
    if (std::string(c.swapped) == "out") {
        EXPECT_EQ(Snapshot(dir.file("site")), site) << "the sources were written";
    }
    for (const auto& [name, bytes] : Snapshot(dir.file("site")))
        EXPECT_EQ(name.find(".~"), std::string::npos) << "a backup among the sources: " << name;
    if (!c.duringTheRun) {
        EXPECT_EQ(Snapshot(dir.path()), afterSwap) << "something was written after the swap";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Deploy, RootSwapTest,
    ::testing::Values(
        SwapCase{"FolderForALinkOutOfTheTree", {"encrypt", "-r", "--no-backup", "site"}, "site", "outside", false},
        SwapCase{"FolderOfAFileForALinkOutOfTheTree",
                 {"encrypt", "--output-dir", "out", "site/index.html"},
                 "site",
                 "outside",
                 false},
        SwapCase{"FolderOfAFileForALinkOutOfTheTreeDuringTheRun",
                 {"encrypt", "-j", "1", "--no-backup", "site/index.html", "site/sub/a.html"},
                 "site",
                 "outside",
                 true},
        SwapCase{"FolderOfAMirrorForALinkOutOfTheTree",
                 {"encrypt", "-r", "--output-dir", "out", "site"},
                 "site",
                 "outside",
                 false},
        SwapCase{"OutputFolderForALinkToTheSources",
                 {"encrypt", "-r", "--delete", "--output-dir", "out", "site"},
                 "out",
                 "site",
                 false},
        SwapCase{
            "BackupFolderForALinkToTheSources", {"encrypt", "-r", "--backup-dir", "bak", "site"}, "bak", "site", false},
        SwapCase{"OutputFolderForALinkToTheSourcesDuringTheRun",
                 {"encrypt", "-r", "--delete", "--output-dir", "out", "site"},
                 "out",
                 "site",
                 true},
        SwapCase{"FolderOfAMirrorForALinkOutOfTheTreeDuringTheRun",
                 {"encrypt", "-r", "--output-dir", "out", "site"},
                 "site",
                 "outside",
                 true},
        SwapCase{"BackupFolderForALinkToTheSourcesDuringTheRun",
                 {"encrypt", "-r", "--backup-dir", "bak", "site"},
                 "bak",
                 "site",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// The overlap checks compare folders, not names: a second name for the same folder is
// refused like the first.
TEST_F(CliTest, AnOutputFolderInsideTheSourcesIsRefusedByAnyName) {
    makeSite(dir);
    ASSERT_EQ(::symlink("site/sub", dir.file("alias").c_str()), 0);
    ASSERT_EQ(::symlink("site", dir.file("siteLink").c_str()), 0);
    const auto before = Snapshot(dir.path());
    struct Row {
        std::vector<std::string> args;
        const char* line;
    };
    const Row rows[] = {
        {{"encrypt", "-r", "--output-dir", "alias", "site"}, "liegt im Quellordner site"},
        {{"encrypt", "-r", "--output-dir", "alias/new", "site"}, "liegt im Quellordner site"},
        {{"encrypt", "-r", "--output-dir", "siteLink", "site/sub"}, "liegt im Ausgabeordner siteLink"},
        {{"encrypt", "--output-dir", "siteLink", "site/index.html"}, "liegt im Ausgabeordner siteLink"},
        {{"encrypt", "-r", "--backup-dir", "siteLink/bak", "site"}, "liegt im Quellordner site"},
        // Beside each other, whatever the names say, they are no overlap.
        {{"encrypt", "-r", "--output-dir", "out", "siteLink/sub/../../site/deep"}, nullptr},
        {{"encrypt", "-r", "--backup-dir", "alias", "site/deep"}, nullptr},
    };
    for (const Row& row : rows) {
        const CliResult r = run(row.args);
        if (row.line == nullptr) {
            EXPECT_EQ(r.status, 0) << row.args[3] << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 2) << row.args[3] << ": " << r.err;
        EXPECT_NE(r.err.find(row.line), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(dir.path()), before) << row.args[3];
    }
}

// A private folder stays private in the mirror and among the backups, whatever the
// umask; a served one stays readable; copies keep their bits and times.
TEST_F(CliTest, RightsAndTimesFollowTheSite) {
    for (const mode_t umaskValue : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(umaskValue));
        const std::string root = "u" + std::to_string(umaskValue) + "/";
        makeFolder(dir.file(root));
        makeFolder(dir.file(root + "site"), 0750);
        makeFolder(dir.file(root + "site/private"), 0700);
        makeFolder(dir.file(root + "site/private/inner"), 0755);
        makeFolder(dir.file(root + "site/team"), 0750);
        makeFolder(dir.file(root + "site/public"), 0755);
        makeFolder(dir.file(root + "site/public/drop"), 02775);
        for (const char* page :
             {"private/notes.html", "private/inner/p.html", "team/t.html", "public/index.html", "public/drop/d.html"})
            WriteFileBytes(dir.file(root + "site/" + page), "<p>page</p>");
        // A folder without a page is made for its copies alone.
        makeFolder(dir.file(root + "site/keys"), 0700);
        WriteFileBytes(dir.file(root + "site/keys/id.txt"), "key");
        WriteFileBytes(dir.file(root + "site/private/key.txt"), "secret");
        ASSERT_EQ(::chmod(dir.file(root + "site/private/key.txt").c_str(), 0600), 0);
        WriteFileBytes(dir.file(root + "site/public/app.js"), "x()");
        ASSERT_EQ(::chmod(dir.file(root + "site/public/app.js").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(dir.file(root + "site/team/t.html").c_str(), 0640), 0);
        const timespec old[2] = {{1'500'000'000, 0}, {1'500'000'000, 123'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(root + "site/public/app.js").c_str(), old, 0), 0);

        const mode_t was = ::umask(umaskValue);
        const CliResult mirror = run({"encrypt", "-r", "--output-dir", root + "out", root + "site"});
        const CliResult inPlace = run({"encrypt", "-r", "--backup-dir", root + "bak", root + "site"});
        ::umask(was);
        ASSERT_EQ(mirror.status, 0) << mirror.err;
        ASSERT_EQ(inPlace.status, 0) << inPlace.err;
        for (const char* folder : {"", "private", "private/inner", "team", "public", "public/drop"}) {
            const unsigned expected = modeOf(dir.file(root + "site/" + folder));
            EXPECT_EQ(modeOf(dir.file(root + "out/" + folder)), expected) << "out/" << folder;
            EXPECT_EQ(modeOf(dir.file(root + "bak/" + folder)), expected) << "bak/" << folder;
        }
        EXPECT_EQ(modeOf(dir.file(root + "out/keys")), 0700u);
        for (const char* file : {"private/key.txt", "public/app.js", "team/t.html"})
            EXPECT_EQ(modeOf(dir.file(root + "out/" + file)), modeOf(dir.file(root + "site/" + file))) << file;
        struct stat copy {};
        ASSERT_EQ(::stat(dir.file(root + "out/public/app.js").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtim.tv_sec, old[1].tv_sec);
        EXPECT_EQ(copy.st_mtim.tv_nsec, old[1].tv_nsec);
    }
}

// A copy whose bytes are the same but whose time is not gets the source's time, and
// keeps its file.
TEST_F(CliTest, AnUnchangedCopyGetsItsSourcesTimeAndKeepsItsFile) {
    makeSite(dir);
    ASSERT_EQ(run({"encrypt", "-r", "--output-dir", "out", "site"}).status, 0);
    const timespec later[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("site/sub/style.css").c_str(), later, 0), 0);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(dir.file("out/sub/style.css").c_str(), &before), 0);
    ASSERT_EQ(run({"encrypt", "-r", "--output-dir", "out", "site"}).status, 0);
    ASSERT_EQ(::stat(dir.file("out/sub/style.css").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, later[1].tv_sec);
}

// In place, two names of one file in the tree are one page: encoded once, and the
// second name is said; into an output folder each name is a page of the mirror.
TEST_F(CliTest, AFileWithTwoNamesInATreeIsDoneOnce) {
    makeSite(dir);
    ASSERT_EQ(::link(dir.file("site/index.html").c_str(), dir.file("site/sub/again.html").c_str()), 0);
    CliResult r = run({"encrypt", "-r", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("out/sub/again.html")), Encoded("<p>index</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file("out/index.html")), Encoded("<p>index</p>"));

    r = run({"encrypt", "-r", "--no-backup", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("site/index.html")), Encoded("<p>index</p>"));
    EXPECT_NE(r.err.find("site/sub/again.html ist ein weiterer Name der Datei site/index.html"), std::string::npos)
        << r.err;
    r = run({"decrypt", "-r", "--no-backup", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("site/sub/again.html")), "<p>index</p>");
    // Named one by one, an entry given twice is done twice.
    r = run({"encrypt", "--no-backup", "site/index.html", "site/sub/again.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("site/index.html")), Encoded(Encoded("<p>index</p>")));
}

// A page whose file has a name outside the run gets a new file, so that name keeps the
// original; where its folder takes no new file, it is left as it is and said.
TEST_F(CliTest, APageWithANameOutsideTheRunLeavesThatNameAlone) {
    makeSite(dir);
    makeFolder(dir.file("elsewhere"));
    ASSERT_EQ(::link(dir.file("site/index.html").c_str(), dir.file("elsewhere/twin.html").c_str()), 0);
    CliResult r = run({"encrypt", "-r", "-v", "--no-backup", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("site/index.html")), Encoded("<p>index</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file("elsewhere/twin.html")), "<p>index</p>");
    EXPECT_NE(r.err.find("site/index.html hat weitere Namen au\xC3\x9F"
                         "erhalb des Vorgangs"),
              std::string::npos)
        << r.err;

    WriteFileBytes(dir.file("site/sub/new.html"), "<p>new</p>");
    ASSERT_EQ(::link(dir.file("site/sub/new.html").c_str(), dir.file("elsewhere/twin-new.html").c_str()), 0);
    for (const std::string& path : {dir.path(), dir.file("site"), dir.file("site/sub"), dir.file("site/sub/new.html"),
                                    dir.file("site/sub/a.html")})
        ASSERT_TRUE(test::GiveToOrdinaryUser(path)) << path;
    ASSERT_EQ(::chmod(dir.file("site/sub").c_str(), 0555), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&]() -> std::string {
                  const CliResult caught = test::RunCliCaught({"encrypt", "-r", "--no-backup", "site/sub"});
                  if (caught.status != 1 || caught.err.find("sie bleibt, wie sie ist!") == std::string::npos)
                      return "status " + std::to_string(caught.status) + ": " + caught.err;
                  return {};
              }),
              "");
    EXPECT_EQ(ReadFileBytes(dir.file("site/sub/new.html")), "<p>new</p>");
    EXPECT_EQ(ReadFileBytes(dir.file("elsewhere/twin-new.html")), "<p>new</p>");
}

// A project that lists nothing leaves every page plain: a script must not go on to
// upload.
TEST_F(CliTest, AProjectWithoutAFileIsNothingToDo) {
    const std::string magic = "MantelixWriter 1.0";
    for (const std::string& count : {std::string("\0\0\0\0", 4), std::string("\xFF\xFF\xFF\xFF", 4)}) {
        WriteFileBytes(dir.file("empty.mtx"), magic + count + std::string("\0\0\0\0", 4));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"encrypt", "--project", "empty.mtx"},
              std::vector<std::string>{"decrypt", "--project", "empty.mtx"},
              std::vector<std::string>{"encrypt", "-n", "--project", "empty.mtx"},
              std::vector<std::string>{"encrypt", "--output-dir", "out", "--delete", "--project", "empty.mtx"}}) {
            const CliResult r = run(args);
            EXPECT_EQ(r.status, 1) << args[1];
            EXPECT_EQ(r.err, "Das Projekt empty.mtx nennt keine Datei!\n");
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

} // namespace
} // namespace mantelix
