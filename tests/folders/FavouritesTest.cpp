// SPDX-License-Identifier: MIT
#include "folders/Favourites.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/Mismatches.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::TempFolderGuard;
using test::WriteFileBytes;

using Lines = std::vector<std::string>;

std::string crlfFile(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

TEST(Favourites, FilePathIsInTheProgramFolder) {
    EXPECT_EQ(Favourites("/opt/mantelix/").FilePath(), "/opt/mantelix/folders.dat");
}

TEST(Favourites, LoadReadsTextLines) {
    struct Case {
        const char* name;
        std::string content;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"empty file", "", {}},
        {"CR LF lines", "/a/\r\n/b/\r\n", {"/a/", "/b/"}},
        {"empty line is an entry", "/a/\r\n\r\n/b/\r\n", {"/a/", "", "/b/"}},
        {"only an empty line", "\r\n", {""}},
        {"CR alone ends a line", "/a/\r/b/\r", {"/a/", "/b/"}},
        {"two CRs, two lines", "/a/\r\r", {"/a/", ""}},
        {"lone LF stays inside the line", "/a/\n/b/\r\n", {"/a/\n/b/"}},
        {"LF after CR LF starts the next line", "/a/\r\n\n/b/\r\n", {"/a/", "\n/b/"}},
        {"last line without an end", "/a/\r\n/b/", {"/a/", "/b/"}},
        {"0x1A ends the file", "/a/\r\n\x1A/b/\r\n", {"/a/"}},
        {"0x1A inside a line", "/a/\x1A/b/\r\n", {"/a/"}},
        {"0x1A first", "\x1A/a/\r\n", {}},
        {"lines unchanged",
         " /mit Leerzeichen/ \r\n/\303\274ber/\r\nC:\\Web\\\r\n",
         {" /mit Leerzeichen/ ", "/\303\274ber/", "C:\\Web\\"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir.file("folders.dat"), c.content);
        Favourites favourites(dir.path());
        favourites.LoadFavourites();
        EXPECT_EQ(favourites.Lines(), c.lines) << c.name;
    }
}

TEST(Favourites, MissingOrUnreadableFileGivesAnEmptyList) {
    TempDir dir;
    Favourites missing(dir.path());
    missing.LoadFavourites();
    EXPECT_TRUE(missing.Lines().empty());

    ASSERT_EQ(::mkdir(dir.file("folders.dat").c_str(), 0755), 0);
    Favourites folder(dir.path());
    folder.LoadFavourites();
    EXPECT_TRUE(folder.Lines().empty());
}

TEST(Favourites, AddMovesToTheTopAndRewritesTheFile) {
    struct Case {
        const char* name;
        Lines before;
        std::string folder;
        Lines after;
    };
    const std::vector<Case> cases = {
        {"into an empty list", {}, "/a/", {"/a/"}},
        {"new folder on top", {"/a/", "/b/"}, "/c/", {"/c/", "/a/", "/b/"}},
        {"third line moves up, others keep order", {"/a/", "/b/", "/c/", "/d/"}, "/c/", {"/c/", "/a/", "/b/", "/d/"}},
        {"already on top", {"/a/", "/b/"}, "/a/", {"/a/", "/b/"}},
        {"case makes another entry", {"/Web/"}, "/web/", {"/web/", "/Web/"}},
        {"only the last equal line goes", {"/a/", "/b/", "/a/"}, "/a/", {"/a/", "/a/", "/b/"}},
        {"empty folder", {"/a/"}, "", {"", "/a/"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir.file("folders.dat"), crlfFile(c.before));
        Favourites favourites(dir.path());
        favourites.LoadFavourites();
        favourites.AddToPrefFolders(c.folder);
        EXPECT_EQ(favourites.Lines(), c.after) << c.name;
        EXPECT_EQ(ReadFileBytes(dir.file("folders.dat")), crlfFile(c.after)) << c.name;
    }
}

TEST(Favourites, OddLinesAndLongListsSurviveTheRoundTrip) {
    TempDir dir;
    Favourites favourites(dir.path());
    WriteFileBytes(dir.file("folders.dat"), "/mit\nLF/\r/nur CR/\r\r\n");
    favourites.LoadFavourites();
    for (int i = 0; i < 300; ++i)
        favourites.AddToPrefFolders("/site/" + std::to_string(i) + "/");
    EXPECT_EQ(favourites.Lines().size(), 303u);
    EXPECT_EQ(favourites.Lines().front(), "/site/299/");
    EXPECT_EQ(favourites.Lines().back(), "");

    Favourites again(dir.path());
    again.LoadFavourites();
    EXPECT_EQ(again.Lines(), favourites.Lines());
}

// The file's and the folder's permission bits refuse the writes here, and they bind root
// in no way: as root the saves go in a child as an ordinary user, who is given the files.
TEST(Favourites, UnwritableFileIsSilentAndTheListStillChanges) {
    TempDir dir;
    const std::string file = dir.file("folders.dat");
    WriteFileBytes(file, "/a/\r\n");
    ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(file));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  test::Mismatches m;
                  Favourites favourites(dir.path());
                  favourites.LoadFavourites();
                  favourites.AddToPrefFolders("/b/");
                  m.Equal(favourites.Lines(), Lines{"/b/", "/a/"}, "the list");
                  m.Equal(ReadFileBytes(file), std::string("/a/\r\n"), "folders.dat");
                  m.Equal(ListFolder(dir.path()), std::string("folders.dat"), "the folder");
                  return m.Text();
              }),
              "");

    Favourites nowhere(dir.file("missing/"));
    nowhere.AddToPrefFolders("/c/");
    EXPECT_EQ(nowhere.Lines(), Lines{"/c/"});
}

// A write, flush or rename that fails and a folder that takes no new file: folders.dat
// holds its old list or the new one, whole, and nothing else is left.
TEST(Favourites, FailedSavesKeepTheOldListWhole) {
    using Call = testing::Call;
    struct Case {
        const char* name;
        bool lockedFolder;
        std::optional<Call> call; // nothing: a write
        int nth;                  // 0: nothing fails
        int error;                // 0 for a write: half of it stored, then a full disk
        bool saved;
    };
    const std::vector<Case> cases = {
        {"disk full half way", false, {}, 1, 0, false},
        {"refused write", false, {}, 1, ENOSPC, false},
        {"failed flush", false, Call::Sync, 1, EIO, false},
        {"failed rename", false, Call::Rename, 1, EIO, false},
        {"locked folder: written in place", true, {}, 0, 0, true},
        {"locked folder: no room", true, Call::Reserve, 1, ENOSPC, false},
        {"locked folder: disk full while overwriting", true, {}, 2, 0, false},
        {"locked folder: refused overwrite", true, {}, 2, EIO, false},
    };
    const std::string old = crlfFile({"/a/", "/b/", "/c/"});
    const Lines after = {"/new/", "/a/", "/b/", "/c/"};
    for (const Case& c : cases) {
        TempDir dir, temp;
        TempFolderGuard tempFolder(temp.path());
        const std::string file = dir.file("folders.dat");
        WriteFileBytes(file, old);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto save = [&] {
            test::Mismatches m(c.name);
            Favourites favourites(dir.path());
            favourites.LoadFavourites();
            if (c.call)
                testing::FailNthCall(*c.call, c.nth, c.error);
            else if (c.nth > 0)
                testing::FailNthWrite(c.nth, c.error);
            favourites.AddToPrefFolders("/new/");
            testing::ClearWriteFault();
            m.Equal(favourites.Lines(), after, "the list");
            m.Equal(ReadFileBytes(file), c.saved ? crlfFile(after) : old, "folders.dat");
            // Not one of these replaced the file: the folder took none, or the save failed.
            struct stat now {};
            m.Check(::stat(file.c_str(), &now) == 0 && now.st_ino == before.st_ino, "folders.dat is the same file");
            m.Equal(ListFolder(dir.path()), std::string("folders.dat"), "the folder");
            m.Equal(ListFolder(temp.path()), std::string(), "the temporary folder");
            return m.Text();
        };
        if (!c.lockedFolder) {
            EXPECT_EQ(save(), "");
            continue;
        }
        ASSERT_TRUE(test::GiveToOrdinaryUser(dir.path()) && test::GiveToOrdinaryUser(temp.path()) &&
                    test::GiveToOrdinaryUser(file));
        ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
        EXPECT_EQ(test::FailureAsOrdinaryUser(save), "");
    }
}

TEST(Favourites, RewriteReplacesTheFileAndKeepsItsRights) {
    TempDir dir;
    WriteFileBytes(dir.file("folders.dat"), "/a/\r\n");
    ASSERT_EQ(::chmod(dir.file("folders.dat").c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("folders.dat").c_str(), &before), 0);
    Favourites favourites(dir.path());
    favourites.LoadFavourites();
    favourites.AddToPrefFolders("/b/");
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("folders.dat").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took the name: never half rewritten
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFileBytes(dir.file("folders.dat")), "/b/\r\n/a/\r\n");
    EXPECT_EQ(ListFolder(dir.path()), "folders.dat");
}

} // namespace
} // namespace mantelix
