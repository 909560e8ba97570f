// SPDX-License-Identifier: MIT
#include "run/EncryptionRun.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PageFormScanner.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/Mismatches.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>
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

// A page that ends inside something is encoded as any other, and named with where it
// ends; small pages are encoded in memory, large ones from the file.
TEST_F(RunTest, APageThatEndsInsideSomethingIsEncodedAndNamed) {
    const std::string small = dir.file("small.html"), large = dir.file("large.html"), fine = dir.file("fine.html");
    const std::string smallSource = "<p>Text<textarea>Eingabe";
    const std::string largeSource = "<p>" + std::string(300 * 1024, 'a') + "<!-- offen";
    WriteFileBytes(small, smallSource);
    WriteFileBytes(large, largeSource);
    WriteFileBytes(fine, "<p>x</p>");
    EXPECT_EQ(encrypt({small, large, fine}, false), 2);
    EXPECT_EQ(ReadFileBytes(small), EncodePage(smallSource, "msg"));
    EXPECT_EQ(ReadFileBytes(large), EncodePage(largeSource, "msg"));
    const std::string consequence =
        ": Besucher mit JavaScript sehen deshalb die Meldung f\xC3\xBCr Besucher ohne JavaScript mit, oder der "
        "Rest der Seite fehlt ihnen. Die Datei ist trotzdem verschl\xC3\xBCsselt.";
    EXPECT_EQ(messages.errorTexts(),
              (std::vector<std::string>{"Die Datei " + small + " endet in einem offenen <textarea>" + consequence,
                                        "Die Datei " + large + " endet in einem offenen Kommentar" + consequence}));
    EXPECT_EQ(decrypt({small, large}, false), 0);
    EXPECT_EQ(ReadFileBytes(small), smallSource);
    EXPECT_EQ(ReadFileBytes(large), largeSource);
}

// Pages are built in one buffer that the run keeps from page to page: a larger page
// after a smaller one, and a page whose every byte is escaped followed by a long
// message, which outgrows the room its body alone needs.
TEST_F(RunTest, PagesOfEverySizeInOneRunAreWholeWithTheirMessage) {
    const std::string message(3000, 'm');
    const std::vector<std::string> sources = {"<p>", std::string(20 * 1024, ' '), std::string(100 * 1024, 'a'),
                                              "<p>Gr\xC3\xBC\xC3\x9F" + std::string(1024, '<'), ""};
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        pages.push_back(dir.file("p" + std::to_string(i) + ".html"));
        WriteFileBytes(pages.back(), sources[i]);
    }
    RunOptions options;
    options.message = message;
    options.backup = false;
    ASSERT_EQ(EncryptFiles(pages, options, messages), 0);
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(ReadFileBytes(pages[i]), EncodePage(sources[i], message)) << i;
}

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

// A link under the first backup name counts as taken even when it leads nowhere, and
// the backup never goes through it.
TEST_F(RunTest, DanglingLinkUnderTheBackupNameIsLeftAlone) {
    const std::string page = dir.file("index.html");
    WriteFileBytes(page, "new");
    ASSERT_EQ(::symlink(dir.file("elsewhere.html").c_str(), dir.file("index.~html").c_str()), 0);
    EXPECT_EQ(BackupName(page), dir.file("index.~0html"));
    EXPECT_EQ(encrypt({page}), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("index.~0html")), "new");
    EXPECT_FALSE(FileExists(dir.file("elsewhere.html")));
    EXPECT_EQ(ListFolder(dir.path()), "index.html index.~0html index.~html");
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

// The refused rights below are the permission bits', which bind root in no way: as root
// the run goes in a child as an ordinary user, who is given the folders and the page.
TEST_F(RunTest, ReadOnlySourceIsReportedAndUntouched) {
    const std::string page = dir.file("ro.htm");
    WriteFileBytes(page, "keep");
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(temp.path()) &&
                test::GiveToOrdinaryUser(page));
    ASSERT_EQ(::chmod(page.c_str(), 0444), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  test::Mismatches m;
                  m.Equal(encrypt({page}), 1, "the run's result");
                  m.Equal(messages.errorTexts(),
                          std::vector<std::string>{"Konnte die Datei " + page + " nicht \xC3\xB6" "ffnen!"},
                          "the errors");
                  m.Equal(ReadFileBytes(page), std::string("keep"), "the page");
                  return m.Text();
              }),
              "");
}

TEST_F(RunTest, BackupFolderNotWritableStillEncodes) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "x");
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(temp.path()) &&
                test::GiveToOrdinaryUser(page));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  test::Mismatches m;
                  m.Equal(encrypt({page}), 1, "the run's result");
                  m.Equal(messages.errorTexts(),
                          std::vector<std::string>{"Konnte die Datei " + dir.file("p.~htm") + " nicht erstellen!"},
                          "the errors");
                  m.Equal(ReadFileBytes(page), EncodePage("x", "msg"), "the page");
                  m.Equal(ListFolder(dir.path()), std::string("p.htm"), "the folder");
                  return m.Text();
              }),
              "");
}

TEST_F(RunTest, PageWhoseNewFileCannotBeMadeAnywhereIsSkipped) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "x");
    setenv("TMPDIR", dir.file("no-such-folder").c_str(), 1);
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(page));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  test::Mismatches m;
                  m.Equal(encrypt({page}, false), 1, "the run's result");
                  // The name of the copy tells the process that made it: the child's.
                  m.Equal(messages.errorTexts(),
                          std::vector<std::string>{"Konnte die Datei " +
                                                   dir.file("no-such-folder/mantelix-" + std::to_string(::getpid()) +
                                                            "-p.htm-XXXXXX.tmp") +
                                                   " nicht erstellen!"},
                          "the errors");
                  m.Equal(ReadFileBytes(page), std::string("x"), "the page");
                  m.Equal(ListFolder(dir.path()), std::string("p.htm"), "the folder");
                  return m.Text();
              }),
              "");
}

// A page keeps its permission bits whatever the umask, and its backup gets the same,
// so a private page never has a backup that others can read.
TEST_F(RunTest, PageAndBackupKeepThePagesPermissionBits) {
    for (mode_t mask : {022, 002, 077}) {
        for (unsigned mode : {0600u, 0644u, 0664u}) {
            SCOPED_TRACE("umask " + std::to_string(mask) + " mode " + std::to_string(mode));
            TempDir folder(dir.path());
            const std::string page = folder.file("p.htm");
            WriteFileBytes(page, "<p>");
            ::chmod(page.c_str(), mode);
            const mode_t old = ::umask(mask);
            const int reported = encrypt({page});
            ::umask(old);
            EXPECT_EQ(reported, 0);
            unsigned pageMode = 0, backupMode = 0;
            ASSERT_TRUE(FilePermissions(page, pageMode));
            ASSERT_TRUE(FilePermissions(folder.file("p.~htm"), backupMode));
            EXPECT_EQ(pageMode, mode);
            EXPECT_EQ(backupMode, mode);
        }
    }
}

TEST_F(RunTest, PageOwnedBySomeoneElseKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "<p>");
    ASSERT_EQ(::chown(page.c_str(), 4321, 4322), 0);
    EXPECT_EQ(encrypt({page}, false), 0);
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(ReadFileBytes(page), EncodePage("<p>", "msg"));
}

// A page in a group its user is not in: the new file cannot carry the group, so the page
// is overwritten in place and keeps it, and its backup gives that group's rights to no
// other. Run as an ordinary user, for whom the group is refused.
TEST_F(RunTest, AGroupTheNewFileCannotCarryStaysThePagesAndIsNotTheBackups) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a page a group its user is not in";
    const std::string page = dir.file("p.htm"), backup = dir.file("p.~htm");
    WriteFileBytes(page, "<p>");
    ASSERT_EQ(::chown(page.c_str(), test::kOrdinaryUser, 4322), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(temp.path()));
    struct stat before {};
    ASSERT_EQ(::stat(page.c_str(), &before), 0);
    const std::string failure = test::FailureAsOrdinaryUser([&] {
                  std::string failure;
                  if (encrypt({page}) != 0)
                      failure += "reported: " + messages.errorTexts().at(0) + "; ";
                  struct stat st {};
                  if (::stat(page.c_str(), &st) != 0 || st.st_ino != before.st_ino || st.st_gid != 4322u ||
                      (st.st_mode & 07777) != 0664)
                      failure += "the page was not overwritten in place with its group and bits; ";
                  if (ReadFileBytes(page) != EncodePage("<p>", "msg"))
                      failure += "the page is not encoded; ";
                  if (::stat(backup.c_str(), &st) != 0 || (st.st_mode & 07777) != 0604 || st.st_gid == 4322u)
                      failure += "the backup's bits are 0" + std::to_string(st.st_mode >> 6 & 7) +
                                 std::to_string(st.st_mode >> 3 & 7) + std::to_string(st.st_mode & 7) + ", group " +
                                 std::to_string(st.st_gid) + "; ";
                  if (ReadFileBytes(backup) != "<p>")
                      failure += "the backup is not the page; ";
                  return failure;
              });
    EXPECT_EQ(failure, "");
}

// A backup is read by no one who could not read the page: it has the page's owner,
// group and attributes (an access list among them).
TEST_F(RunTest, BackupKeepsThePagesOwnerGroupAndAttributes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string page = dir.file("p.htm"), backup = dir.file("p.~htm");
    WriteFileBytes(page, "<p>");
    ASSERT_EQ(::chown(page.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    const bool attributes = ::setxattr(page.c_str(), "user.x", "1", 1, 0) == 0;
    if (!attributes)
        std::fprintf(stderr, "no user attributes on this file system; that check is left out\n");
    EXPECT_EQ(encrypt({page}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    char value[4] = {};
    if (attributes) {
        EXPECT_EQ(::getxattr(backup.c_str(), "user.x", value, sizeof value), 1);
    }
    EXPECT_EQ(ReadFileBytes(backup), "<p>");
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A page with a second name is overwritten in place, so both names stay one file;
// a symbolic link stays a link to its page.
TEST_F(RunTest, LinkedPagesStayLinked) {
    const std::string page = dir.file("p.htm"), other = dir.file("same.htm"), link = dir.file("link.htm");
    WriteFileBytes(page, "<p>");
    ASSERT_EQ(::link(page.c_str(), other.c_str()), 0);
    ASSERT_EQ(::symlink("p.htm", link.c_str()), 0);
    EXPECT_EQ(encrypt({page, link}), 0);
    const std::string twice = EncodePage(EncodePage("<p>", "msg"), "msg");
    EXPECT_EQ(ReadFileBytes(page), twice);
    EXPECT_EQ(inodeOf(page), inodeOf(other));
    EXPECT_EQ(LinkTarget(link), page);
    EXPECT_EQ(ReadFileBytes(dir.file("p.~htm")), "<p>");
    EXPECT_EQ(ReadFileBytes(dir.file("link.~htm")), EncodePage("<p>", "msg"));
    EXPECT_EQ(ListFolder(dir.path()), "link.htm link.~htm p.htm p.~htm same.htm");
    EXPECT_EQ(ListFolder(temp.path()), "");
}

// The run's own files beside a page add to its name; a page whose name is near the
// longest a folder takes is still replaced by renaming, with its backup, and what a
// killed run left beside it is still found.
TEST_F(RunTest, PagesWithLongNamesAreReplacedByRenaming) {
    struct Case {
        std::size_t length; // of the whole name, ".htm" included
        bool backup;        // its backup name, one byte longer, still fits
    };
    for (const Case& c : {Case{200, true}, Case{233, true}, Case{240, true}, Case{254, true}, Case{255, false}}) {
        SCOPED_TRACE(c.length);
        TempDir folder(dir.path());
        std::string name(c.length - 6, 'a');
        name += "\xC3\xBC.htm"; // cut inside a character, a name would not be one
        const std::string page = folder.file(name);
        WriteFileBytes(page, "<p>");
        const ino_t before = inodeOf(page);
        messages.messages.clear();
        EXPECT_EQ(encrypt({page}), c.backup ? 0 : 1);
        EXPECT_EQ(ReadFileBytes(page), EncodePage("<p>", "msg"));
        EXPECT_NE(inodeOf(page), before);
        const std::string backup = name.substr(0, name.size() - 3) + "~htm";
        EXPECT_EQ(ListFolder(folder.path()), c.backup ? name + " " + backup : name);
        if (c.backup)
            EXPECT_EQ(ReadFileBytes(folder.file(backup)), "<p>");
        else
            EXPECT_EQ(messages.errorTexts(), std::vector<std::string>{"Konnte die Datei " + folder.file(backup) +
                                                                        " nicht erstellen!"});
        // What a killed run would have left: the new file as it stood before its rename.
        std::string leftover;
        testing::OnNthCall(testing::Call::Rename, 1, [&] {
            for (const std::string& n : ListDirectory(folder.path()))
                if (n.find(kRunTempMark) != std::string::npos)
                    leftover = n;
        });
        EXPECT_EQ(encrypt({page}, false), 0);
        testing::ClearWriteFault();
        ASSERT_FALSE(leftover.empty());
        EXPECT_LE(leftover.size(), 255u);
        WriteFileBytes(folder.file(leftover), "torn");
        EXPECT_EQ(encrypt({page}, false), 0);
        EXPECT_FALSE(FileExists(folder.file(leftover)));
        EXPECT_EQ(ListFolder(temp.path()), "");
    }
}

// What a killed run left beside a page is removed by the next run over that page;
// nothing else is, not even a whole copy kept from an overwrite in place.
TEST_F(RunTest, LeftoversOfAKilledRunAreRemovedAndNothingElse) {
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "<p>");
    const std::vector<std::string> kept = {".p.htm.~mantelix-copy-a1B2c3.tmp", ".other.htm.~mantelix-a1B2c3.tmp",
                                           "p.htm.~mantelix-a1B2c3.tmp", ".p.htm.~mantelix-a1B2c3.tmp.bak",
                                           ".p.htm.~mantelix-a1B2c.tmp"};
    for (const std::string& name : kept)
        WriteFileBytes(dir.file(name), "user's");
    WriteFileBytes(dir.file(".p.htm.~mantelix-a1B2c3.tmp"), "torn");
    EXPECT_EQ(encrypt({page}, false), 0);
    for (const std::string& name : kept)
        EXPECT_EQ(ReadFileBytes(dir.file(name)), "user's") << name;
    EXPECT_FALSE(FileExists(dir.file(".p.htm.~mantelix-a1B2c3.tmp")));
}

// Files that are not pages are refused at once, without a byte read or written, and
// the rest of the list is still done.
TEST_F(RunTest, SpecialFilesAreRefusedAtOnceAndUntouched) {
    const std::string fifo = dir.file("fifo.htm"), socketPath = dir.file("socket.htm"), device = dir.file("block.htm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // An unattached loop device: where one can be made it shows that no device is written.
    const bool haveDevice = ::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0;
    if (!haveDevice)
        std::fprintf(stderr, "no block device node can be made here; that row is left out\n");
    ::mkdir(dir.file("folder.htm").c_str(), 0755);
    const std::string good = dir.file("good.htm");
    WriteFileBytes(good, "<p>");
    std::vector<std::string> list = {fifo, "/dev/zero", "/dev/null", socketPath, dir.file("folder.htm")};
    if (haveDevice)
        list.push_back(device);
    list.push_back(good);
    for (const bool encrypting : {true, false}) {
        messages.messages.clear();
        const auto start = std::chrono::steady_clock::now();
        const int reported = encrypting ? encrypt(list) : decrypt(list);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)); // nothing blocks
        EXPECT_EQ(reported, static_cast<int>(list.size()) - 1);
        const auto errors = messages.errorTexts();
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            EXPECT_EQ(errors.at(i), "Konnte die Datei " + list[i] + " nicht \xC3\xB6" "ffnen!");
    }
    ::close(sock);
    EXPECT_FALSE(FileExists("/dev/null.~"));
    EXPECT_FALSE(FileExists("/dev/zero.~"));
    EXPECT_EQ(ReadFileBytes(good), "<p>"); // there and back
    EXPECT_EQ(ListFolder(dir.path()), std::string(haveDevice ? "block.htm " : "") +
                                          "fifo.htm folder.htm good.htm good.~0htm good.~htm socket.htm");
}

TEST_F(RunTest, PageLockedByAnotherRunIsSkippedUntouched) {
    const std::string page = dir.file("p.htm"), free = dir.file("free.htm");
    WriteFileBytes(page, "<p>");
    WriteFileBytes(free, "<b>");
    File other;
    ASSERT_TRUE(other.open(page, File::Mode::Read));
    ASSERT_TRUE(other.tryLock());
    EXPECT_EQ(encrypt({page, free}), 1);
    EXPECT_EQ(messages.errorTexts(),
              std::vector<std::string>{"Die Datei " + page +
                                       " wird gerade von einem anderen Vorgang bearbeitet und wurde \xC3\xBC"
                                       "bersprungen!"});
    EXPECT_EQ(ReadFileBytes(page), "<p>");
    EXPECT_EQ(ReadFileBytes(free), EncodePage("<b>", "msg"));
    EXPECT_EQ(ListFolder(dir.path()), "free.htm free.~htm p.htm");
}

void ageFile(const std::string& path) {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
}

void overwriteAt(const std::string& path, std::size_t offset, std::string_view bytes) {
    File f;
    ASSERT_TRUE(f.open(path, File::Mode::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_TRUE(f.write(bytes.data(), bytes.size()));
}

// What this process has read through the system so far, in bytes.
std::uint64_t bytesRead() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (f == nullptr)
        return 0;
    unsigned long long rchar = 0;
    const int got = std::fscanf(f, "rchar: %llu", &rchar);
    std::fclose(f);
    return got == 1 ? rchar : 0;
}

// A page is read once where its start foretells its form, in memory or in pieces, and
// becomes the page whose form was known first; otherwise it is read again for that.
TEST_F(RunTest, APageIsReadOnceWhereItsStartTellsItsForm) {
    const std::string line = "<p>Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x80\x93 \xE2\x82\xAC</p>\n";
    const auto german = [&](std::size_t size) {
        std::string s = "<!DOCTYPE html>";
        while (s.size() < size)
            s += line;
        return s;
    };
    struct Case {
        const char* name;
        std::string source;
        double mostReads; // times the page's size
    };
    const std::vector<Case> cases = {
        {"in memory", german(200 * 1024), 1.0},
        {"in pieces", german(3 << 20), 1.0},
        {"in pieces, a little too large for memory", german(300 * 1024), 1.0},
        {"in memory, not UTF-8 behind its start", german(200 * 1024) + "\xFF", 1.0},
        {"in pieces, not UTF-8 behind its start", german(3 << 20) + "\xFF", 3.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = dir.file("p.htm");
        WriteFileBytes(page, c.source);
        const PageForm form = ExaminePage(c.source);
        PageEncoder encoder;
        std::string want;
        encoder.begin(form, want);
        encoder.body(c.source, want);
        encoder.end("msg", want);

        const std::uint64_t before = bytesRead();
        EXPECT_EQ(encrypt({page}, false), 0);
        const std::uint64_t read = bytesRead() - before;
        EXPECT_TRUE(ReadFileBytes(page) == want);
        if (before != 0) {
            EXPECT_LE(read, c.mostReads * static_cast<double>(c.source.size()) + 4096) << read;
        }
    }
}

// Another writer changes the page while the run works on it: whenever that happens,
// the page is left as the other writer made it, the change is reported, and no
// backup of a page that was not replaced stays.
TEST_F(RunTest, PageChangedByAnotherWriterIsNotReplaced) {
    std::string large = "\xEF\xBB\xBF<!DOCTYPE html>";
    while (large.size() < 400 * 1024)
        large += "<p>Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln</p>\n";
    struct Case {
        const char* name;
        bool encrypting;
        bool large;
        bool backup;
        testing::Call when;
        int nth;
        std::size_t offset;
        std::string_view bytes;
    };
    const std::vector<Case> cases = {
        {"appended before the new page is flushed", true, false, false, testing::Call::Sync, 1, 5, "more"},
        {"appended after the backup is flushed", true, false, true, testing::Call::Sync, 2, 5, "more"},
        {"decrypting, appended", false, false, true, testing::Call::Sync, 2, 0, "x"},
        {"before the backup is copied: the mark vanishes", true, true, true, testing::Call::Seek, 2, 0, "abc"},
        {"before the backup is copied: a character cut invalid", true, true, true, testing::Call::Seek, 2, 19, "\xC3x"},
        {"before the backup is copied: one byte", true, true, true, testing::Call::Seek, 2, 300000, "Q"},
        {"in place, appended", true, false, true, testing::Call::Sync, 2, 5, "more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder(dir.path());
        const std::string page = folder.file("p.htm");
        std::string original = c.large ? large : std::string("<p>page</p>");
        if (!c.encrypting)
            original = EncodePage(original, "m");
        WriteFileBytes(page, original);
        if (std::string_view(c.name).substr(0, 8) == "in place") {
            ASSERT_EQ(::link(page.c_str(), folder.file("same.htm").c_str()), 0);
        }
        ageFile(page);
        std::string changed = original;
        if (c.offset == 5)
            changed += c.bytes;
        else
            changed.replace(c.offset, c.bytes.size(), c.bytes);
        testing::OnNthCall(c.when, c.nth, [&] {
            if (c.offset == 5)
                WriteFileBytes(page, changed);
            else
                overwriteAt(page, c.offset, c.bytes);
        });
        messages.messages.clear();
        EXPECT_EQ(c.encrypting ? encrypt({page}, c.backup) : decrypt({page}, c.backup), 1);
        testing::ClearWriteFault();
        EXPECT_EQ(messages.errorTexts(),
                  std::vector<std::string>{"Die Datei " + page +
                                           " wurde w\xC3\xA4hrend des Vorgangs ver\xC3\xA4ndert und nicht ersetzt!"});
        EXPECT_EQ(ReadFileBytes(page), changed);
        EXPECT_FALSE(FileExists(folder.file("p.~htm")));
    }
    EXPECT_EQ(ListFolder(temp.path()), "");
}

// A link the user named that leads elsewhere by the time its page is open is said to
// have changed: the page opened is no longer the one the name stands for.
TEST_F(RunTest, ALinkRetargetedAsItsPageIsOpenedLeavesBothPagesAlone) {
    WriteFileBytes(dir.file("a.htm"), "<p>a</p>");
    WriteFileBytes(dir.file("b.htm"), "<p>b</p>");
    const std::string link = dir.file("named.htm");
    ASSERT_EQ(::symlink("a.htm", link.c_str()), 0);
    testing::OnNthCall(testing::Call::OpenIn, 1, [&] {
        ASSERT_EQ(::unlink(link.c_str()), 0);
        ASSERT_EQ(::symlink("b.htm", link.c_str()), 0);
    });
    EXPECT_EQ(encrypt({link}), 1);
    EXPECT_EQ(messages.errorTexts(),
              std::vector<std::string>{"Die Datei " + link +
                                       " wurde w\xC3\xA4hrend des Vorgangs ver\xC3\xA4ndert und nicht ersetzt!"});
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "<p>a</p>");
    EXPECT_EQ(ReadFileBytes(dir.file("b.htm")), "<p>b</p>");
    EXPECT_EQ(ListFolder(dir.path()), "a.htm b.htm named.htm");
}

// The outcome of a run in which one call failed: the page is its old or its new
// content, never torn, unless the message names the whole copy of the new one; every
// backup is whole; a failure is always reported and nothing is left behind.
struct FaultRow {
    const char* name;
    bool encrypting;
    bool large;
    bool linked; // a second name: overwritten in place
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class FaultSweep : public RunTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(FaultSweep, NoFailureTearsAPageOrABackup) {
    const FaultRow& row = GetParam();
    std::string source;
    if (row.large) {
        for (int i = 0; source.size() < 300 * 1024; ++i)
            source += "<p class=\"x\">Zeile " + std::to_string(i) + " \xC3\xA4</p>\r\n";
    } else {
        source = "<p>small \xC3\xA4</p>";
    }
    const std::string encoded = EncodePage(source, "msg");
    const std::string before = row.encrypting ? source : encoded, after = row.encrypting ? encoded : source;
    struct Fault {
        const char* name;
        std::function<void(int)> arm;
    };
    const std::vector<Fault> faults = {
        {"write, disk full half way", [](int n) { testing::FailNthWrite(n, 0); }},
        {"write, I/O error", [](int n) { testing::FailNthWrite(n, EIO); }},
        {"flush", [](int n) { testing::FailNthCall(testing::Call::Sync, n, EIO); }},
        {"rename", [](int n) { testing::FailNthCall(testing::Call::Rename, n, EIO); }},
        {"reserve", [](int n) { testing::FailNthCall(testing::Call::Reserve, n, ENOSPC); }},
        {"cut", [](int n) { testing::FailNthCall(testing::Call::Truncate, n, EIO); }},
        {"seek", [](int n) { testing::FailNthCall(testing::Call::Seek, n, EIO); }},
        {"create", [](int n) { testing::FailNthCall(testing::Call::Create, n, ENOSPC); }},
    };
    const std::string keptIn = row.encrypting ? " Die verschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in "
                                              : " Die entschl\xC3\xBCsselte Seite ist vollst\xC3\xA4ndig erhalten in ";
    for (const Fault& fault : faults) {
        for (int n = 1; n < 64; ++n) {
            SCOPED_TRACE(std::string(fault.name) + ", call " + std::to_string(n));
            TempDir folder(dir.path());
            const std::string page = folder.file("p.htm"), backup = folder.file("p.~htm");
            WriteFileBytes(page, before);
            if (row.linked) {
                ASSERT_EQ(::link(page.c_str(), folder.file("same.htm").c_str()), 0);
            }
            messages.messages.clear();
            fault.arm(n);
            const int reported = row.encrypting ? encrypt({page}) : decrypt({page});
            testing::ClearWriteFault();
            const auto errors = messages.errorTexts();
            EXPECT_EQ(reported, static_cast<int>(errors.size()));
            const std::string now = ReadFileBytes(page);
            std::string copy;
            for (const std::string& e : errors) {
                const auto at = e.find(keptIn);
                if (at != std::string::npos)
                    copy = e.substr(at + keptIn.size(), e.size() - at - keptIn.size() - 1);
            }
            if (!copy.empty()) {
                EXPECT_EQ(ReadFileBytes(copy), after);
                DeleteFile(copy);
            } else {
                EXPECT_TRUE(now == before || now == after) << "torn page of " << now.size() << " bytes";
            }
            if (now != after) {
                EXPECT_FALSE(errors.empty()) << "a page not replaced was not reported";
            }
            if (FileExists(backup)) {
                EXPECT_EQ(ReadFileBytes(backup), before);
            }
            if (row.linked) {
                EXPECT_EQ(inodeOf(page), inodeOf(folder.file("same.htm")));
            }
            std::string expected = FileExists(backup) ? "p.htm p.~htm" : "p.htm";
            if (row.linked)
                expected += " same.htm";
            EXPECT_EQ(ListFolder(folder.path()), expected);
            EXPECT_EQ(ListFolder(temp.path()), "");
            if (errors.empty()) {
                EXPECT_EQ(now, after);
                EXPECT_EQ(ReadFileBytes(backup), before);
                break; // every call of this kind came before the n-th
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultSweep,
                         ::testing::Values(FaultRow{"EncryptSmall", true, false, false},
                                           FaultRow{"EncryptLarge", true, true, false},
                                           FaultRow{"EncryptSmallInPlace", true, false, true},
                                           FaultRow{"EncryptLargeInPlace", true, true, true},
                                           FaultRow{"DecryptSmall", false, false, false},
                                           FaultRow{"DecryptLarge", false, true, false},
                                           FaultRow{"DecryptSmallInPlace", false, false, true},
                                           FaultRow{"DecryptLargeInPlace", false, true, true}),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

// Writes that the system takes in small pieces still write everything.
TEST_F(RunTest, WritesTakenInSmallPiecesStillWriteEverything) {
    const std::string page = dir.file("p.htm");
    std::string source(200 * 1024, '<');
    WriteFileBytes(page, source);
    testing::LimitWriteSize(7);
    EXPECT_EQ(encrypt({page}), 0);
    testing::ClearWriteFault();
    EXPECT_EQ(ReadFileBytes(page), EncodePage(source, "msg"));
    EXPECT_EQ(ReadFileBytes(dir.file("p.~htm")), source);
}

TEST_F(RunTest, ResultsGoToTargetsAndTheSourcesStayAsTheyWere) {
    const std::string a = dir.file("a.htm"), b = dir.file("b.htm"), done = dir.file("done.htm");
    WriteFileBytes(a, "<a>");
    WriteFileBytes(b, "<b>");
    WriteFileBytes(done, EncodePage("<d>", "m"));
    ::chmod(a.c_str(), 0640);
    TempDir out(dir.path());
    WriteFileBytes(out.file("b.htm"), "older result");
    RunOptions options;
    options.message = "msg";
    options.skipEncoded = true;
    options.targets = {out.file("a.htm"), out.file("b.htm"), out.file("done.htm")};
    RunSummary summary;
    options.summary = &summary;
    EXPECT_EQ(EncryptFiles({a, b, done}, options, messages), 0);
    EXPECT_EQ(ReadFileBytes(out.file("a.htm")), EncodePage("<a>", "msg"));
    EXPECT_EQ(ReadFileBytes(out.file("b.htm")), EncodePage("<b>", "msg"));
    EXPECT_EQ(ReadFileBytes(out.file("done.htm")), EncodePage("<d>", "m")); // copied as it is
    unsigned mode = 0;
    ASSERT_TRUE(FilePermissions(out.file("a.htm"), mode));
    EXPECT_EQ(mode, 0640u);
    EXPECT_EQ(ReadFileBytes(a), "<a>");
    EXPECT_EQ(ListFolder(out.path()), "a.htm b.htm done.htm");
    EXPECT_EQ(summary.done, 2);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.bytes, 6u + EncodePage("<d>", "m").size());
}

TEST_F(RunTest, EncodedPagesAreSkippedWhenAskedAndEncodedAgainOtherwise) {
    const std::string plain = dir.file("plain.htm"), done = dir.file("done.htm");
    WriteFileBytes(plain, "<p>");
    const std::string page = EncodePage("<d>", "m");
    WriteFileBytes(done, page);
    RunOptions options;
    options.message = "msg";
    options.skipEncoded = true;
    RunSummary summary;
    options.summary = &summary;
    EXPECT_EQ(EncryptFiles({plain, done}, options, messages), 0);
    EXPECT_EQ(ReadFileBytes(done), page);
    EXPECT_EQ(ReadFileBytes(plain), EncodePage("<p>", "msg"));
    EXPECT_EQ(ListFolder(dir.path()), "done.htm plain.htm plain.~htm");
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.done, 1);
    options.skipEncoded = false;
    EXPECT_EQ(EncryptFiles({done}, options, messages), 0);
    EXPECT_EQ(ReadFileBytes(done), EncodePage(page, "msg"));
}

// Several pages at once give the same pages and the same messages, in list order, as
// one after the other; a page listed more than once is still done that often, in order.
TEST_F(RunTest, ManyPagesAtOnceAsOneAfterTheOther) {
    std::vector<std::string> list;
    for (int i = 0; i < 24; ++i) {
        list.push_back(dir.file("p" + std::to_string(i) + ".htm"));
        WriteFileBytes(list.back(), "<p>" + std::string(static_cast<std::size_t>(i) * 5000, 'x'));
        if (i % 7 == 3)
            list.push_back(dir.file("gone" + std::to_string(i) + ".htm"));
    }
    list.push_back(list[0]);
    list.push_back(list[1]);
    list.push_back(list[0]);
    std::vector<std::string> lines[2];
    std::string pages[2];
    for (int jobs : {1, 6}) {
        TempDir copy(dir.path());
        std::vector<std::string> here;
        for (const std::string& p : list) {
            here.push_back(copy.file(FileNamePart(p)));
            if (FileExists(p) && !FileExists(here.back()))
                WriteFileBytes(here.back(), ReadFileBytes(p));
        }
        RecordingMessages recorded;
        RunOptions options;
        options.message = "msg";
        options.jobs = jobs;
        std::vector<int> progress;
        options.progress = [&](int done, int) { progress.push_back(done); };
        EncryptFiles(here, options, recorded);
        for (const auto& m : recorded.messages)
            lines[jobs > 1].push_back(m.text);
        for (const std::string& p : here)
            if (FileExists(p))
                pages[jobs > 1] += ReadFileBytes(p) + "|";
        EXPECT_EQ(ReadFileBytes(copy.file("p0.~0htm")), EncodePage("<p>", "msg"));
        EXPECT_EQ(ReadFileBytes(copy.file("p0.~1htm")), EncodePage(EncodePage("<p>", "msg"), "msg"));
        EXPECT_EQ(progress.size(), here.size());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        for (std::string& line : lines[jobs > 1]) {
            const auto at = line.find(copy.path());
            if (at != std::string::npos)
                line.replace(at, copy.path().size(), "DIR/");
        }
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(pages[0], pages[1]);
}

// Long lists are looked up by several threads before the run: a page listed again far
// from its first entry still waits for it.
TEST_F(RunTest, APageListedAgainFarDownALongListIsDoneEachTime) {
    std::vector<std::string> list;
    for (int i = 0; i < 1100; ++i) {
        list.push_back(dir.file("q" + std::to_string(i) + ".htm"));
        WriteFileBytes(list.back(), "<p>" + std::to_string(i));
    }
    for (int i : {3, 1050, 3})
        list.push_back(list[static_cast<std::size_t>(i)]);
    RecordingMessages recorded;
    RunOptions options;
    options.message = "msg";
    options.backup = false;
    options.jobs = 4;
    EXPECT_EQ(EncryptFiles(list, options, recorded), 0);
    ASSERT_EQ(recorded.messages.size(), 1u);
    EXPECT_EQ(ReadFileBytes(list[3]), EncodePage(EncodePage(EncodePage("<p>3", "msg"), "msg"), "msg"));
    EXPECT_EQ(ReadFileBytes(list[1050]), EncodePage(EncodePage("<p>1050", "msg"), "msg"));
    EXPECT_EQ(ReadFileBytes(list[1049]), EncodePage("<p>1049", "msg"));
}

// Where the system gives the process fewer threads than asked for (a limit on
// processes), the run goes on with those it has, or alone, and does every page.
TEST_F(RunTest, ThreadsTheSystemRefusesAreDoneWithout) {
    // The long list is looked up by several threads first; the short one is not.
    for (const int pages : {30, 1100}) {
        for (const int refused : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(pages) + " pages, thread " + std::to_string(refused) + " refused");
            TempDir folder(dir.path());
            std::vector<std::string> list;
            for (int i = 0; i < pages; ++i) {
                list.push_back(folder.file("p" + std::to_string(i) + ".htm"));
                WriteFileBytes(list.back(), "<p>" + std::to_string(i));
            }
            list.push_back(list[1]);
            testing::FailNthCall(testing::Call::Thread, refused, EAGAIN);
            RecordingMessages recorded;
            RunOptions options;
            options.message = "msg";
            options.backup = false;
            options.jobs = 4;
            std::vector<int> progress;
            options.progress = [&](int done, int) { progress.push_back(done); };
            EXPECT_EQ(EncryptFiles(list, options, recorded), 0);
            testing::ClearWriteFault();
            ASSERT_EQ(recorded.messages.size(), 1u);
            EXPECT_EQ(progress.size(), list.size());
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
            EXPECT_EQ(ReadFileBytes(list[1]), EncodePage(EncodePage("<p>1", "msg"), "msg"));
            for (int i : {0, 2, pages - 1})
                EXPECT_EQ(ReadFileBytes(list[static_cast<std::size_t>(i)]), EncodePage("<p>" + std::to_string(i), "msg"));
            EXPECT_EQ(ListFolder(folder.path()).find(".~mantelix"), std::string::npos);
        }
    }
}

// Pages are flushed and renamed in batches: a failure inside a batch costs only its
// own page, and the messages still come in list order.
TEST_F(RunTest, AFailureInsideABatchCostsOnlyItsPage) {
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        TempDir folder(dir.path());
        std::vector<std::string> list;
        for (int i = 0; i < 40; ++i) {
            list.push_back(folder.file("p" + std::to_string(i) + ".htm"));
            WriteFileBytes(list.back(), "<p>" + std::to_string(i));
        }
        testing::FailNthCall(testing::Call::Rename, 9, EIO);
        testing::FailNthCall(testing::Call::Sync, 30, EIO);
        RunOptions options;
        options.message = "msg";
        options.backup = false;
        options.jobs = jobs;
        messages.messages.clear();
        EXPECT_EQ(EncryptFiles(list, options, messages), 2);
        testing::ClearWriteFault();
        EXPECT_EQ(messages.errorTexts(), (std::vector<std::string>{kCopyFailed, kCopyFailed}));
        int old = 0;
        for (int i = 0; i < 40; ++i) {
            const std::string now = ReadFileBytes(list[static_cast<std::size_t>(i)]);
            if (now == "<p>" + std::to_string(i))
                ++old;
            else
                EXPECT_EQ(now, EncodePage("<p>" + std::to_string(i), "msg"));
        }
        EXPECT_EQ(old, 2);
        EXPECT_EQ(ListFolder(folder.path()).find("~"), std::string::npos);
    }
}

// A run told to stop (by a signal, in the command line) ends soon, one worker or
// many: no final message, every page old or new, none of its files left behind.
TEST_F(RunTest, AStoppedRunEndsWithEveryPageWhole) {
    for (int jobs : {1, 4}) {
        // Stopped before the run, after some pages are delivered, or while a page is
        // being written (when its new file is made).
        for (int stopAfter : {0, 1, 5, 17, -1, -6, -20}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + ", stop after " + std::to_string(stopAfter));
            TempDir folder(dir.path());
            std::vector<std::string> list;
            for (int i = 0; i < 40; ++i) {
                list.push_back(folder.file("p" + std::to_string(i) + ".htm"));
                WriteFileBytes(list.back(), "<p>" + std::to_string(i));
            }
            list.push_back(list[3]); // a page waiting for an earlier entry of itself
            std::atomic<bool> stop = stopAfter == 0;
            RunOptions options;
            options.message = "msg";
            options.jobs = jobs;
            options.cancel = &stop;
            if (stopAfter > 0)
                options.progress = [&](int done, int) {
                    if (done >= stopAfter)
                        stop = true;
                };
            else if (stopAfter < 0)
                testing::OnNthCall(testing::Call::Create, -stopAfter, [&] { stop = true; });
            RecordingMessages recorded;
            EncryptFiles(list, options, recorded);
            testing::ClearWriteFault();
            EXPECT_TRUE(recorded.messages.empty());
            for (int i = 0; i < 40; ++i) {
                const std::string now = ReadFileBytes(list[static_cast<std::size_t>(i)]);
                const std::string old = "<p>" + std::to_string(i);
                EXPECT_TRUE(now == old || now == EncodePage(old, "msg") || now == EncodePage(EncodePage(old, "msg"), "msg"));
            }
            EXPECT_EQ(ListFolder(folder.path()).find(".~mantelix"), std::string::npos);
        }
    }
}

// Two runs on the same large page at once: one waits for nothing, the other either
// comes after it or is refused and says so; the page is the original encoded once
// or twice, and every backup is whole.
TEST_F(RunTest, TwoRunsAtOnceNeverTearAPage) {
    std::string original;
    while (original.size() < 3 * 1024 * 1024)
        original += "<li><a href=\"/seite\">Seite " + std::to_string(original.size()) + "</a></li>\n";
    const std::string once = EncodePage(original, "msg");
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        TempDir folder(dir.path());
        const std::string page = folder.file("p.htm");
        const std::string skipped =
            "Die Datei " + page + " wird gerade von einem anderen Vorgang bearbeitet und wurde \xC3\xBC" "bersprungen!";
        const std::string changed =
            "Die Datei " + page + " wurde w\xC3\xA4hrend des Vorgangs ver\xC3\xA4ndert und nicht ersetzt!";
        WriteFileBytes(page, original);
        RecordingMessages first, second;
        auto run = [&](RecordingMessages& sink) {
            RunOptions options;
            options.message = "msg";
            EncryptFiles({page}, options, sink);
        };
        std::thread other(run, std::ref(second));
        run(first);
        other.join();
        int refused = 0;
        for (RecordingMessages* sink : {&first, &second}) {
            for (const std::string& e : sink->errorTexts()) {
                EXPECT_TRUE(e == skipped || e == changed) << e;
                ++refused;
            }
        }
        const std::string now = ReadFileBytes(page);
        if (refused == 1)
            EXPECT_EQ(now, once);
        else
            EXPECT_EQ(now, EncodePage(once, "msg"));
        for (const std::string& name : {std::string("p.~htm"), std::string("p.~0htm")})
            if (FileExists(folder.file(name))) {
                EXPECT_TRUE(ReadFileBytes(folder.file(name)) == original || ReadFileBytes(folder.file(name)) == once);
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

} // namespace
} // namespace mantelix

namespace mantelix {
namespace {

// The uid and gid of an ordinary user, where the tests run as root and one exists.
bool otherUser(uid_t& uid, gid_t& gid) {
    if (::geteuid() != 0)
        return false;
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr)
        return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

// What killed runs left is swept; what is another user's, another live run's, or the
// only whole copy of a page is not.
TEST_F(RunTest, TheSweepTakesOnlyDeadRunsFilesOfTheUsersOwn) {
    uid_t uid = 0;
    gid_t gid = 0;
    const bool other = otherUser(uid, gid);
    TempDir shared(dir.path());
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0); // sticky and world-writable, as /tmp
    TempDir temp(dir.path());
    test::TempFolderGuard tmpdir(temp.path());
    const std::string page = shared.file("index.html");
    WriteFileBytes(page, "<p>x</p>");
    const std::string mine = shared.file(".index.html.~mantelix-AAAAAA.tmp");
    const std::string theirs = shared.file(".index.html.~mantelix-BBBBBB.tmp");
    const std::string kept = shared.file(".index.html.~mantelix-copy-CCCCCC.tmp");
    const std::string deadCopy = temp.file("mantelix-999999-index.html-DDDDDD.tmp");
    const std::string liveCopy = temp.file("mantelix-1-index.html-EEEEEE.tmp");
    const std::string keptCopy = temp.file("mantelix-copy-index.html-FFFFFF.tmp");
    for (const std::string& f : {mine, theirs, kept, deadCopy, liveCopy, keptCopy})
        WriteFileBytes(f, "left");
    if (other) {
        ASSERT_EQ(::chown(theirs.c_str(), uid, gid), 0);
    }
    File live;
    ASSERT_TRUE(live.open(liveCopy, File::Mode::Read));
    ASSERT_TRUE(live.tryLock()); // as the run that made it holds it

    EXPECT_EQ(encrypt({page}, false), 0);
    EXPECT_FALSE(FileExists(mine));
    EXPECT_EQ(FileExists(theirs), other) << "another user's file";
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(FileExists(deadCopy));
    EXPECT_TRUE(FileExists(liveCopy));
    EXPECT_TRUE(FileExists(keptCopy));
    if (!other)
        GTEST_SKIP() << "no second user here: the other user's file was the run's own";
}

} // namespace
} // namespace mantelix
