// SPDX-License-Identifier: MIT
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace mantelix {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(File, OpenResultsAreTheSystemsCodes) {
    TempDir dir;
    File f;
    EXPECT_EQ(f.open(dir.file("missing"), File::Mode::Read).code, ENOENT);
    EXPECT_EQ(f.open(dir.path(), File::Mode::Read).code, EISDIR);
    WriteFileBytes(dir.file("x"), "abc");
    EXPECT_EQ(f.open(dir.file("x"), File::Mode::CreateNew).code, EEXIST);
    EXPECT_TRUE(f.open(dir.file("x"), File::Mode::ReadWrite).ok());
}

TEST(File, ReadsAndWritesWholeBuffers) {
    TempDir dir;
    File f;
    ASSERT_TRUE(f.open(dir.file("x"), File::Mode::Create));
    ASSERT_TRUE(f.write("hello", 5));
    ASSERT_TRUE(f.seek(0));
    char buffer[8];
    std::size_t got = 0;
    ASSERT_TRUE(f.read(buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), "hello");
    ASSERT_TRUE(f.seek(1));
    EXPECT_EQ(f.readExact(buffer, 5).code, kIoReadBeyondEnd);
    ASSERT_TRUE(f.reserve(100));
    std::uint64_t size = 0;
    ASSERT_TRUE(f.size(size));
    EXPECT_EQ(size, 100u);
    ASSERT_TRUE(f.truncate(2));
    f.close();
    EXPECT_EQ(ReadFileBytes(dir.file("x")), "he");
}

TEST(File, InjectedWriteFaults) {
    TempDir dir;
    File f;
    ASSERT_TRUE(f.open(dir.file("x"), File::Mode::Create));
    testing::FailNthWrite(2, 0);
    EXPECT_TRUE(f.write("1234", 4));
    EXPECT_EQ(f.write("abcd", 4).code, kIoDiskFull); // half stored, then the disk is full
    EXPECT_TRUE(f.write("!", 1));
    testing::FailNthWrite(1, EIO);
    EXPECT_EQ(f.write("zz", 2).code, EIO);
    testing::ClearWriteFault();
    f.close();
    EXPECT_EQ(ReadFileBytes(dir.file("x")), "1234ab!");
}

TEST(FileSystem, PathParts) {
    EXPECT_EQ(DirectoryPart("/web/site/index.html"), "/web/site/");
    EXPECT_EQ(DirectoryPart("index.html"), "");
    EXPECT_EQ(FileNamePart("/web/site/index.html"), "index.html");
    EXPECT_EQ(FileNamePart("/web/site/"), "");
    EXPECT_EQ(WithTrailingSeparator("/web"), "/web/");
    EXPECT_EQ(WithTrailingSeparator("/web/"), "/web/");
    EXPECT_EQ(WithTrailingSeparator(""), "");
    EXPECT_EQ(MakeAbsolute("/abs/x"), "/abs/x");
    EXPECT_EQ(MakeAbsolute("rel/x"), CurrentDirectory() + "rel/x");
    EXPECT_EQ(ExecutableDir().back(), '/');
}

TEST(FileSystem, UniqueFilesAreNewPrivateAndDistinct) {
    TempDir dir;
    File a, b;
    std::string nameA, nameB;
    ASSERT_TRUE(CreateUniqueFile(dir.path(), "htm", a, nameA));
    ASSERT_TRUE(CreateUniqueFile(dir.path(), "htm", b, nameB));
    EXPECT_NE(nameA, nameB);
    EXPECT_EQ(FileNamePart(nameA).substr(0, 3), "htm");
    EXPECT_TRUE(FileExists(nameA));
    EXPECT_TRUE(a.write("x", 1));
}

// A group that shares its files (umask 002) gets new files it can write; the unique
// files a run keeps its work in stay the owner's alone whatever the umask.
TEST(FileSystem, NewFilesFollowTheUmaskAndUniqueFilesStayPrivate) {
    TempDir dir;
    File plain, unique;
    std::string uniqueName;
    const mode_t old = ::umask(002);
    const IoResult created = plain.open(dir.file("x"), File::Mode::Create);
    const IoResult made = CreateUniqueFile(dir.path(), "htm", unique, uniqueName);
    ::umask(old);
    ASSERT_TRUE(created);
    ASSERT_TRUE(made);
    unsigned permissions = 0;
    ASSERT_TRUE(FilePermissions(dir.file("x"), permissions));
    EXPECT_EQ(permissions, 0664u);
    ASSERT_TRUE(FilePermissions(uniqueName, permissions));
    EXPECT_EQ(permissions, 0600u);
}

} // namespace
} // namespace mantelix
