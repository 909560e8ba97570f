// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"
#include "encoding/PageFormat.h"
#include "encoding/SimdTargets.h"
#include "encoding/VisitorMessage.h"
#include "platform/Version.h"
#include "project/ProjectFile.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mantelix {
namespace {

using test::CliResult;
using test::CliTest;
using test::Encoded;
using test::ListFolder;
using test::ReadFileBytes;
using test::Snapshot;
using test::TempDir;
using test::WriteFileBytes;

const std::string kDone = "Fertig: Verschl\xC3\xBCsselung beendet.\n";
const std::string kUndone = "Fertig: Entschl\xC3\xBCsselung beendet.\n";
// The line for a missing "gone.htm": named as given, with the system's reason.
const std::string kGoneLine =
    "Konnte die Datei gone.htm nicht \xC3\xB6" "ffnen! (Datei oder Verzeichnis nicht gefunden)\n";


// A small site: pages in any case, other files, a backup, a temporary file, a hidden
// page, a sub-folder and a link to a folder inside the tree (links that lead out have
// tests of their own).
class SiteTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("site/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("outside").c_str(), 0755), 0);
        WriteFileBytes(dir.file("site/index.html"), "<p>index</p>");
        WriteFileBytes(dir.file("site/About.HTML"), "<p>about</p>");
        WriteFileBytes(dir.file("site/b.htm"), Encoded("<p>b</p>"));
        WriteFileBytes(dir.file("site/style.css"), "p{color:red}");
        WriteFileBytes(dir.file("site/img.png"), std::string("\x89PNG\0\1\2", 7));
        WriteFileBytes(dir.file("site/index.~html"), "old backup");
        WriteFileBytes(dir.file("site/htmAB12CD.tmp"), "left over");
        WriteFileBytes(dir.file("site/.draft.html"), "<p>draft</p>");
        WriteFileBytes(dir.file("site/sub/c.htm"), "<p>c</p>");
        WriteFileBytes(dir.file("site/sub/d.php"), "<?php echo 1; ?>");
        WriteFileBytes(dir.file("outside/e.html"), "<p>e</p>");
        ASSERT_EQ(::symlink("sub", dir.file("site/a_link").c_str()), 0);
    }

    // The pages of the site that are not encoded yet, by their names under site/.
    const std::vector<std::pair<std::string, std::string>> plainPages = {
        {"About.HTML", "<p>about</p>"}, {"index.html", "<p>index</p>"}, {"sub/c.htm", "<p>c</p>"}};
};

// `check` lines as "PATH: verdict", without the form or reason that follows.
std::string verdicts(const std::string& out, const std::string& root) {
    std::istringstream lines(out);
    std::string line, result;
    while (std::getline(lines, line)) {
        if (line.rfind(root, 0) == 0)
            line.erase(0, root.size());
        const std::size_t colon = line.find(": ");
        const std::size_t end = line.find_first_of(":(", colon + 2);
        result += line.substr(0, end == std::string::npos ? line.size() : end);
        while (!result.empty() && result.back() == ' ')
            result.pop_back();
        result += "\n";
    }
    return result;
}

struct CheckCase {
    const char* name;
    std::vector<std::string> args;
    std::string verdicts; // see verdicts()
    int status;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& a : c.args)
        *os << " " << a;
}

class CheckTest : public SiteTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, OneLinePerFileInNameOrder) {
    const CheckCase& c = GetParam();
    const CliResult r = run(c.args);
    EXPECT_EQ(verdicts(r.out, dir.path()), c.verdicts) << r.out;
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
}

const CheckCase kCheckCases[] = {
    {"FolderByTheWindowsMask",
     {"check", "-r", "site"},
     "site/About.HTML: nicht verschl\xC3\xBCsselt\nsite/b.htm: verschl\xC3\xBCsselt\nsite/index.html: nicht verschl\xC3\xBCsselt\nsite/sub/c.htm: nicht verschl\xC3\xBCsselt\n"
     "site/index.~html: w\xC3\xBCrde das Original ver\xC3\xB6" "ffentlichen\n",
     1},
    {"OwnExtensions",
     {"check", "--recursive", "--ext=PHP,.htm", "site"},
     "site/b.htm: verschl\xC3\xBCsselt\nsite/sub/c.htm: nicht verschl\xC3\xBCsselt\nsite/sub/d.php: nicht verschl\xC3\xBCsselt\n"
     "site/index.~html: w\xC3\xBCrde das Original ver\xC3\xB6" "ffentlichen\n",
     1},
    {"QuietPrintsOnlyFailures",
     {"check", "-q", "-r", "--ext", "htm", "site"},
     "site/sub/c.htm: nicht verschl\xC3\xBCsselt\n" "site/index.~html: w\xC3\xBCrde das Original ver\xC3\xB6" "ffentlichen\n",
     1},
    {"AllEncoded", {"check", "site/b.htm"}, "site/b.htm: verschl\xC3\xBCsselt\n", 0},
    {"QuietAndAllEncoded", {"check", "--quiet", "site/b.htm"}, "", 0},
    {"AFileIsTakenWhateverItsName", {"check", "site/style.css"}, "site/style.css: nicht verschl\xC3\xBCsselt\n", 1},
    {"MissingFile", {"check", "site/b.htm", "gone.htm"}, "site/b.htm: verschl\xC3\xBCsselt\ngone.htm: nicht lesbar\n", 1},
    {"FolderAndAFileInItOnce", {"check", "-r", "--ext", "htm", "site/sub/c.htm", "site"},
     "site/sub/c.htm: nicht verschl\xC3\xBCsselt\nsite/b.htm: verschl\xC3\xBCsselt\n" "site/index.~html: w\xC3\xBCrde das Original ver\xC3\xB6" "ffentlichen\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, CheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(SiteTest, CheckNamesTheForm) {
    WriteFileBytes(dir.file("u.html"), EncodePage("<!DOCTYPE html><p>\xC3\xA4</p>", "x"));
    WriteFileBytes(dir.file("m.html"), EncodePage("\xEF\xBB\xBF<p>\xC3\xA4</p>", "x"));
    WriteFileBytes(dir.file("l.html"), EncodePage("<!doctype html><p>\xE4</p>", "x"));
    // The oldest form: nothing in front, the declaration inside, and a
    // message that happens to hold "%u".
    WriteFileBytes(dir.file("old.html"), std::string(page::kHeader) + "\r\n" + std::string(page::kCallOpening) +
                                             "%3C%21DOCTYPE%20html%3E%3Cp%3E%C3%A4%3C%2Fp%3E" +
                                             std::string(page::kCallClosing) + "100%u" + std::string(page::kClosing));
    // A page in windows-1252 as its text, and one that ends inside a <textarea>.
    WriteFileBytes(dir.file("t.html"), EncodePage("<meta charset=windows-1252><p>\x80</p>", "x"));
    WriteFileBytes(dir.file("e.html"), EncodePage("<p>\xE4<textarea>x", "x"));
    // A page whose first "%u" is cut between the pieces of 64 KiB that are read at a time.
    const std::string before = EncodePage(std::string(70'000, 'a') + "\xC3\xA4", "x");
    const std::string split =
        EncodePage(std::string(70'000 + 64 * 1024 - 1 - before.find("%u"), 'a') + "\xC3\xA4", "x");
    ASSERT_EQ(split.find("%u"), 64u * 1024 - 1);
    WriteFileBytes(dir.file("s.html"), split);
    const CliResult r =
        run({"check", "u.html", "m.html", "l.html", "old.html", "t.html", "e.html", "s.html", "site/style.css"});
    EXPECT_EQ(r.out, "u.html: verschl\xC3\xBCsselt (UTF-8-Text; davor: Deklaration, charset utf-8)\n"
                     "m.html: verschl\xC3\xBCsselt (UTF-8-Text; davor: BOM, charset utf-8)\n"
                     "l.html: verschl\xC3\xBCsselt (einzelne Bytes; davor: Deklaration)\n"
                     "old.html: verschl\xC3\xBCsselt (einzelne Bytes; nichts davor)\n"
                     "t.html: verschl\xC3\xBCsselt (Text in windows-1252; davor: charset windows-1252)\n"
                     "e.html: verschl\xC3\xBCsselt (einzelne Bytes; nichts davor; endet in einem offenen <textarea>)\n"
                     "s.html: verschl\xC3\xBCsselt (UTF-8-Text; davor: charset utf-8)\n"
                     "site/style.css: nicht verschl\xC3\xBCsselt: die Seite beginnt nicht mit dem Skriptrahmen (Stelle 0)\n");
    EXPECT_EQ(r.status, 1);
}

// A large page in pieces, read in memory or streamed, into another folder or through
// standard output; check counts the pieces and decrypt gives back every byte.
TEST_F(SiteTest, InPiecesEncodesLargePagesInPiecesThatDecryptAndCheckRead) {
    const auto large = [](std::size_t size) {
        std::string page = "<!DOCTYPE html><html><head><title>G</title></head><body>\n";
        while (page.size() < size)
            page += "<p>Absatz mit <b>Auszeichnung</b> und \xC3\xA4</p>\n";
        return page + "</body></html>\n";
    };
    const std::string inMemory = large(200'000), streamed = large(900'000);
    WriteFileBytes(dir.file("site/mem.html"), inMemory);
    WriteFileBytes(dir.file("site/sub/big.html"), streamed);
    ASSERT_EQ(run({"encrypt", "-r", "--in-pieces", "--output-dir", "out", "site"}).status, 0);
    const auto pieces = [](const std::string& page) {
        std::size_t n = 1;
        for (std::size_t at = page.find(page::kPieceBreak); at != std::string::npos;
             at = page.find(page::kPieceBreak, at + 1))
            ++n;
        return n;
    };
    const std::string memPage = ReadFileBytes(dir.file("out/mem.html"));
    const std::string bigPage = ReadFileBytes(dir.file("out/sub/big.html"));
    EXPECT_EQ(pieces(memPage), 1 + (200'000 - kFirstPieceSize) / kLaterPieceSize + 1);
    EXPECT_EQ(pieces(bigPage), 1 + (900'000 - kFirstPieceSize) / kLaterPieceSize + 1);
    // A small page has no second piece and is the page without the option.
    EXPECT_EQ(ReadFileBytes(dir.file("out/index.html")), Encoded("<p>index</p>"));

    CliResult r = run({"check", "out/mem.html", "out/sub/big.html", "out/index.html"});
    EXPECT_EQ(r.out, "out/mem.html: verschl\xC3\xBCsselt (UTF-8-Text; davor: Deklaration, charset utf-8; "
                     "in 2 St\xC3\xBC" "cken)\n"
                     "out/sub/big.html: verschl\xC3\xBCsselt (UTF-8-Text; davor: Deklaration, charset utf-8; "
                     "in 5 St\xC3\xBC" "cken)\n"
                     "out/index.html: verschl\xC3\xBCsselt (einzelne Bytes; nichts davor)\n");
    EXPECT_EQ(r.status, 0);

    ASSERT_EQ(run({"decrypt", "-r", "--output-dir", "back", "out"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("back/mem.html")), inMemory);
    EXPECT_EQ(ReadFileBytes(dir.file("back/sub/big.html")), streamed);

    r = test::RunCliWithInput({"encrypt", "--in-pieces", "-"}, streamed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bigPage);
    r = test::RunCliWithInput({"decrypt", "-"}, bigPage);
    EXPECT_EQ(r.out, streamed);

    // And over a project's files.
    ASSERT_EQ(run({"save", "p.mtx", "site/sub/big.html"}).status, 0);
    ASSERT_EQ(run({"encrypt", "--in-pieces", "--no-backup", "--project", "p.mtx"}).status, 0);
    EXPECT_EQ(pieces(ReadFileBytes(dir.file("site/sub/big.html"))), 5u);
}

TEST_F(SiteTest, EncryptRecursiveTakesThePagesAndNothingElse) {
    const auto before = Snapshot(dir.path());
    const CliResult r = run({"encrypt", "-r", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(r.err, "");
    auto expected = before;
    for (const auto& [name, source] : plainPages)
        expected["site/" + name] = Encoded(source);
    expected["site/b.htm"] = Encoded(Encoded("<p>b</p>")); // encoded again, as without --skip-encoded
    expected["site/About.~HTML"] = "<p>about</p>";
    expected["site/index.~0html"] = "<p>index</p>";
    expected["site/b.~htm"] = Encoded("<p>b</p>");
    expected["site/sub/c.~htm"] = "<p>c</p>";
    EXPECT_EQ(Snapshot(dir.path()), expected);
}

TEST_F(SiteTest, APageReachedTwiceIsDoneOnce) {
    // Through a link beside it, an overlapping folder, and by name, in other spellings.
    ASSERT_EQ(::symlink("index.html", dir.file("site/alias.html").c_str()), 0);
    ASSERT_EQ(::symlink("../site/sub/c.htm", dir.file("outside/c.htm").c_str()), 0);
    const auto before = Snapshot(dir.path());
    const CliResult r = run({"encrypt", "--no-backup", "-r", "site", "site/sub/", "./site/index.html",
                             "site//sub/c.htm", "outside/c.htm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto expected = before;
    for (const auto& [name, source] : plainPages)
        expected["site/" + name] = Encoded(source);
    expected["site/b.htm"] = Encoded(Encoded("<p>b</p>"));
    EXPECT_EQ(Snapshot(dir.path()), expected);
}

TEST_F(SiteTest, SkipEncodedLeavesEncodedPagesAloneSoASecondRunChangesNothing) {
    CliResult r = run({"encrypt", "-r", "--skip-encoded", "--no-backup", "-v", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(r.err.substr(0, r.err.find(';')), "3 Seiten erledigt, 1 \xC3\xBC" "bersprungen, 0 gemeldet");
    const auto once = Snapshot(dir.path());
    EXPECT_EQ(once.at("site/b.htm"), Encoded("<p>b</p>"));
    EXPECT_EQ(once.at("site/index.html"), Encoded("<p>index</p>"));

    r = run({"encrypt", "-r", "--skip-encoded", "-v", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find(';')), "0 Seiten erledigt, 4 \xC3\xBC" "bersprungen, 0 gemeldet");
    EXPECT_EQ(Snapshot(dir.path()), once); // no page nested, no backup written
}

TEST_F(SiteTest, OutputFolderMirrorsTheSiteAndLeavesTheSourcesAlone) {
    const auto before = Snapshot(dir.path());
    CliResult r = run({"encrypt", "-r", "site", "--output-dir", "out/www"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(r.err, "");
    auto after = Snapshot(dir.path());
    for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind("out/", 0) == 0 ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    // The whole site but the backup; a hidden page is a file like any other, and a
    // link inside the tree is a link again.
    const std::map<std::string, std::string> site = {
        {".draft.html", "<p>draft</p>"},
        {"About.HTML", Encoded("<p>about</p>")},
        {"a_link", "-> sub"},
        {"htmAB12CD.tmp", "left over"},
        {"b.htm", Encoded(Encoded("<p>b</p>"))},
        {"img.png", std::string("\x89PNG\0\1\2", 7)},
        {"index.html", Encoded("<p>index</p>")},
        {"style.css", "p{color:red}"},
        {"sub/", ""},
        {"sub/c.htm", Encoded("<p>c</p>")},
        {"sub/d.php", "<?php echo 1; ?>"},
    };
    EXPECT_EQ(Snapshot(dir.file("out/www")), site);

    // And back again, into a folder of its own.
    r = run({"decrypt", "--recursive", "--output-dir=back", "out/www"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kUndone);
    EXPECT_EQ(ReadFileBytes(dir.file("back/sub/c.htm")), "<p>c</p>");
    EXPECT_EQ(ReadFileBytes(dir.file("back/b.htm")), Encoded("<p>b</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file("back/img.png")), site.at("img.png"));
}

TEST_F(SiteTest, OutputFolderTakesSkippedPagesAndKeepsPermissions) {
    ASSERT_EQ(::chmod(dir.file("site/style.css").c_str(), 0640), 0);
    const CliResult r = run({"encrypt", "-r", "--skip-encoded", "-v", "--output-dir", "out", "site"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find(';')), "3 Seiten erledigt, 1 \xC3\xBC" "bersprungen, 0 gemeldet");
    // A page that already is encoded is in the site as it was.
    EXPECT_EQ(ReadFileBytes(dir.file("out/b.htm")), Encoded("<p>b</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file("out/index.html")), Encoded("<p>index</p>"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("out/style.css").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ListFolder(dir.file("out")), ".draft.html About.HTML a_link b.htm htmAB12CD.tmp img.png index.html style.css sub");
}

TEST_F(SiteTest, OutputFolderForSingleFilesAndAProject) {
    WriteFileBytes(dir.file("a.htm"), "<p>a</p>");
    CliResult r = run({"encrypt", "--output-dir", "out", "a.htm", "site/sub/c.htm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListFolder(dir.file("out")), "a.htm c.htm");
    EXPECT_EQ(ReadFileBytes(dir.file("out/c.htm")), Encoded("<p>c</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "<p>a</p>");
    EXPECT_EQ(ListFolder(dir.path()), "a.htm out outside site");

    ASSERT_EQ(run({"save", "p.mtx", "--message", "Projekt", "a.htm"}).status, 0);
    r = run({"encrypt", "--project", "p.mtx", "--output-dir", "proj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("proj/a.htm")), EncodePage("<p>a</p>", "Projekt"));
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "<p>a</p>");
}

TEST_F(SiteTest, AFolderInAProjectIsReportedByTheRun) {
    ASSERT_EQ(run({"save", "p.mtx", "-r", "site/sub"}).status, 0);
    test::RecordingMessages messages;
    const std::optional<Project> saved = OpenFile(dir.file("p.mtx"), messages);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->items, std::vector<std::string>{dir.file("site/sub/c.htm")});

    Project withFolder;
    withFolder.items = {dir.file("site/sub"), dir.file("site/sub/c.htm")};
    withFolder.message = "m";
    ASSERT_TRUE(SaveFile(dir.file("q.mtx"), withFolder, messages));
    const CliResult r = run({"encrypt", "--no-backup", "--project", "q.mtx"});
    EXPECT_EQ(r.status, 1);
    // A project's names are absolute: so are its lines.
    EXPECT_EQ(r.err, "Konnte die Datei " + dir.file("site/sub") + " nicht \xC3\xB6" "ffnen! (Ist ein Verzeichnis)\n");
    EXPECT_EQ(ReadFileBytes(dir.file("site/sub/c.htm")), EncodePage("<p>c</p>", "m"));
}

// Points $TMPDIR at a folder of the test's own, so what a run leaves there shows.
class OwnTempFolder {
public:
    OwnTempFolder() {
        const char* old = std::getenv("TMPDIR");
        m_old = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    ~OwnTempFolder() {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::string contents() const { return ListFolder(m_dir.path()); }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

CliResult filter(const std::vector<std::string>& args, const std::string& input) {
    return test::RunCliWithInput(args, input);
}

TEST_F(CliTest, StandardInputToStandardOutput) {
    OwnTempFolder temp;
    std::string page = "<!DOCTYPE html><p>\xC3\xA4</p>";
    while (page.size() < 300 * 1024)
        page += "<p>Zeile mit Text und <b>Auszeichnung</b></p>\n";

    CliResult r = filter({"encrypt", "--message=Bitte JS", "-"}, page);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, EncodePage(page, "Bitte JS"));
    const std::string encodedPage = r.out;

    r = filter({"decrypt", "-"}, encodedPage);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, page);

    r = filter({"encrypt", "--skip-encoded", "-v", "-"}, encodedPage);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, encodedPage);
    EXPECT_EQ(r.err.substr(0, r.err.find(';')), "0 Seiten erledigt, 1 \xC3\xBC" "bersprungen, 0 gemeldet");

    r = filter({"decrypt", "-"}, page);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Die Standardeingabe ist keine verschl\xC3\xBCsselte HTML-Datei!\n");

    r = filter({"encrypt", "-"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Encoded(""));

    EXPECT_EQ(temp.contents(), "");
    EXPECT_EQ(ListFolder(dir.path()), "");
}

TEST_F(CliTest, VersionHelpAndEqualsForms) {
    CliResult r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "mantelix-cli " + std::string(kVersion) + "\nSIMD: " + SimdInUse() + "\n");

    r = run({"encrypt", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, run({"--help"}).out);

    WriteFileBytes(dir.file("a.htm"), "a");
    WriteFileBytes(dir.file("b.htm"), "b");
    WriteFileBytes(dir.file("msg.txt"), "aus Datei");
    EXPECT_EQ(run({"encrypt", "--no-backup", "--message=x=y", "--jobs=2", "a.htm"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), EncodePage("a", "x=y"));
    EXPECT_EQ(run({"encrypt", "--no-backup", "--message-file=msg.txt", "-j3", "b.htm"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("b.htm")), EncodePage("b", "aus Datei"));
    EXPECT_EQ(run({"save", "--message=M", "P.MTX", "a.htm"}).status, 0);
    EXPECT_EQ(run({"decrypt", "--no-backup", "--project=P.MTX"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "a");
    // A project may be saved over a project.
    EXPECT_EQ(run({"save", "P.MTX", "b.htm"}).status, 0);
}

// A page that ends in an open option of a list is encoded and named, by the run and by check.
TEST_F(CliTest, APageEndingInAnOpenOptionIsNamed) {
    const std::string source = "<form><select name=a><option>Ja</form>";
    WriteFileBytes(dir.file("o.htm"), source);
    const CliResult r = run({"encrypt", "--no-backup", "o.htm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find(':')), "Die Datei o.htm endet in einem offenen <option> in <select>");
    EXPECT_EQ(ReadFileBytes(dir.file("o.htm")), Encoded(source));
    // check names the end behind the form, whichever form the page has.
    const CliResult c = run({"check", "o.htm"});
    EXPECT_TRUE(c.out.starts_with("o.htm: verschl\xC3\xBCsselt (")) << c.out;
    EXPECT_TRUE(c.out.ends_with("; endet in einem offenen <option> in <select>)\n")) << c.out;
    EXPECT_EQ(c.status, 0);
}

TEST_F(CliTest, QuietPrintsOnlyProblems) {
    WriteFileBytes(dir.file("a.htm"), "a");
    CliResult r = run({"encrypt", "-q", "a.htm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    r = run({"decrypt", "--quiet", "--no-backup", "a.htm", "gone.htm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kGoneLine);
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "a");
}

// A terminal for standard error: the slave side of a pseudo terminal.
class PseudoTerminal {
public:
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const int slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        if (slave >= 0)
            m_slave = ::fdopen(slave, "w");
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~PseudoTerminal() {
        if (m_slave)
            std::fclose(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    std::FILE* slave() const { return m_slave; }
    std::string drain() {
        std::string s;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            s.append(buffer, static_cast<std::size_t>(n));
        return s;
    }

private:
    int m_master = -1;
    std::FILE* m_slave = nullptr;
};

TEST_F(CliTest, ProgressOnlyOnATerminalAndSummaryOnRequest) {
    for (const char* name : {"a.htm", "b.htm", "c.htm"})
        WriteFileBytes(dir.file(name), "<p>page</p>");

    PseudoTerminal terminal;
    if (!terminal.slave())
        GTEST_SKIP() << "no pseudo terminal on this system";
    CliStreams streams;
    streams.out = std::tmpfile();
    streams.err = terminal.slave();
    streams.progressAfter = std::chrono::milliseconds(0);
    EXPECT_EQ(RunCli({"encrypt", "--no-backup", "-j", "1", "a.htm", "gone.htm", "b.htm", "c.htm"}, streams), 1);
    std::fclose(streams.out);
    const std::string shown = terminal.drain();
    EXPECT_NE(shown.find("Seiten, 33 B, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("4/4 Seiten"), std::string::npos) << shown;
    // The message stands on a line of its own, the progress line cleared before it.
    EXPECT_NE(shown.find("\r\033[K" + kGoneLine.substr(0, kGoneLine.size() - 1)), std::string::npos) << shown;
    EXPECT_NE(shown.find("3 Seiten erledigt, 0 \xC3\xBC" "bersprungen, 1 gemeldet; 33 B in "), std::string::npos)
        << shown;

    // Not a terminal: the run's messages only, unless a summary is asked for.
    CliResult r = test::RunCliCaught({"encrypt", "--no-backup", "a.htm", "gone.htm"}, streams);
    EXPECT_EQ(r.err, kGoneLine);
    r = test::RunCliCaught({"encrypt", "--no-backup", "--verbose", "a.htm"}, streams);
    EXPECT_EQ(r.err.rfind("1 Seite erledigt, 0 \xC3\xBC" "bersprungen, 0 gemeldet; ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, kDone);
    // Quiet: neither progress nor summary on a terminal.
    streams.out = std::tmpfile();
    EXPECT_EQ(RunCli({"encrypt", "--no-backup", "-q", "a.htm"}, streams), 0);
    std::fclose(streams.out);
    EXPECT_EQ(terminal.drain(), "");
}

TEST(CliHelp, InStepWithTheReadme) {
    const std::string readme = ReadFileBytes(MANTELIX_SOURCE_DIR "/README.md");
    const CliResult help = test::RunCliCaught({"--help"});
    std::istringstream lines(help.out);
    std::string line;
    int forms = 0;
    while (std::getline(lines, line)) {
        for (const char* lead : {"Aufruf: ", "  oder: "})
            if (line.rfind(lead, 0) == 0) {
                ++forms;
                EXPECT_NE(readme.find("\n" + line.substr(std::strlen(lead)) + "\n"), std::string::npos) << line;
            }
        // Every option the help names is explained in the README too.
        for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
            const std::size_t end = line.find_first_of(" =,.)]|", at);
            const std::string option = line.substr(at, end - at);
            if (option.size() > 2) {
                EXPECT_NE(readme.find("`" + option), std::string::npos) << option;
            }
        }
    }
    EXPECT_GE(forms, 7);
}

} // namespace
} // namespace mantelix
