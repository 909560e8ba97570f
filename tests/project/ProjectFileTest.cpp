// SPDX-License-Identifier: MIT
#include "project/ProjectFile.h"

#include "platform/FileSystem.h"
#include "tests/support/Mismatches.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <iostream>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::RecordingMessages;
using test::TempDir;
using test::TempFolderGuard;
using test::WriteFileBytes;

using Kind = RecordingMessages::Kind;

const std::string kMagic(kProjectMagic);
const std::string kWrongMagic = "Die Datei ist keine g\xC3\xBCltige \"Mantelix 1.1\"-Datei!";

std::string le32(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

std::string lenString(std::string_view s) {
    return le32(static_cast<std::int32_t>(s.size())) + std::string(s);
}

// The entry a one-entry project stores.
std::string storedEntry(const std::string& bytes) {
    const std::size_t at = kMagic.size() + 4;
    const auto length = static_cast<unsigned char>(bytes[at]); // the tests keep entries short
    return bytes.substr(at + 4, length);
}

class WriteFaultGuard {
public:
    ~WriteFaultGuard() { testing::ClearWriteFault(); }
};

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(IoErrorText, TheSystemsReasonInGerman) {
    const std::vector<std::pair<int, std::string>> cases = {
        {ENOENT, "Datei oder Verzeichnis nicht gefunden."},
        {EACCES, "Keine Berechtigung."},
        {ENOSPC, "Auf dem Ger\303\244t ist kein Speicherplatz mehr verf\303\274gbar."},
        {100, "Die Datei endet fr\303\274her als erwartet."},
        {101, "Der Datentr\303\244ger ist voll."},
        // 106 is the old runtime's own code, not the system's EISCONN.
        {106, "Eine L\303\244nge in der Datei ist ung\303\274ltig."},
        {EIO, "Eingabe-/Ausgabefehler."},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(IoErrorText(code), text) << code;
        EXPECT_EQ(IoError(code).code(), code);
        EXPECT_EQ(IoError(code).what(), text);
    }
    EXPECT_STREQ(IoError(ENOSPC, "Projekt speichern: ...").what(), "Projekt speichern: ...");
}

TEST(ProjectTitle, NamesTheFileOrUntitled) {
    EXPECT_EQ(ProjectTitle(""), "Nordquell Mantelix 1.2 - [Unbenannt.mtx]");
    EXPECT_EQ(ProjectTitle("/home/u/Seiten/site.mtx"), "Nordquell Mantelix 1.2 - [site.mtx]");
    EXPECT_EQ(ProjectTitle("/home/u/\303\234bung.mtx"), "Nordquell Mantelix 1.2 - [\303\234bung.mtx]");
    EXPECT_EQ(ProjectTitle("bare.mtx"), "Nordquell Mantelix 1.2 - [bare.mtx]");
}

TEST(LenString, WrittenAndReadBack) {
    TempDir dir;
    const std::string path = dir.file("s.bin");
    const std::vector<std::string> strings = {"", "a", std::string("nul\0inside", 10), "Zeile\r\n\xC3\xA4",
                                              std::string(70000, 'x')};
    {
        File f;
        ASSERT_TRUE(f.open(path, File::Mode::Create));
        for (const std::string& s : strings)
            WriteLenString(f, s);
    }
    EXPECT_EQ(ReadFileBytes(path).substr(0, 9), le32(0) + le32(1) + "a");
    File f;
    ASSERT_TRUE(f.open(path, File::Mode::Read));
    for (const std::string& s : strings)
        EXPECT_EQ(ReadLenString(f), s);
    try {
        ReadLenString(f);
        FAIL() << "read past the end";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 100);
    }
}

TEST(LenString, BrokenFieldsRaiseTheirCodes) {
    struct Case {
        const char* name;
        std::string bytes;
        int code;
    };
    const std::vector<Case> cases = {
        {"length cut short", "\x05\x00", 100},
        {"bytes cut short", le32(5) + "abc", 100},
        {"length far beyond the file", le32(0x7FFFFFFF) + "abc", 100},
        {"negative length", le32(-1) + "abc", 106},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("s.bin");
        WriteFileBytes(path, c.bytes);
        File f;
        ASSERT_TRUE(f.open(path, File::Mode::Read));
        try {
            ReadLenString(f);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
        }
    }
}

TEST(LenString, FailedWritesRaiseTheirCodes) {
    WriteFaultGuard guard;
    TempDir dir;
    struct Case {
        int nth;
        int error;
        int code;
    };
    for (const Case& c : {Case{1, ENOSPC, ENOSPC}, Case{2, 0, 101}, Case{2, EIO, EIO}}) {
        File f;
        ASSERT_TRUE(f.open(dir.file("s.bin"), File::Mode::Create));
        testing::FailNthWrite(c.nth, c.error);
        try {
            WriteLenString(f, "some text");
            ADD_FAILURE() << "write " << c.nth << " did not fail";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        testing::ClearWriteFault();
    }
}

// A checked-in file whose bytes were put together by hand: three entries (two in the
// project's folder, one spelt with upper-case letters; one elsewhere) and a message.
TEST(SaveFile, WritesExactlyTheKnownBytesAndReadsThemBack) {
    TempDir dir;
    // "SITE" is the project's folder under another case, as on a file system that ignores case.
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("site", dir.file("SITE").c_str()), 0);
    const std::string folder = dir.file("site/");
    const std::string path = folder + "site.mtx";
    Project project;
    project.items = {folder + "index.htm", dir.file("SITE/Kontakt.html"), "/srv/\303\234ber/seite.htm"};
    project.message = "Bitte JavaScript einschalten.\r\nDanke f\xC3\xBCr Ihr Verst\xC3\xA4ndnis.\r\n";
    RecordingMessages messages;
    ASSERT_TRUE(SaveFile(path, project, messages));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(MANTELIX_FIXTURES "project/golden.mtx"));
    EXPECT_EQ(ListFolder(folder), "site.mtx");

    std::optional<Project> back = OpenFile(path, messages);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items,
              (std::vector<std::string>{folder + "index.htm", folder + "Kontakt.html", "/srv/\303\234ber/seite.htm"}));
    EXPECT_EQ(back->message, project.message);
    EXPECT_TRUE(messages.messages.empty());
}

TEST(SaveFile, BareNamesOnlyForTheProjectsOwnFolder) {
    struct Case {
        const char* name;
        std::string projectDir;
        std::string entry;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"same folder", "/web/", "/web/a.htm", "a.htm"},
        {"other case is another folder where the system tells case", "/web/", "/WEB/a.htm", "/WEB/a.htm"},
        {"umlaut case counts", "/\303\274ber/", "/\303\234ber/a.htm", "/\303\234ber/a.htm"},
        {"same umlaut", "/\303\274ber/", "/\303\274ber/a.htm", "a.htm"},
        {"subfolder keeps its path", "/web/", "/web/sub/a.htm", "/web/sub/a.htm"},
        {"parent keeps its path", "/web/sub/", "/web/a.htm", "/web/a.htm"},
        {"similar name", "/web/", "/web2/a.htm", "/web2/a.htm"},
        {"bare entry stays bare", "/web/", "a.htm", "a.htm"},
    };
    for (const Case& c : cases) {
        Project project;
        project.items = {c.entry};
        EXPECT_EQ(storedEntry(SerializeProject(project, c.projectDir)), c.stored) << c.name;
    }
}

// Where the file system takes "/WEB/" and "/web/" for one folder (here: a link),
// entries in it are stored bare, whatever the case of ASCII letters; never umlauts.
TEST(SaveFile, AsciiCaseIgnoredWhereBothNamesAreOneFolder) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("web").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("web", dir.file("WEB").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("\303\274ber").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("\303\274ber", dir.file("\303\234ber").c_str()), 0);
    Project project;
    project.items = {dir.file("WEB/a.htm")};
    EXPECT_EQ(storedEntry(SerializeProject(project, dir.file("web/"))), "a.htm");
    project.items = {dir.file("\303\234ber/a.htm")};
    EXPECT_EQ(storedEntry(SerializeProject(project, dir.file("\303\274ber/"))), dir.file("\303\234ber/a.htm"));
    // Both ends of the range of letters fold; the bytes just outside it do not.
    for (const auto& [folder, other] : {std::pair{"az", "AZ"}, std::pair{"za", "ZA"}, std::pair{"`{", "@["}}) {
        ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0);
        ASSERT_EQ(::symlink(folder, dir.file(other).c_str()), 0);
        project.items = {dir.file(std::string(other) + "/a.htm")};
        const bool letters = std::string_view(folder) != "`{";
        EXPECT_EQ(storedEntry(SerializeProject(project, dir.file(std::string(folder) + "/"))),
                  letters ? "a.htm" : dir.file(std::string(other) + "/a.htm"))
            << folder;
    }
}

TEST(SaveFile, EmptyListAndMissingMessage) {
    Project project;
    project.message = "m";
    EXPECT_EQ(SerializeProject(project, "/p/"), kMagic + le32(0) + lenString("m"));
    project.message.reset();
    project.items = {"/p/a.htm"};
    EXPECT_EQ(SerializeProject(project, "/p/"), kMagic + le32(1) + lenString("a.htm"));
}

TEST(SaveFile, ProjectMovedToAnotherFolderResolvesThere) {
    TempDir first, second;
    Project project;
    project.items = {first.file("a.htm"), first.file("sub/b.htm"), "/elsewhere/c.htm"};
    project.message = "m";
    RecordingMessages messages;
    ASSERT_TRUE(SaveFile(first.file("p.mtx"), project, messages));
    WriteFileBytes(second.file("moved.mtx"), ReadFileBytes(first.file("p.mtx")));

    std::optional<Project> back = OpenFile(second.file("moved.mtx"), messages);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items,
              (std::vector<std::string>{second.file("a.htm"), first.file("sub/b.htm"), "/elsewhere/c.htm"}));
}

TEST(SaveFile, FailedWriteKeepsTheOldFile) {
    WriteFaultGuard guard;
    struct Case {
        const char* name;
        int error;
        int code;
        bool oldFile;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"disk full half way, old file kept", 0, 101, true, "Der Datentr\303\244ger ist voll"},
        {"refused write, old file kept", ENOSPC, ENOSPC, true,
         "Auf dem Ger\303\244t ist kein Speicherplatz mehr verf\303\274gbar"},
        {"disk full, no file before", 0, 101, false, "Der Datentr\303\244ger ist voll"},
    };
    Project project;
    project.items = {"/w/a.htm", "/w/b.htm"};
    project.message = std::string(1000, 'm');
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("p.mtx");
        if (c.oldFile)
            WriteFileBytes(path, "the old project");
        RecordingMessages messages;
        testing::FailNthWrite(1, c.error);
        try {
            SaveFile(path, project, messages);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
            EXPECT_EQ(e.what(), "Projekt speichern: Konnte die Datei p.mtx nicht schreiben! (" + std::string(c.reason) + ")")
                << c.name;
        }
        testing::ClearWriteFault();
        EXPECT_TRUE(messages.messages.empty()) << c.name;
        if (c.oldFile) {
            EXPECT_EQ(ReadFileBytes(path), "the old project") << c.name;
            EXPECT_EQ(ListFolder(dir.path()), "p.mtx") << c.name;
        } else {
            EXPECT_EQ(ListFolder(dir.path()), "") << c.name;
        }
    }
}

// How the project to be saved over lies: alone, with a second name, in a folder that
// takes no new file (where the project itself can still be written), in a folder whose
// first new file fails (another cause than rights: no inodes left, say).
enum class Layout { Plain, HardLinked, LockedFolder, RefusingFolder };

// An old project laid out so in a fresh folder, with the temporary folder pointed at
// another fresh one. A locked folder is locked by its permission bits, which bind root in
// no way: as root its saves go in a child as an ordinary user, who is given the files.
struct OldProject {
    TempDir dir, temp;
    TempFolderGuard tempFolder{temp.path()};
    bool locked = false;
    std::string skipped; // why this system cannot lay it out; empty when it is laid out
    std::string names;   // in its folder, once laid out
    ino_t inode = 0;

    OldProject(Layout layout, unsigned mode) {
        WriteFileBytes(path(), "the old project");
        EXPECT_EQ(::chmod(path().c_str(), mode), 0);
        if (layout == Layout::HardLinked && ::link(path().c_str(), dir.file("twin.mtx").c_str()) != 0)
            skipped = "no hard links here";
        if (layout == Layout::LockedFolder) {
            locked = true;
            EXPECT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(temp.path()) &&
                        test::GiveToOrdinaryUser(path()));
            EXPECT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        }
        if (layout == Layout::RefusingFolder)
            testing::FailNthCall(testing::Call::Create, 1, ENOSPC);
        names = ListFolder(dir.path());
        inode = statOf(path()).st_ino;
    }
    std::string path() const { return dir.file("p.mtx"); }
    // True, with the reason told, when the case cannot run here.
    bool skip(const char* name) const {
        if (!skipped.empty())
            std::cout << name << ": skipped, " << skipped << "\n";
        return !skipped.empty();
    }
    // What `save` found amiss, run where the folder's bits hold.
    std::string check(const std::function<std::string()>& save) const {
        return locked ? test::FailureAsOrdinaryUser(save) : save();
    }
};

TEST(SaveFile, FaultsAtEveryStepLeaveTheOldProjectWhole) {
    WriteFaultGuard guard;
    using Call = testing::Call;
    struct Case {
        const char* name;
        Layout layout;
        std::optional<Call> call; // nothing: a write
        int nth;
        int error; // 0 for a write: half of it stored, then a full disk
        int code;
    };
    // The in-place paths write a flushed copy of the new project first (beside it, or in
    // the temporary folder), read the old one, then reserve, seek, write, cut and flush
    // the project; a failure there puts the old content back.
    const std::vector<Case> cases = {
        {"disk full half way", Layout::Plain, {}, 1, 0, 101},
        {"refused write", Layout::Plain, {}, 1, ENOSPC, ENOSPC},
        {"failed flush", Layout::Plain, Call::Sync, 1, EIO, EIO},
        {"failed rename", Layout::Plain, Call::Rename, 1, EIO, EIO},
        {"hard link: copy cut short", Layout::HardLinked, {}, 1, 0, 101},
        {"hard link: copy not flushed", Layout::HardLinked, Call::Sync, 1, EIO, EIO},
        {"hard link: old project not read", Layout::HardLinked, Call::Seek, 1, EIO, EIO},
        {"hard link: no room", Layout::HardLinked, Call::Reserve, 1, ENOSPC, ENOSPC},
        {"hard link: seek before overwriting", Layout::HardLinked, Call::Seek, 2, EIO, EIO},
        {"hard link: disk full while overwriting", Layout::HardLinked, {}, 2, 0, 101},
        {"hard link: overwrite refused", Layout::HardLinked, {}, 2, EIO, EIO},
        {"hard link: not cut", Layout::HardLinked, Call::Truncate, 1, EIO, EIO},
        {"hard link: overwrite not flushed", Layout::HardLinked, Call::Sync, 2, EIO, EIO},
        {"locked folder: no room", Layout::LockedFolder, Call::Reserve, 1, ENOSPC, ENOSPC},
        {"locked folder: disk full while overwriting", Layout::LockedFolder, {}, 2, 0, 101},
        {"locked folder: overwrite refused", Layout::LockedFolder, {}, 2, ENOSPC, ENOSPC},
        {"refusing folder: disk full while overwriting", Layout::RefusingFolder, {}, 2, 0, 101},
    };
    Project project;
    project.items = {"/w/a.htm", "/w/b.htm"};
    project.message = std::string(1000, 'm'); // half of it is longer than the old project
    for (const Case& c : cases) {
        OldProject old(c.layout, 0644);
        if (old.skip(c.name))
            continue;
        EXPECT_EQ(old.check([&] {
                      test::Mismatches m(c.name);
                      RecordingMessages messages;
                      if (c.call)
                          testing::FailNthCall(*c.call, c.nth, c.error);
                      else
                          testing::FailNthWrite(c.nth, c.error);
                      try {
                          SaveFile(old.path(), project, messages);
                          m.Check(false, "an error");
                      } catch (const IoError& e) {
                          m.Equal(e.code(), c.code, "the error's code");
                      }
                      testing::ClearWriteFault();
                      m.Check(messages.messages.empty(), "no message");
                      m.Equal(ReadFileBytes(old.path()), std::string("the old project"), "the project");
                      m.Equal(statOf(old.path()).st_ino, old.inode, "the project's inode");
                      m.Equal(ListFolder(old.dir.path()), old.names, "its folder");
                      m.Equal(ListFolder(old.temp.path()), std::string(), "the temporary folder");
                      return m.Text();
                  }),
                  "");
    }
}

TEST(SaveFile, WhereARenameWouldChangeTheProjectItIsWrittenInPlace) {
    WriteFaultGuard guard;
    struct Case {
        const char* name;
        Layout layout;
        unsigned mode;
    };
    const std::vector<Case> cases = {
        {"alone: renamed over", Layout::Plain, 0640},
        {"hard-linked: both names stay one file", Layout::HardLinked, 0604},
        {"locked folder, writable project", Layout::LockedFolder, 0600},
        {"folder refuses the new file", Layout::RefusingFolder, 0644},
    };
    Project project;
    project.items = {"/w/a.htm"};
    project.message = "m";
    const std::string expected = kMagic + le32(1) + lenString("/w/a.htm") + lenString("m");
    for (const Case& c : cases) {
        OldProject old(c.layout, c.mode);
        if (old.skip(c.name))
            continue;
        EXPECT_EQ(old.check([&] {
                      test::Mismatches m(c.name);
                      RecordingMessages messages;
                      if (!m.Check(SaveFile(old.path(), project, messages), "saved"))
                          return m.Text();
                      m.Check(messages.messages.empty(), "no message");
                      m.Equal(ReadFileBytes(old.path()), expected, "the project");
                      m.Equal(modeOf(old.path()), c.mode, "the project's bits");
                      m.Equal(statOf(old.path()).st_ino == old.inode, c.layout != Layout::Plain,
                              "written in place");
                      if (c.layout == Layout::HardLinked) {
                          m.Equal(statOf(old.dir.file("twin.mtx")).st_ino, old.inode, "the second name's inode");
                          m.Equal(ReadFileBytes(old.dir.file("twin.mtx")), expected, "the second name");
                      }
                      m.Equal(ListFolder(old.dir.path()), old.names, "its folder");
                      m.Equal(ListFolder(old.temp.path()), std::string(), "the temporary folder");
                      return m.Text();
                  }),
                  "");
    }
}

TEST(SaveFile, OwnerAndGroupAreKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    WriteFileBytes(dir.file("p.mtx"), "old");
    ASSERT_EQ(::chown(dir.file("p.mtx").c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(dir.file("p.mtx").c_str(), 02640), 0);
    Project project;
    project.message = "m";
    RecordingMessages messages;
    ASSERT_TRUE(SaveFile(dir.file("p.mtx"), project, messages));
    const struct stat st = statOf(dir.file("p.mtx"));
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(ReadFileBytes(dir.file("p.mtx")), kMagic + le32(0) + lenString("m"));
}

TEST(SaveFile, CreateFailuresAreShownAndTouchNothing) {
    TempDir dir;
    Project project;
    project.items = {"/w/a.htm"};
    project.message = "m";
    const std::string expected = "Projekt speichern: Konnte die Datei p.mtx nicht erstellen!";
    {
        RecordingMessages messages;
        EXPECT_FALSE(SaveFile(dir.file("missing/p.mtx"), project, messages));
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordingMessages::Message>{
                      {Kind::Error, expected + " (Datei oder Verzeichnis nicht gefunden)", "Fehler"}}));
    }
    {
        ASSERT_EQ(::mkdir(dir.file("p.mtx").c_str(), 0755), 0);
        RecordingMessages messages;
        EXPECT_FALSE(SaveFile(dir.file("p.mtx"), project, messages));
        EXPECT_EQ(messages.errorTexts(), std::vector<std::string>{expected + " (Ist ein Verzeichnis)"});
        ASSERT_EQ(::rmdir(dir.file("p.mtx").c_str()), 0);
    }
    {
        // A locked folder without the project: there is nothing to write in place. Its
        // bits bind root in no way, so as root this save goes as an ordinary user.
        TempDir locked(dir.path());
        WriteFileBytes(locked.file("other.htm"), "page");
        ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(locked.path()));
        ASSERT_EQ(::chmod(locked.path().c_str(), 0555), 0);
        EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                      test::Mismatches m;
                      RecordingMessages messages;
                      m.Check(!SaveFile(locked.file("p.mtx"), project, messages), "refused");
                      m.Equal(messages.errorTexts(), std::vector<std::string>{expected + " (Keine Berechtigung)"},
                              "the errors");
                      m.Equal(ListFolder(locked.path()), std::string("other.htm"), "the folder");
                      return m.Text();
                  }),
                  "");
    }
}

// The project's bits refuse the write, and root they do not bind: as root the save goes
// in a child as an ordinary user, who is given the folder and the project.
TEST(SaveFile, ReadOnlyProjectIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.file("p.mtx");
    WriteFileBytes(path, "old");
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(path));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Project project;
    project.message = "m";
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  test::Mismatches m;
                  RecordingMessages messages;
                  m.Check(!SaveFile(path, project, messages), "refused");
                  m.Equal(messages.errorTexts(),
                          std::vector<std::string>{
                              "Projekt speichern: Konnte die Datei p.mtx nicht erstellen! (Keine Berechtigung)"},
                          "the errors");
                  m.Equal(ReadFileBytes(path), std::string("old"), "the project");
                  m.Equal(ListFolder(dir.path()), std::string("p.mtx"), "the folder");
                  return m.Text();
              }),
              "");
}

TEST(SaveFile, PermissionsOfANewFileFollowTheUmaskAndAnOldFileKeepsItsOwn) {
    TempDir dir;
    Project project;
    project.message = "m";
    RecordingMessages messages;
    {
        UmaskGuard mask(022);
        ASSERT_TRUE(SaveFile(dir.file("a.mtx"), project, messages));
        EXPECT_EQ(modeOf(dir.file("a.mtx")), 0644u);
    }
    {
        UmaskGuard mask(027);
        ASSERT_TRUE(SaveFile(dir.file("b.mtx"), project, messages));
        EXPECT_EQ(modeOf(dir.file("b.mtx")), 0640u);
    }
    {
        UmaskGuard mask(002);
        ASSERT_TRUE(SaveFile(dir.file("g.mtx"), project, messages));
        EXPECT_EQ(modeOf(dir.file("g.mtx")), 0664u);
    }
    WriteFileBytes(dir.file("c.mtx"), "old");
    ASSERT_EQ(::chmod(dir.file("c.mtx").c_str(), 0604), 0);
    ASSERT_TRUE(SaveFile(dir.file("c.mtx"), project, messages));
    EXPECT_EQ(modeOf(dir.file("c.mtx")), 0604u);
    EXPECT_EQ(ReadFileBytes(dir.file("c.mtx")), kMagic + le32(0) + lenString("m"));
}

TEST(SaveFile, ThroughALinkTheLinkStays) {
    TempDir dir, elsewhere;
    WriteFileBytes(elsewhere.file("real.mtx"), "old");
    ASSERT_EQ(::symlink(elsewhere.file("real.mtx").c_str(), dir.file("link.mtx").c_str()), 0);
    Project project;
    project.items = {dir.file("a.htm")};
    project.message = "m";
    RecordingMessages messages;
    ASSERT_TRUE(SaveFile(dir.file("link.mtx"), project, messages));
    char target[4096] = {};
    ASSERT_GT(::readlink(dir.file("link.mtx").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), elsewhere.file("real.mtx"));
    // Bare names belong to the folder the project was saved in, as that is where it is opened.
    EXPECT_EQ(ReadFileBytes(elsewhere.file("real.mtx")), kMagic + le32(1) + lenString("a.htm") + lenString("m"));
    EXPECT_EQ(ListFolder(elsewhere.path()), "real.mtx");
}

enum class Outcome { Read, Refused, CutShort };

struct ReadCase {
    const char* name;
    std::string bytes;
    Outcome outcome;
    std::vector<std::string> items = {};
    std::optional<std::string> message = std::nullopt;
};

// Hand-made files, read from the folder /p/.
std::vector<ReadCase> readCases() {
    const std::string header = kMagic + le32(1) + lenString("a.htm");
    return {
        {"entries and message",
         kMagic + le32(2) + lenString("a.htm") + lenString("/x/b.htm") + lenString("M"),
         Outcome::Read,
         {"/p/a.htm", "/x/b.htm"},
         "M"},
        {"ends after the entries", header, Outcome::Read, {"/p/a.htm"}},
        {"empty list with message", kMagic + le32(0) + lenString("M"), Outcome::Read, {}, "M"},
        {"empty message", header + lenString(""), Outcome::Read, {"/p/a.htm"}, ""},
        {"negative count is an empty list", kMagic + le32(-3) + lenString("M"), Outcome::Read, {}, "M"},
        {"negative count, nothing more", kMagic + le32(-1), Outcome::Read},
        {"empty entry stays empty", kMagic + le32(1) + lenString(""), Outcome::Read, {""}},
        {"relative entry with a folder part belongs to the project's folder",
         kMagic + le32(3) + lenString("sub/a.htm") + lenString("../b.htm") + lenString("./c.htm"),
         Outcome::Read,
         {"/p/sub/a.htm", "/p/../b.htm", "/p/./c.htm"}},
        {"NUL inside an entry", kMagic + le32(1) + lenString(std::string("a.htm\0.x", 9)), Outcome::Refused},
        {"NUL ends an absolute entry", kMagic + le32(1) + lenString(std::string("/etc/x\0", 7)), Outcome::Refused},
        {"NUL entry after good ones",
         kMagic + le32(2) + lenString("a.htm") + lenString(std::string("\0", 1)) + lenString("M"),
         Outcome::Refused},
        {"NUL in the message is text", header + lenString(std::string("M\0M", 3)), Outcome::Read, {"/p/a.htm"},
         std::string("M\0M", 3)},
        {"bytes after the message are ignored", header + lenString("M") + "junk", Outcome::Read, {"/p/a.htm"}, "M"},
        {"empty file", "", Outcome::Refused},
        {"shorter than the magic", "MantelixWri", Outcome::Refused},
        {"other magic", "MantelixWriter 1.1" + le32(0), Outcome::Refused},
        {"magic in lower case", "mantelixwriter 1.0" + le32(0), Outcome::Refused},
        {"magic only", kMagic, Outcome::Refused},
        {"count cut short", kMagic + "\x01\x00", Outcome::Refused},
        {"count past the end", kMagic + le32(2) + lenString("a.htm"), Outcome::Refused},
        {"two billion entries in 30 bytes", kMagic + le32(2000000000) + le32(0) + le32(0), Outcome::Refused},
        {"negative entry length", kMagic + le32(1) + le32(-5) + "abcde", Outcome::Refused},
        {"entry length past the end", kMagic + le32(1) + le32(50) + "abc", Outcome::Refused},
        {"entry length cut short", kMagic + le32(1) + "\x05", Outcome::Refused},
        {"negative message length", header + le32(-1), Outcome::Refused},
        {"message cut short", header + le32(10) + "abc", Outcome::CutShort},
        {"message length cut short", header + "\x03\x00", Outcome::CutShort},
        {"message length far past the end", header + le32(0x7FFFFFFF), Outcome::CutShort},
    };
}

TEST(ParseProject, HandMadeFiles) {
    for (const ReadCase& c : readCases()) {
        try {
            std::optional<Project> p = ParseProject(c.bytes, "/p/");
            ASSERT_NE(c.outcome, Outcome::CutShort) << c.name << ": no error";
            ASSERT_EQ(p.has_value(), c.outcome == Outcome::Read) << c.name;
            if (p) {
                EXPECT_EQ(p->items, c.items) << c.name;
                EXPECT_EQ(p->message, c.message) << c.name;
            }
        } catch (const IoError& e) {
            EXPECT_EQ(c.outcome, Outcome::CutShort) << c.name;
            EXPECT_EQ(e.code(), 100) << c.name;
        }
    }
}

TEST(OpenFile, HandMadeFilesFromDisk) {
    TempDir dir;
    const std::string path = dir.file("p.mtx");
    for (const ReadCase& c : readCases()) {
        WriteFileBytes(path, c.bytes);
        RecordingMessages messages;
        try {
            std::optional<Project> p = OpenFile(path, messages);
            ASSERT_NE(c.outcome, Outcome::CutShort) << c.name << ": no error";
            if (c.outcome == Outcome::Read) {
                ASSERT_TRUE(p) << c.name;
                EXPECT_TRUE(messages.messages.empty()) << c.name;
                std::vector<std::string> items;
                for (const std::string& item : c.items)
                    items.push_back(item.starts_with("/p/") ? dir.file(item.substr(3)) : item);
                EXPECT_EQ(p->items, items) << c.name;
                EXPECT_EQ(p->message, c.message) << c.name;
            } else {
                // Another kind of file keeps the old text with the name behind it; a
                // project damaged inside says so.
                const std::string text = c.bytes.starts_with(kMagic)
                                             ? "Projekt \303\266ffnen: Die Datei p.mtx ist besch\303\244digt!"
                                             : kWrongMagic + " (p.mtx)";
                EXPECT_FALSE(p) << c.name;
                EXPECT_EQ(messages.messages, (std::vector<RecordingMessages::Message>{{Kind::Error, text, "Fehler"}}))
                    << c.name;
            }
        } catch (const IoError& e) {
            EXPECT_EQ(c.outcome, Outcome::CutShort) << c.name;
            EXPECT_EQ(e.code(), 100) << c.name;
            EXPECT_STREQ(e.what(), "Projekt \303\266ffnen: Konnte die Datei p.mtx nicht lesen! (Die Datei endet "
                                   "fr\303\274her als erwartet)");
            EXPECT_TRUE(messages.messages.empty()) << c.name;
        }
    }
}

TEST(OpenFile, FilesThatCannotBeOpened) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder.mtx").c_str(), 0755), 0);
    for (const auto& [name, reason] : {std::pair{"missing.mtx", "Datei oder Verzeichnis nicht gefunden"},
                                       std::pair{"folder.mtx", "Ist ein Verzeichnis"}}) {
        RecordingMessages messages;
        EXPECT_FALSE(OpenFile(dir.file(name), messages));
        EXPECT_EQ(messages.errorTexts(),
                  std::vector<std::string>{"Projekt \303\266ffnen: Konnte die Datei " + std::string(name) +
                                           " nicht \303\266ffnen! (" + reason + ")"});
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].caption, "Fehler");
    }
}

TEST(OpenFile, LargeProjectRoundTrip) {
    TempDir dir;
    Project project;
    for (int i = 0; i < 5000; ++i)
        project.items.push_back((i % 2 ? dir.path() : std::string("/srv/www/")) + "page" + std::to_string(i) + ".htm");
    project.message = std::string(200000, 'x');
    RecordingMessages messages;
    ASSERT_TRUE(SaveFile(dir.file("big.mtx"), project, messages));
    std::optional<Project> back = OpenFile(dir.file("big.mtx"), messages);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->items, project.items);
    EXPECT_EQ(back->message, project.message);
}

} // namespace
} // namespace mantelix
