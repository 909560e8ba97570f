// SPDX-License-Identifier: MIT
// A site deployed with -r, --output-dir, --backup-dir and --delete: nothing outside the
// given trees changes, nothing from outside reaches the output folder, and nothing
// private goes into it.
#include "run/EncryptionRun.h"
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <pwd.h>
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


void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }
void makeLink(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

struct LinkCase {
    const char* name;
    std::function<void(const test::TempDir&)> plant; // after site/ and outside/ exist
    std::vector<std::string> args;
    int status;
    std::string line;                                 // a piece of the line on standard error, or ""
    std::map<std::string, std::string> site;          // site/ afterwards, or empty: only pages changed
    std::map<std::string, std::string> out;           // out/ afterwards (when the case writes there)
    std::function<void()> during = nullptr;           // at the run's first new file
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkTest : public CliTest, public ::testing::WithParamInterface<LinkCase> {};

// site/index.html, site/z/p.html; outside/victim.html, outside/p.html, outside/secret;
// elsewhere/ for the output folder's links.
TEST_P(LinkTest, NothingOutsideTheTreesChangesOrIsPublished) {
    const LinkCase& c = GetParam();
    makeFolder(dir.file("site"));
    makeFolder(dir.file("site/z"));
    makeFolder(dir.file("outside"));
    makeFolder(dir.file("elsewhere"));
    WriteFileBytes(dir.file("site/index.html"), "<p>index</p>");
    WriteFileBytes(dir.file("site/z/p.html"), "<p>z</p>");
    WriteFileBytes(dir.file("outside/victim.html"), "<p>victim</p>");
    WriteFileBytes(dir.file("outside/p.html"), "<p>outside</p>");
    WriteFileBytes(dir.file("outside/secret"), "root:secret");
    WriteFileBytes(dir.file("elsewhere/keep.html"), "<p>keep</p>");
    c.plant(dir);
    const auto outside = Snapshot(dir.file("outside"));
    const auto elsewhere = Snapshot(dir.file("elsewhere"));
    if (c.during)
        testing::OnNthCall(testing::Call::Create, 1, c.during);
    const CliResult r = run(c.args);
    testing::ClearWriteFault();
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.line.empty()) {
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(dir.file("outside")), outside);
    EXPECT_EQ(Snapshot(dir.file("elsewhere")), elsewhere);
    if (!c.site.empty()) {
        EXPECT_EQ(Snapshot(dir.file("site")), c.site);
    }
    if (!c.out.empty()) {
        EXPECT_EQ(Snapshot(dir.file("out")), c.out);
    }
}

const LinkCase kLinkCases[] = {
    {"PageLinkOut",
     [](const test::TempDir& d) { makeLink("../outside/victim.html", d.file("site/evil.html")); },
     {"encrypt", "--no-backup", "-r", "site"},
     1,
     "site/evil.html f\xC3\xBChrt aus dem Ordner",
     {{"evil.html", "-> ../outside/victim.html"},
      {"index.html", Encoded("<p>index</p>")},
      {"z/", ""},
      {"z/p.html", Encoded("<p>z</p>")}},
     {}},
    // A folder beside the site whose name starts like the site's is not inside it.
    {"PageLinkIntoASiblingNamedAlike",
     [](const test::TempDir& d) {
         makeFolder(d.file("site-old"));
         WriteFileBytes(d.file("site-old/p.html"), "<p>old</p>");
         makeLink("../site-old/p.html", d.file("site/old.html"));
     },
     {"encrypt", "--no-backup", "-r", "site"},
     1,
     "site/old.html f\xC3\xBChrt aus dem Ordner",
     {{"old.html", "-> ../site-old/p.html"},
      {"index.html", Encoded("<p>index</p>")},
      {"z/", ""},
      {"z/p.html", Encoded("<p>z</p>")}},
     {}},
    {"FolderLinkOut",
     [](const test::TempDir& d) { makeLink("../outside", d.file("site/lib")); },
     {"encrypt", "--no-backup", "-r", "site"},
     1,
     "site/lib f\xC3\xBChrt aus dem Ordner",
     {{"lib", "-> ../outside"},
      {"index.html", Encoded("<p>index</p>")},
      {"z/", ""},
      {"z/p.html", Encoded("<p>z</p>")}},
     {}},
    {"FolderSwappedForALinkDuringTheRun",
     [](const test::TempDir&) {},
     {"encrypt", "--no-backup", "-j", "1", "-r", "site"},
     1,
     "site/z/p.html nicht \xC3\xB6" "ffnen!",
     {{"index.html", Encoded("<p>index</p>")}, {"z", "-> ../outside"}, {"y/", ""}, {"y/p.html", "<p>z</p>"}},
     {},
     [] {
         // The walk saw site/z as a folder; now it leads out of the tree.
         ASSERT_EQ(::rename("site/z", "site/y"), 0);
         ASSERT_EQ(::symlink("../outside", "site/z"), 0);
     }},
    {"LinkInTheOutputFolderWhereAFolderGoes",
     [](const test::TempDir& d) {
         makeFolder(d.file("out"));
         makeLink("../elsewhere", d.file("out/z"));
     },
     {"encrypt", "-r", "--output-dir", "out", "site"},
     1,
     "Auf dem Weg zu ",
     {},
     {{"index.html", Encoded("<p>index</p>")}, {"z", "-> ../elsewhere"}}},
    {"LinkInTheOutputFolderWhereATargetGoes",
     [](const test::TempDir& d) {
         makeFolder(d.file("out"));
         makeLink("../elsewhere/keep.html", d.file("out/index.html"));
     },
     {"encrypt", "-r", "--output-dir", "out", "site"},
     0,
     "",
     {},
     {{"index.html", Encoded("<p>index</p>")}, {"z/", ""}, {"z/p.html", Encoded("<p>z</p>")}}},
    {"LinkToASecretWithAnOutputFolder",
     [](const test::TempDir& d) { makeLink(d.file("outside/secret"), d.file("site/shadow.css")); },
     {"encrypt", "-r", "--output-dir", "out", "site"},
     1,
     "site/shadow.css f\xC3\xBChrt aus dem Ordner",
     {},
     {{"index.html", Encoded("<p>index</p>")}, {"z/", ""}, {"z/p.html", Encoded("<p>z</p>")}}},
    {"LinkToAPageInsideIsDoneOnce",
     [](const test::TempDir& d) { makeLink("z/p.html", d.file("site/alias.html")); },
     {"encrypt", "--no-backup", "-r", "site"},
     0,
     "",
     {{"alias.html", "-> z/p.html"},
      {"index.html", Encoded("<p>index</p>")},
      {"z/", ""},
      {"z/p.html", Encoded("<p>z</p>")}},
     {}},
    {"LinkInsideIsALinkInTheMirror",
     [](const test::TempDir& d) { makeLink(d.file("site/z"), d.file("site/docs")); },
     {"encrypt", "-r", "--output-dir", "out", "site"},
     0,
     "",
     {},
     {{"docs", "-> z"}, {"index.html", Encoded("<p>index</p>")}, {"z/", ""}, {"z/p.html", Encoded("<p>z</p>")}}},
};

INSTANTIATE_TEST_SUITE_P(Deploy, LinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

struct Stamp {
    ino_t inode;
    std::int64_t sec;
    long nsec;
    bool operator==(const Stamp&) const = default;
};

std::map<std::string, Stamp> stamps(const std::string& dir, const std::map<std::string, std::string>& files) {
    std::map<std::string, Stamp> result;
    for (const auto& [name, bytes] : files) {
        struct stat st {};
        if (::lstat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            result[name] = {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    return result;
}

class MirrorTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        for (const char* folder : {"site", "site/.well-known", "site/.git", "site/sub"})
            makeFolder(dir.file(folder));
        WriteFileBytes(dir.file("site/index.html"), "<p>index</p>");
        WriteFileBytes(dir.file("site/sub/c.htm"), "<p>c</p>");
        WriteFileBytes(dir.file("site/.htaccess"), "Options -Indexes");
        WriteFileBytes(dir.file("site/.well-known/security.txt"), "Contact: x");
        WriteFileBytes(dir.file("site/.git/config"), "[core]");
        WriteFileBytes(dir.file("site/index.~html"), "<p>the original</p>");
        WriteFileBytes(dir.file("site/data.tmp"), "data");
        WriteFileBytes(dir.file("site/notes~"), "notes");
        WriteFileBytes(dir.file("site/.index.html.~mantelix-AbCdEf.tmp"), "<p>half");
    }

    const std::map<std::string, std::string> mirror = {
        {".htaccess", "Options -Indexes"},
        {".well-known/", ""},
        {".well-known/security.txt", "Contact: x"},
        {"data.tmp", "data"},
        {"index.html", Encoded("<p>index</p>")},
        {"notes~", "notes"},
        {"sub/", ""},
        {"sub/c.htm", Encoded("<p>c</p>")},
    };
};

TEST_F(MirrorTest, IsTheWholeSiteButWhatMustStayPrivate) {
    const auto site = Snapshot(dir.file("site"));
    CliResult r = run({"encrypt", "-r", "-v", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(dir.file("out")), mirror);
    EXPECT_EQ(Snapshot(dir.file("site")), site);
    EXPECT_NE(r.err.find("1 Sicherungen, 1 Reste eines Laufs, 1 Ordner der Versionsverwaltung"), std::string::npos)
        << r.err;

    // A second run over the unchanged site changes no file's time or inode.
    const auto before = stamps(dir.file("out/"), mirror);
    r = run({"encrypt", "-r", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(dir.file("out")), mirror);
    EXPECT_EQ(stamps(dir.file("out/"), mirror), before);

    // A page changed is written anew, the others stay; --delete takes what has no source.
    WriteFileBytes(dir.file("site/index.html"), "<p>new</p>");
    ASSERT_EQ(::unlink(dir.file("site/sub/c.htm").c_str()), 0);
    makeFolder(dir.file("out/.git"));
    WriteFileBytes(dir.file("out/.git/HEAD"), "ref");
    r = run({"encrypt", "-r", "-v", "--delete", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Entfernt: " + dir.file("out/sub/c.htm")), std::string::npos) << r.err;
    auto expected = mirror;
    expected["index.html"] = Encoded("<p>new</p>");
    expected.erase("sub/c.htm");
    expected[".git/"] = "";
    expected[".git/HEAD"] = "ref"; // version control in the output folder is left alone
    EXPECT_EQ(Snapshot(dir.file("out")), expected);
    auto kept = stamps(dir.file("out/"), expected);
    auto was = before;
    kept.erase("index.html");
    was.erase("index.html");
    was.erase("sub/c.htm");
    kept.erase(".git/HEAD");
    EXPECT_EQ(kept, was);
}

TEST_F(MirrorTest, WhatAKilledRunLeftInTheOutputFolderGoes) {
    makeFolder(dir.file("out"));
    makeFolder(dir.file("out/sub"));
    WriteFileBytes(dir.file("out/.index.html.~mantelix-Qw3rTy.tmp"), "<p>half");
    WriteFileBytes(dir.file("out/sub/.big.bin.~mantelix-Zx12Cv.tmp"), "half a copy");
    WriteFileBytes(dir.file("out/.keep.~mantelix-mine"), "not a run's name");
    // The mark and a unique part, but no page's name before them: no run's either.
    WriteFileBytes(dir.file("out/..~mantelix-Qw3rTy.tmp"), "no page's name");
    const CliResult r = run({"encrypt", "-r", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto expected = mirror;
    expected[".keep.~mantelix-mine"] = "not a run's name";
    expected["..~mantelix-Qw3rTy.tmp"] = "no page's name";
    EXPECT_EQ(Snapshot(dir.file("out")), expected);
}

TEST_F(MirrorTest, CheckNamesEveryFileThatWouldPublishAnOriginal) {
    ASSERT_EQ(run({"encrypt", "--no-backup", "-r", "site"}).status, 0);
    // The run removed what an earlier one left; this one a run killed since left.
    WriteFileBytes(dir.file("site/.index.html.~mantelix-AbCdEf.tmp"), "<p>half");
    const CliResult r = run({"check", "-r", "-q", "site"});
    EXPECT_EQ(r.status, 1);
    const std::string publish = ": w\xC3\xBCrde das Original ver\xC3\xB6" "ffentlichen";
    EXPECT_EQ(r.out, "site/index.~html" + publish + " (Sicherung)\nsite/.index.html.~mantelix-AbCdEf.tmp" + publish +
                         " (Rest eines Laufs)\n");
}

TEST_F(CliTest, BackupsGoIntoTheBackupFolderUnderTheTreesPaths) {
    makeFolder(dir.file("site"));
    makeFolder(dir.file("site/sub"));
    WriteFileBytes(dir.file("site/index.html"), "<p>index</p>");
    WriteFileBytes(dir.file("site/sub/c.htm"), "<p>c</p>");
    WriteFileBytes(dir.file("single.html"), "<p>single</p>");
    CliResult r = run({"encrypt", "-r", "--backup-dir", "bak", "site", "single.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"encrypt", "-r", "--backup-dir=bak", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::map<std::string, std::string> backups = {
        {"index.~html", "<p>index</p>"},
        {"index.~0html", Encoded("<p>index</p>")},
        {"single.~html", "<p>single</p>"},
        {"sub/", ""},
        {"sub/c.~htm", "<p>c</p>"},
        {"sub/c.~0htm", Encoded("<p>c</p>")},
    };
    EXPECT_EQ(Snapshot(dir.file("bak")), backups);
    EXPECT_EQ(test::ListFolder(dir.file("site")), "index.html sub");
    EXPECT_EQ(test::ListFolder(dir.file("site/sub")), "c.htm");
    // Inside the site it would be published with it.
    r = run({"encrypt", "-r", "--backup-dir", "site/bak", "site"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(test::ListFolder(dir.file("site")), "index.html sub");
}

TEST_F(CliTest, PagesABrowserReadsAsXmlAreRefused) {
    for (const char* name : {"a.xhtml", "b.XHT", "c.xml"})
        WriteFileBytes(dir.file(name), "<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
    const auto before = Snapshot(dir.path());
    CliResult r = run({"encrypt", "--no-backup", "a.xhtml", "b.XHT", "c.xml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Die Datei b.XHT wird vom Browser als XML gelesen"), std::string::npos)
        << r.err;
    makeFolder(dir.file("site"));
    WriteFileBytes(dir.file("site/d.xhtml"), "<x/>");
    r = run({"encrypt", "--no-backup", "-r", "--ext", "html,xhtml", "site"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("site/d.xhtml wird vom Browser als XML gelesen"), std::string::npos) << r.err;
    auto expected = before;
    expected["site/"] = "";
    expected["site/d.xhtml"] = "<x/>";
    EXPECT_EQ(Snapshot(dir.path()), expected);
}

} // namespace
} // namespace mantelix

namespace mantelix {
namespace {

// The mirror keeps every permission bit a site relies on: scripts stay executable,
// group-writable files stay so, whatever the umask.
TEST_F(CliTest, TheMirrorKeepsEachFilesPermissionBits) {
    makeFolder(dir.file("site"));
    const std::pair<const char*, mode_t> files[] = {
        {"site/index.html", 0644}, {"site/private.html", 0600}, {"site/run.cgi", 0755},
        {"site/shared.css", 0664}, {"site/team.htm", 0775},
    };
    for (const auto& [name, mode] : files) {
        WriteFileBytes(dir.file(name), "<p>x</p>");
        ASSERT_EQ(::chmod(dir.file(name).c_str(), mode), 0);
    }
    const mode_t old = ::umask(077);
    const CliResult r = run({"encrypt", "-r", "--output-dir", "out", "site"});
    ::umask(old);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, mode] : files) {
        struct stat st {};
        const std::string target = dir.file("out/") + (name + 5);
        ASSERT_EQ(::stat(target.c_str(), &st), 0) << target;
        EXPECT_EQ(st.st_mode & 07777, mode) << target;
    }
}

} // namespace
} // namespace mantelix
