// SPDX-License-Identifier: MIT
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace mantelix {
namespace {

// What is not a regular file is refused before it is opened: not even a FIFO's
// other end or a device driver sees an open.
TEST(File, SpecialFilesAreRefusedWithoutBeingOpened) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.file("fifo").c_str(), IN_OPEN), 0);
    Folder folder;
    ASSERT_TRUE(folder.open(dir.path()));
    File f;
    for (File::Mode mode : {File::Mode::Read, File::Mode::ReadWrite}) {
        EXPECT_EQ(f.open(dir.file("fifo"), mode).code, kIoNotRegularFile);
        EXPECT_EQ(f.openIn(folder, "fifo", mode).code, kIoNotRegularFile);
    }
    inotify_event events[4];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    ::close(watch);
}

TEST(Folder, NothingBelowIsReachedThroughALink) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("site/sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("outside").c_str(), 0755), 0);
    WriteFileBytes(dir.file("outside/p.html"), "secret");
    ASSERT_EQ(::symlink("../outside", dir.file("site/out").c_str()), 0);
    ASSERT_EQ(::symlink("../outside/p.html", dir.file("site/sub/p.html").c_str()), 0);
    Folder root, below;
    ASSERT_TRUE(root.open(dir.file("site")));
    EXPECT_EQ(root.path(), dir.file("site/"));
    EXPECT_FALSE(below.openBeneath(root, "out/"));
    EXPECT_FALSE(below.makeBeneath(root, "out/new/"));
    EXPECT_EQ(below.openBeneath(root, "../outside").code, EXDEV);
    ASSERT_TRUE(below.openBeneath(root, "sub"));
    EXPECT_EQ(below.path(), dir.file("site/sub/"));
    File f;
    EXPECT_EQ(f.openIn(below, "p.html", File::Mode::Read).code, ELOOP);
    ASSERT_TRUE(below.makeBeneath(root, "a/b/"));
    EXPECT_EQ(below.path(), dir.file("site/a/b/"));
    EXPECT_EQ(test::ListFolder(dir.file("outside")), "p.html");
}

} // namespace
} // namespace mantelix
