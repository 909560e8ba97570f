#include "folders/Favourites.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace mantelix {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::Unwritable;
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

TEST(Favourites, UnwritableFileIsSilentAndTheListStillChanges) {
    TempDir dir;
    WriteFileBytes(dir.file("folders.dat"), "/a/\r\n");
    Favourites favourites(dir.path());
    favourites.LoadFavourites();
    {
        Unwritable unwritable(dir.file("folders.dat"));
        if (!unwritable.ok())
            GTEST_SKIP() << "cannot make a file unwritable here";
        favourites.AddToPrefFolders("/b/");
    }
    EXPECT_EQ(favourites.Lines(), (Lines{"/b/", "/a/"}));
    EXPECT_EQ(ReadFileBytes(dir.file("folders.dat")), "/a/\r\n");

    Favourites nowhere(dir.file("missing/"));
    nowhere.AddToPrefFolders("/c/");
    EXPECT_EQ(nowhere.Lines(), Lines{"/c/"});
}

} // namespace
} // namespace mantelix
