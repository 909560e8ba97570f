#include "encoding/EncryptionRun.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::RecordingMessages;
using test::TempDir;
using test::WriteFileBytes;
using Kind = RecordingMessages::Kind;

const std::string kEncryptDone = "Fertig: Verschl\xC3\xBCsselung beendet.";
const std::string kDecryptDone = "Fertig: Entschl\xC3\xBCsselung beendet.";
const std::string kCopyFailed = "Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!";

// Runs with the temporary files in a folder of the test's own, so leftovers show.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        m_oldTmp = old ? old : "";
        m_hadTmp = old != nullptr;
        setenv("TMPDIR", temp.path().c_str(), 1);
    }
    void TearDown() override {
        testing::ClearWriteFault();
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    int encrypt(const std::vector<std::string>& items, bool backup = true, std::string_view message = "msg") {
        RunOptions options;
        options.message = message;
        options.backup = backup;
        return EncryptFiles(items, options, messages);
    }
    int decrypt(const std::vector<std::string>& items, bool backup = true) {
        RunOptions options;
        options.backup = backup;
        return DecryptFiles(items, options, messages);
    }

    TempDir dir;
    TempDir temp;
    RecordingMessages messages;

private:
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

TEST_F(RunTest, EmptyListShowsOnlyTheFinalMessage) {
    EXPECT_EQ(encrypt({}), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], (RecordingMessages::Message{Kind::Information, kEncryptDone, "Vorgang abgeschlossen"}));
}

TEST_F(RunTest, EncodesEveryFileInPlaceWithBackupsAndLeavesNoTemporaryFile) {
    const std::string a = dir.file("index.html"), b = dir.file("page.htm");
    WriteFileBytes(a, "<html>A</html>");
    WriteFileBytes(b, "");
    std::vector<std::pair<int, int>> progress;
    RunOptions options;
    options.message = "Bitte JavaScript";
    options.progress = [&](int done, int total) { progress.emplace_back(done, total); };
    EXPECT_EQ(EncryptFiles({a, b}, options, messages), 0);

    EXPECT_EQ(ReadFileBytes(a), EncodePage("<html>A</html>", "Bitte JavaScript"));
    EXPECT_EQ(ReadFileBytes(b), EncodePage("", "Bitte JavaScript"));
    EXPECT_EQ(ReadFileBytes(dir.file("index.~html")), "<html>A</html>");
    EXPECT_EQ(ReadFileBytes(dir.file("page.~htm")), "");
    EXPECT_EQ(ListFolder(temp.path()), "");
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, kEncryptDone);
}

TEST_F(RunTest, MissingFileAndFolderAreReportedAndTheOthersStillDone) {
    const std::string good = dir.file("good.htm");
    WriteFileBytes(good, "x");
    ::mkdir(dir.file("sub").c_str(), 0755);
    EXPECT_EQ(encrypt({dir.file("gone.htm"), dir.file("sub"), good}, false), 2);
    EXPECT_EQ(messages.errorTexts(),
              (std::vector<std::string>{"Konnte die Datei " + dir.file("gone.htm") + " nicht \xC3\xB6" "ffnen!",
                                        "Konnte die Datei " + dir.file("sub") + " nicht \xC3\xB6" "ffnen!"}));
    EXPECT_EQ(ReadFileBytes(good), EncodePage("x", "msg"));
    EXPECT_EQ(messages.messages.back().text, kEncryptDone);
    EXPECT_EQ(ListFolder(dir.path()), "good.htm sub");
}

TEST_F(RunTest, BackupNames) {
    struct Case {
        const char* file;
        std::vector<const char*> existing;
        const char* backup;
    };
    const std::vector<Case> cases = {
        {"index.html", {}, "index.~html"},
        {"page.htm", {}, "page.~htm"},
        {"README", {}, "README.~"},
        {"index.html", {"index.~html", "index.~0html"}, "index.~1html"},
        {"a.b.htm", {"a.b.~htm"}, "a.b.~0htm"},
        {".htaccess", {}, ".~htaccess"},
    };
    for (const Case& c : cases) {
        TempDir folder(dir.path());
        for (const char* e : c.existing)
            WriteFileBytes(folder.file(e), "old");
        EXPECT_EQ(BackupName(folder.file(c.file)), folder.file(c.backup)) << c.file;
    }
    EXPECT_EQ(BackupName("bare.htm"), "bare.~htm"); // no folder part: none is invented
}

TEST_F(RunTest, ExistingBackupsAreNeverOverwritten) {
    const std::string page = dir.file("index.html");
    WriteFileBytes(page, "new");
    WriteFileBytes(dir.file("index.~html"), "first");
    WriteFileBytes(dir.file("index.~0html"), "second");
    EXPECT_EQ(encrypt({page}), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("index.~html")), "first");
    EXPECT_EQ(ReadFileBytes(dir.file("index.~0html")), "second");
    EXPECT_EQ(ReadFileBytes(dir.file("index.~1html")), "new");
}

TEST_F(RunTest, RunningTwiceEncodesTheEncodedPageAndBacksItUp) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "<p>");
    encrypt({page, page});
    const std::string once = EncodePage("<p>", "msg");
    EXPECT_EQ(ReadFileBytes(dir.file("p.~htm")), "<p>");
    EXPECT_EQ(ReadFileBytes(dir.file("p.~0htm")), once);
    EXPECT_EQ(ReadFileBytes(page), EncodePage(once, "msg"));
    EXPECT_EQ(messages.messages.size(), 1u); // the final message once per run
}

TEST_F(RunTest, ReadOnlySourceIsReportedAndUntouched) {
    const std::string page = dir.file("ro.htm");
    WriteFileBytes(page, "keep");
    test::Unwritable readOnly(page);
    if (!readOnly.ok())
        GTEST_SKIP() << "cannot make a file read-only here";
    EXPECT_EQ(encrypt({page}), 1);
    EXPECT_EQ(messages.errorTexts().at(0), "Konnte die Datei " + page + " nicht \xC3\xB6" "ffnen!");
    EXPECT_EQ(ReadFileBytes(page), "keep");
}

TEST_F(RunTest, BackupFolderNotWritableStillEncodes) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "x");
    {
        test::Unwritable folder(dir.path());
        if (!folder.ok())
            GTEST_SKIP() << "cannot make a folder read-only here";
        EXPECT_EQ(encrypt({page}), 1);
    }
    EXPECT_EQ(messages.errorTexts().at(0), "Konnte die Datei " + dir.file("p.~htm") + " nicht erstellen!");
    EXPECT_EQ(ReadFileBytes(page), EncodePage("x", "msg"));
}

TEST_F(RunTest, TemporaryFileThatCannotBeMadeSkipsTheFile) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "x");
    setenv("TMPDIR", dir.file("no-such-folder").c_str(), 1);
    EXPECT_EQ(encrypt({page}), 1);
    EXPECT_EQ(messages.errorTexts().at(0),
              "Konnte die Datei " + dir.file("no-such-folder/htmXXXXXX.tmp") + " nicht erstellen!");
    EXPECT_EQ(ReadFileBytes(page), "x");
    EXPECT_EQ(ListFolder(dir.path()), "p.htm");
}

TEST_F(RunTest, TemporaryFileIsPrivateWhileTheRunUsesIt) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "x");
    testing::FailNthWrite(4, 0); // the copy back fails over the old bytes, so the temporary file stays to be seen
    encrypt({page}, false);
    const std::string kept = temp.path() + ListFolder(temp.path());
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(kept.substr(temp.path().size(), 3), "htm");
}

// The n-th write of a run fails: what the user has afterwards, for every n.
// With backups, writes go: temporary file (page, then closing), backup, copy back
// (first the part beyond the old end, then over the old bytes).
TEST_F(RunTest, AFailedWriteNeverLosesThePage) {
    const std::string original = "<html>" + std::string(100, 'x') + "</html>";
    const std::string encoded = EncodePage(original, "msg");
    for (int error : {0, 5 /* EIO */}) {
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " error " + std::to_string(error));
            TempDir folder(dir.path());
            const std::string page = folder.file("p.htm");
            WriteFileBytes(page, original);
            messages.messages.clear();
            testing::FailNthWrite(n, error);
            EXPECT_EQ(encrypt({page}), 1);
            testing::ClearWriteFault();
            const auto errors = messages.errorTexts();
            ASSERT_EQ(errors.size(), 1u);
            if (n <= 2) { // the temporary file: the source stays as it was, nothing left over
                EXPECT_EQ(errors[0], kCopyFailed);
                EXPECT_EQ(ReadFileBytes(page), original);
                EXPECT_EQ(ListFolder(temp.path()), "");
            } else if (n == 3) { // the backup: reported, no half backup, the page still encoded
                EXPECT_EQ(errors[0], "Konnte die Datei " + folder.file("p.~htm") + " nicht erstellen!");
                EXPECT_EQ(ListFolder(folder.path()), "p.htm");
                EXPECT_EQ(ReadFileBytes(page), encoded);
            } else if (n == 4) { // the growth: the source is cut back to what it was
                EXPECT_EQ(errors[0], kCopyFailed);
                EXPECT_EQ(ReadFileBytes(page), original);
                EXPECT_EQ(ReadFileBytes(folder.file("p.~htm")), original);
                EXPECT_EQ(ListFolder(temp.path()), "");
            } else { // the copy back: the whole encoded page is kept and named
                const std::string kept = temp.path() + ListFolder(temp.path());
                EXPECT_EQ(errors[0], kCopyFailed + " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in " +
                                         kept + ".");
                EXPECT_EQ(ReadFileBytes(kept), encoded);
                EXPECT_EQ(ReadFileBytes(folder.file("p.~htm")), original);
                DeleteFile(kept);
            }
        }
    }
}

// One temporary file serves the entries of a run in turn; a failed copy back keeps it
// with exactly that entry's page, even after a longer one, and later entries get a new one.
TEST_F(RunTest, AKeptTemporaryFileHoldsExactlyItsPageAndTheRunGoesOn) {
    const std::string longPage = dir.file("long.htm"), shortPage = dir.file("short.htm"), last = dir.file("last.htm");
    WriteFileBytes(longPage, std::string(5000, '<'));
    WriteFileBytes(shortPage, "<p>short</p>");
    WriteFileBytes(last, "<p>last</p>");
    testing::FailNthWrite(10, 0); // writes 1-5 are the long page's, 10 the short page's copy back over its old bytes
    EXPECT_EQ(encrypt({longPage, shortPage, last}), 1);
    testing::ClearWriteFault();
    const std::string kept = temp.path() + ListFolder(temp.path());
    EXPECT_EQ(messages.errorTexts().at(0),
              kCopyFailed + " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in " + kept + ".");
    EXPECT_EQ(ReadFileBytes(kept), EncodePage("<p>short</p>", "msg"));
    EXPECT_EQ(ReadFileBytes(longPage), EncodePage(std::string(5000, '<'), "msg"));
    EXPECT_EQ(ReadFileBytes(last), EncodePage("<p>last</p>", "msg"));
    EXPECT_EQ(ReadFileBytes(dir.file("short.~htm")), "<p>short</p>");
}

// Small pages are handled in memory, large ones in pieces through the temporary
// file; for both, whichever write fails, the user keeps the page or its encoding.
TEST_F(RunTest, WhicheverWriteFailsNothingIsLostForSmallAndLargePages) {
    std::string large;
    for (int i = 0; large.size() < 300 * 1024; ++i)
        large += "<p class=\"x\">Zeile " + std::to_string(i) + " \xC3\xA4</p>\r\n";
    for (const std::string& original : {std::string("<p>small</p>"), large}) {
        const std::string encoded = EncodePage(original, "msg");
        for (int n = 1;; ++n) {
            SCOPED_TRACE("size " + std::to_string(original.size()) + " write " + std::to_string(n));
            TempDir folder(dir.path());
            const std::string page = folder.file("p.htm"), backup = folder.file("p.~htm");
            WriteFileBytes(page, original);
            messages.messages.clear();
            testing::FailNthWrite(n, 0);
            const int reported = encrypt({page});
            testing::ClearWriteFault();
            if (reported == 0) { // every write of the run came before n
                EXPECT_EQ(ReadFileBytes(page), encoded);
                EXPECT_EQ(ReadFileBytes(backup), original);
                EXPECT_GT(n, 4);
                break;
            }
            const auto errors = messages.errorTexts();
            ASSERT_EQ(errors.size(), 1u);
            const std::string left = ListFolder(temp.path());
            if (FileExists(backup)) {
                EXPECT_EQ(ReadFileBytes(backup), original);
            }
            if (!left.empty()) { // the copy back failed part way: the page is kept and named
                EXPECT_EQ(errors[0], kCopyFailed +
                                         " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in " +
                                         temp.path() + left + ".");
                EXPECT_EQ(ReadFileBytes(temp.path() + left), encoded);
                DeleteFile(temp.path() + left);
            } else if (errors[0] == kCopyFailed) { // the temporary file or the growth failed: untouched
                EXPECT_EQ(ReadFileBytes(page), original);
            } else { // the backup failed: reported, none left, the page still encoded
                EXPECT_EQ(errors[0], "Konnte die Datei " + backup + " nicht erstellen!");
                EXPECT_FALSE(FileExists(backup));
                EXPECT_EQ(ReadFileBytes(page), encoded);
            }
        }
    }
}

TEST_F(RunTest, DecryptGivesTheOriginalBackAndCutsTheFile) {
    const std::string page = dir.file("index.html");
    const std::string original = "<html>\xC3\xA4 \"quoted\" 100%</html>\r\n";
    WriteFileBytes(page, original);
    encrypt({page}, false);
    encrypt({page}, false);
    messages.messages.clear();
    EXPECT_EQ(decrypt({page}), 0);
    EXPECT_EQ(ReadFileBytes(page), EncodePage(original, "msg"));
    EXPECT_EQ(ReadFileBytes(dir.file("index.~html")), EncodePage(EncodePage(original, "msg"), "msg"));
    EXPECT_EQ(decrypt({page}, false), 0);
    EXPECT_EQ(ReadFileBytes(page), original);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1], (RecordingMessages::Message{Kind::Information, kDecryptDone, "Vorgang abgeschlossen"}));
    EXPECT_EQ(ListFolder(temp.path()), "");
}

// Pages bigger than one chunk (one handled in memory, one streamed), with a mark, a
// declaration and a character across a chunk boundary, go there and back exactly.
TEST_F(RunTest, Utf8PageWithDeclarationGoesThereAndBack) {
    const std::string page = dir.file("index.html");
    for (std::size_t cut : {64 * 1024 - 1, 5 * 64 * 1024 - 1}) {
        SCOPED_TRACE(cut);
        std::string original = "\xEF\xBB\xBF<!DOCTYPE html>\n<title>\xC3\x9C" "bersicht</title>";
        original.resize(cut, 'x');
        original += "\xE2\x82\xAC \xF0\x9F\x98\x80</html>";
        WriteFileBytes(page, original);
        EXPECT_EQ(encrypt({page}, false, "Bitte \xC3\xBC"), 0);
        const std::string encoded = ReadFileBytes(page);
        EXPECT_EQ(encoded, EncodePage(original, "Bitte \xC3\xBC"));
        EXPECT_EQ(encoded.substr(0, 18), "\xEF\xBB\xBF<!DOCTYPE html>");
        EXPECT_NE(encoded.find("%u20AC%20%uD83D%uDE00"), std::string::npos);
        EXPECT_NE(encoded.find("<NOSCRIPT>Bitte &#252;</NOSCRIPT>"), std::string::npos);
        EXPECT_EQ(decrypt({page}, false), 0);
        EXPECT_EQ(ReadFileBytes(page), original);
    }
}

TEST_F(RunTest, DecryptRefusesPagesThatAreNotEncoded) {
    const std::string plain = dir.file("plain.htm"), cut = dir.file("cut.htm");
    WriteFileBytes(plain, "<html>plain</html>");
    const std::string encoded = EncodePage("<p>", "m");
    WriteFileBytes(cut, encoded.substr(0, encoded.size() - 1));
    EXPECT_EQ(decrypt({plain, cut, dir.file("gone.htm")}), 3);
    EXPECT_EQ(messages.errorTexts(),
              (std::vector<std::string>{"Die Datei " + plain + " ist keine verschl\xC3\xBCsselte HTML-Datei!",
                                        "Die Datei " + cut + " ist keine verschl\xC3\xBCsselte HTML-Datei!",
                                        "Konnte die Datei " + dir.file("gone.htm") + " nicht \xC3\xB6" "ffnen!"}));
    EXPECT_EQ(ReadFileBytes(plain), "<html>plain</html>");
    EXPECT_EQ(ReadFileBytes(cut), encoded.substr(0, encoded.size() - 1));
    EXPECT_EQ(ListFolder(dir.path()), "cut.htm plain.htm"); // no backups of refused files
    EXPECT_EQ(ListFolder(temp.path()), "");
}

TEST_F(RunTest, DecryptCopyBackFailureKeepsTheDecodedPage) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, EncodePage("<p>original</p>", "m"));
    testing::FailNthWrite(2, 0); // write 1 is the decoded page, 2 the copy back
    EXPECT_EQ(decrypt({page}, false), 1);
    const std::string kept = temp.path() + ListFolder(temp.path());
    EXPECT_EQ(messages.errorTexts().at(0),
              "Fehler beim Kopieren der entschl\xC3\xBCsselten Datei! Die entschl\xC3\xBCsselte Seite ist "
              "vollst\xC3\xA4ndig erhalten in " +
                  kept + ".");
    EXPECT_EQ(ReadFileBytes(kept), "<p>original</p>");
}

} // namespace
} // namespace mantelix
