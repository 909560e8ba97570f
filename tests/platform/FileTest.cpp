// SPDX-License-Identifier: MIT
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

namespace mantelix {
namespace {

struct SwapRow {
    const char* name;
    bool link; // a link to a file elsewhere, or another file under the name
    int code;
};

const SwapRow kSwapRows[] = {{"ForALinkToAFileElsewhere", true, ELOOP}, {"ForAnotherFile", false, EAGAIN}};

class SwappedAfterTheLook : public ::testing::TestWithParam<SwapRow> {
protected:
    void TearDown() override { testing::ClearWriteFault(); }
};

// A name swapped between the look and the open gives nothing: not the file it leads
// to now, nor one a link leads to, which is not even opened.
TEST_P(SwappedAfterTheLook, OpensNothing) {
    const SwapRow& row = GetParam();
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    WriteFileBytes(dir.file("site/p.html"), "page");
    WriteFileBytes(dir.file("secret"), "secret");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.file("secret").c_str(), IN_OPEN), 0);
    Folder site;
    ASSERT_TRUE(site.open(dir.file("site")));
    testing::OnNthCall(testing::Call::OpenIn, 1, [&] {
        ASSERT_EQ(::rename(dir.file("site/p.html").c_str(), dir.file("site/moved").c_str()), 0);
        if (row.link) {
            ASSERT_EQ(::symlink(dir.file("secret").c_str(), dir.file("site/p.html").c_str()), 0);
        } else {
            WriteFileBytes(dir.file("site/p.html"), "another");
        }
    });
    File f;
    EXPECT_EQ(f.openIn(site, "p.html", File::Mode::ReadWrite).code, row.code);
    EXPECT_FALSE(f.isOpen());
    inotify_event events[4];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the file elsewhere was opened";
    ::close(watch);
    EXPECT_EQ(ReadFileBytes(dir.file("secret")), "secret");
}

INSTANTIATE_TEST_SUITE_P(File, SwappedAfterTheLook, ::testing::ValuesIn(kSwapRows),
                         [](const auto& info) { return std::string(info.param.name); });

// What the system refuses is passed on, not taken as done: a file opened for reading
// cannot be cut or grown, and a descriptor that only names a file takes no attributes.
TEST(File, TheSystemsRefusalsArePassedOn) {
    TempDir dir;
    WriteFileBytes(dir.file("x"), "abc");
    File f;
    ASSERT_TRUE(f.open(dir.file("x"), File::Mode::Read));
    EXPECT_EQ(f.truncate(1).code, EINVAL);
    EXPECT_EQ(f.reserve(100).code, EBADF);
    f.close();
    EXPECT_EQ(ReadFileBytes(dir.file("x")), "abc");

    WriteFileBytes(dir.file("acl"), "page");
    if (::setxattr(dir.file("acl").c_str(), "user.mantelix", "1", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    File from, to;
    ASSERT_TRUE(from.open(dir.file("acl"), File::Mode::Read));
    const int named = ::open(dir.file("x").c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(named, 0);
    to.adopt(named);
    EXPECT_EQ(CopyExtendedAttributes(from, to).code, EBADF);
}

// A name that is taken stays as it is, whatever stands there.
TEST(FileSystem, RenameNoReplaceNeverTakesATakenName) {
    TempDir dir;
    WriteFileBytes(dir.file("secret"), "secret");
    for (const std::string_view standing : {"file", "link", "dangling"}) {
        SCOPED_TRACE(std::string(standing));
        WriteFileBytes(dir.file("from"), "new");
        const std::string to = dir.file("to");
        if (standing == "file")
            WriteFileBytes(to, "old");
        else
            ASSERT_EQ(::symlink(standing == "link" ? "secret" : "missing", to.c_str()), 0);
        EXPECT_EQ(RenameNoReplace(dir.file("from"), to).code, EEXIST);
        EXPECT_EQ(ReadFileBytes(dir.file("from")), "new");
        if (standing == "file") {
            EXPECT_EQ(ReadFileBytes(to), "old");
        }
        struct stat st {};
        ASSERT_EQ(::lstat(to.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), standing != "file");
        EXPECT_EQ(ReadFileBytes(dir.file("secret")), "secret");
        ASSERT_EQ(::unlink(to.c_str()), 0);
    }
    EXPECT_TRUE(RenameNoReplace(dir.file("from"), dir.file("to")));
    EXPECT_EQ(ReadFileBytes(dir.file("to")), "new");
    EXPECT_FALSE(FileExists(dir.file("from")));
}

} // namespace
} // namespace mantelix
