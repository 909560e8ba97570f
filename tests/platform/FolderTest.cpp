// SPDX-License-Identifier: MIT
#include "platform/Folder.h"

#include "platform/File.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace mantelix {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// What stands at `path` itself: "none", "folder", "file:" and its bytes, or "link:" and
// its target.
std::string Describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "none";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return "link:" + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return "file:" + ReadFileBytes(path);
}

// Every entry in `dir`'s tree, links not followed, each as its name and what Describe
// says in brackets, sorted.
std::vector<std::string> TreeOf(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        entries.push_back(e.path().lexically_relative(dir).string() + " (" + Describe(e.path().string()) + ")");
    std::sort(entries.begin(), entries.end());
    return entries;
}

// What came into the tree ("+entry") and what left it ("-entry") between two looks.
std::string Changes(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> added, gone;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::string changes;
    for (const auto& e : added)
        changes += (changes.empty() ? "+" : " +") + e;
    for (const auto& e : gone)
        changes += (changes.empty() ? "-" : " -") + e;
    return changes;
}

// Whether `folder` holds the folder at `path`, by what the two are, not by their names.
bool IsFolderAt(const Folder& folder, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return folder.isOpen() && ::fstat(folder.descriptor(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           S_ISDIR(named.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A row shows as its name where a case fails.
template <class Row>
concept NamedRow = requires(const Row& row) {
    row.name;
};

template <NamedRow Row> void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::string Reason(IoResult r) {
    return std::to_string(r.code) + " (" + std::strerror(r.code) + ")";
}

// A case that sets a seam leaves none behind for the next.
class SeamTest : public ::testing::Test {
protected:
    void TearDown() override { testing::ClearWriteFault(); }
};

template <class Row> class SeamTableTest : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override { testing::ClearWriteFault(); }
};

// --- Below a root --------------------------------------------------------------------------------

// root/ holds a/b/c and a file, and at every depth a link to a folder inside the root
// ("in") and one to outside it ("out"); outside/ has the same folders, so a link that
// was followed would lead somewhere real.
struct Layout {
    Layout() {
        for (const char* d :
             {"root", "root/a", "root/a/b", "root/a/b/c", "outside", "outside/a", "outside/a/b", "outside/a/b/c"})
            EXPECT_EQ(::mkdir(dir.file(d).c_str(), 0755), 0) << d;
        WriteFileBytes(dir.file("root/f"), "file");
        link("a", "root/in");
        link("../outside", "root/out");
        link("b", "root/a/in");
        link("../../outside/a", "root/a/out");
        link("c", "root/a/b/in");
        link(dir.file("outside/a/b"), "root/a/b/out");
        link("../f", "root/a/lf");
        link("../outside/missing", "root/dangling");
        EXPECT_TRUE(root.open(dir.file("root")));
    }
    void link(const std::string& target, const char* name) const {
        EXPECT_EQ(::symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
    }

    TempDir dir;
    Folder root;
};

// The three walks below a root: the kernel's, the one a step at a time that kernels
// without it get, and the one that makes what is missing.
enum class Way { Kernel, StepByStep, Make };

std::string WayName(Way way) {
    switch (way) {
    case Way::Kernel:
        return "Kernel";
    case Way::StepByStep:
        return "StepByStep";
    case Way::Make:
        return "Make";
    }
    return "";
}

bool KernelWalksBeneath() {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd >= 0)
        ::close(static_cast<int>(fd));
    return fd >= 0;
}

IoResult Reach(Way way, Folder& folder, const Folder& root, std::string_view relative) {
    switch (way) {
    case Way::Kernel:
        return folder.openBeneath(root, relative);
    case Way::StepByStep: {
        testing::FailNthCall(testing::Call::OpenBeneath, 1, ENOSYS);
        const IoResult r = folder.openBeneath(root, relative);
        testing::ClearWriteFault();
        return r;
    }
    case Way::Make:
        return folder.makeBeneath(root, relative);
    }
    return {EINVAL};
}

// Refused as a link: ELOOP, or ENOTDIR where the walk opens folders only (the system
// checks for a folder before it checks for a link).
constexpr int kLink = -1;

struct BeneathRow {
    const char* name;
    const char* relative;
    int refused;         // 0, an errno, or kLink
    const char* reached; // below root/, where not refused
};

void ExpectOutcome(IoResult r, int refused, const Folder& folder, const std::string& reached) {
    if (refused == 0) {
        ASSERT_TRUE(r) << Reason(r);
        EXPECT_TRUE(IsFolderAt(folder, reached)) << "not the folder " << reached;
    } else if (refused == kLink) {
        EXPECT_TRUE(r.code == ELOOP || r.code == ENOTDIR) << Reason(r);
    } else {
        EXPECT_EQ(r.code, refused) << Reason(r);
    }
    if (refused != 0) {
        EXPECT_FALSE(folder.isOpen());
    }
}

// On the tree as it stands: the three walks agree, and none of them changes anything.
const BeneathRow kBeneathRows[] = {
    {"Root", "", 0, ""},
    {"OneFolder", "a/", 0, "a"},
    {"TwoFolders", "a/b", 0, "a/b"},
    {"DotFirst", "./a", 0, "a"},
    {"DoubledSeparator", "a//b", 0, "a/b"},
    {"DotBetween", "a/./b/", 0, "a/b"},
    {"UpAlone", "..", EXDEV, ""},
    {"UpFirst", "../outside", EXDEV, ""},
    {"UpLast", "a/..", EXDEV, ""},
    {"UpAndBackIn", "a/../a", EXDEV, ""},
    {"UpPastTheRoot", "a/b/../../../outside", EXDEV, ""},
    {"LinkFirstInside", "in/b", kLink, ""},
    {"LinkFirstOutside", "out/a", kLink, ""},
    {"LinkMiddleInside", "a/in/c", kLink, ""},
    {"LinkMiddleOutside", "a/out/b", kLink, ""},
    {"LinkLastInside", "a/b/in", kLink, ""},
    {"LinkLastOutsideAbsolute", "a/b/out", kLink, ""},
    {"LinkToAFile", "a/lf", kLink, ""},
    {"DanglingLink", "dangling", kLink, ""},
    {"FileOnTheWay", "f/x", ENOTDIR, ""},
    {"FileLast", "f", ENOTDIR, ""},
};

class BeneathTest : public SeamTableTest<std::tuple<Way, BeneathRow>> {};

TEST_P(BeneathTest, ReachesOnlyWhatIsBelowWithoutLinks) {
    const auto& [way, row] = GetParam();
    if (way == Way::Kernel && !KernelWalksBeneath())
        GTEST_SKIP() << "this kernel has no openat2";
    Layout l;
    const auto before = TreeOf(l.dir.path());
    Folder folder;
    const IoResult r = Reach(way, folder, l.root, row.relative);
    ExpectOutcome(r, row.refused, folder, l.dir.file("root/") + row.reached);
    if (r) {
        EXPECT_EQ(folder.path().rfind(l.root.path(), 0), 0u) << folder.path();
        EXPECT_EQ(folder.path().back(), '/');
        // Messages name it with one separator between its parts, however it was written.
        EXPECT_EQ(folder.path().find("//"), std::string::npos) << folder.path();
    }
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Folder, BeneathTest,
                         ::testing::Combine(::testing::Values(Way::Kernel, Way::StepByStep, Way::Make),
                                            ::testing::ValuesIn(kBeneathRows)),
                         [](const auto& info) {
                             return WayName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

struct MakeRow {
    const char* name;
    const char* relative;
    int refused;
    const char* reached;
    const char* changes; // what Changes says of the whole tree afterwards
};

const MakeRow kMakeRows[] = {
    {"NewFolder", "new", 0, "new", "+root/new (folder)"},
    {"TwoNew", "new/deeper/", 0, "new/deeper", "+root/new (folder) +root/new/deeper (folder)"},
    {"NewBelowExisting", "a/b/new", 0, "a/b/new", "+root/a/b/new (folder)"},
    {"NewWithDotAndDoubledSeparator", "./n1//n2", 0, "n1/n2", "+root/n1 (folder) +root/n1/n2 (folder)"},
    {"UpAfterNew", "new/../x", EXDEV, "", ""},
    {"UpFirst", "../made", EXDEV, "", ""},
    {"UpPastTheRoot", "a/../../made", EXDEV, "", ""},
    {"BehindLinkInside", "in/new", kLink, "", ""},
    {"BehindLinkOutside", "out/new", kLink, "", ""},
    {"BehindLinkMiddle", "a/out/new", kLink, "", ""},
    {"BehindLinkLast", "a/b/out/new", kLink, "", ""},
    {"BehindDanglingLink", "dangling/new", kLink, "", ""},
    {"BehindFile", "f/new", ENOTDIR, "", ""},
};

class MakeBeneathTest : public ::testing::TestWithParam<MakeRow> {};

// Made only below the root: nothing above it, nothing through a link.
TEST_P(MakeBeneathTest, MakesOnlyBelowTheRoot) {
    const MakeRow& row = GetParam();
    Layout l;
    const auto before = TreeOf(l.dir.path());
    Folder folder;
    ExpectOutcome(folder.makeBeneath(l.root, row.relative), row.refused, folder, l.dir.file("root/") + row.reached);
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), row.changes);
}

INSTANTIATE_TEST_SUITE_P(Folder, MakeBeneathTest, ::testing::ValuesIn(kMakeRows),
                         [](const auto& info) { return std::string(info.param.name); });

class SwappedTest : public SeamTableTest<Way> {
protected:
    // Where the walk goes in the swapped tree: a folder that stands in both trees, or,
    // made, a new one below it.
    std::string relative() const { return GetParam() == Way::Make ? "a/b/c/new" : "a/b/c"; }
};

// The root is held open; a folder below it swapped for a link afterwards is not
// followed, though the same name led to a folder when the root was opened.
TEST_P(SwappedTest, AFolderBelowTheRootSwappedForALink) {
    if (GetParam() == Way::Kernel && !KernelWalksBeneath())
        GTEST_SKIP() << "this kernel has no openat2";
    Layout l;
    ASSERT_EQ(::rename(l.dir.file("root/a").c_str(), l.dir.file("root/moved").c_str()), 0);
    l.link("../outside/a", "root/a");
    const auto before = TreeOf(l.dir.path());
    Folder folder;
    ExpectOutcome(Reach(GetParam(), folder, l.root, relative()), kLink, folder, "");
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
}

// The root itself swapped for a link to outside: the walk stays in the folder that was
// opened, now under another name.
TEST_P(SwappedTest, TheRootSwappedForALink) {
    if (GetParam() == Way::Kernel && !KernelWalksBeneath())
        GTEST_SKIP() << "this kernel has no openat2";
    Layout l;
    ASSERT_EQ(::rename(l.dir.file("root").c_str(), l.dir.file("moved").c_str()), 0);
    l.link("outside", "root");
    const auto before = TreeOf(l.dir.file("outside"));
    Folder folder;
    ExpectOutcome(Reach(GetParam(), folder, l.root, relative()), 0, folder, l.dir.file("moved/") + relative());
    EXPECT_EQ(Changes(before, TreeOf(l.dir.file("outside"))), "");
}

INSTANTIATE_TEST_SUITE_P(Folder, SwappedTest, ::testing::Values(Way::Kernel, Way::StepByStep, Way::Make),
                         [](const auto& info) { return WayName(info.param); });

struct KernelRefusalRow {
    const char* name;
    int error; // what the kernel's walk gives
    int code;  // what openBeneath reports: 0 where it walks step by step instead
};

// Only a kernel (or a filter) without the call is walked around; any other failure
// is the answer.
const KernelRefusalRow kKernelRefusalRows[] = {
    {"NoSuchCall", ENOSYS, 0},      {"CallFiltered", EPERM, 0},   {"TryAgain", EAGAIN, 0},
    {"InputOutputError", EIO, EIO}, {"NoMemory", ENOMEM, ENOMEM},
};

class KernelRefusalTest : public SeamTableTest<KernelRefusalRow> {};

TEST_P(KernelRefusalTest, WalksStepByStepOnlyWithoutTheCall) {
    const KernelRefusalRow& row = GetParam();
    Layout l;
    testing::FailNthCall(testing::Call::OpenBeneath, 1, row.error);
    Folder folder;
    ExpectOutcome(folder.openBeneath(l.root, "a/b"), row.code, folder, l.dir.file("root/a/b"));
}

INSTANTIATE_TEST_SUITE_P(Folder, KernelRefusalTest, ::testing::ValuesIn(kKernelRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

class NoEntryTest : public ::testing::TestWithParam<Way> {};

// A folder on the way that the user may not enter stays closed to every walk, and
// nothing is made in its place.
TEST_P(NoEntryTest, AFolderTheUserMayNotEnter) {
    if (GetParam() == Way::Kernel && !KernelWalksBeneath())
        GTEST_SKIP() << "this kernel has no openat2";
    Layout l;
    ASSERT_EQ(::chmod(l.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(l.dir.file("root/a").c_str(), 0600), 0);
    const auto before = TreeOf(l.dir.path());
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  Folder root, folder;
                  if (!root.open(l.dir.file("root")))
                      return std::string("root not opened");
                  const IoResult r = Reach(GetParam(), folder, root, "a/b/new");
                  return r.code == EACCES ? std::string() : "gave " + Reason(r);
              }),
              "");
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Folder, NoEntryTest, ::testing::Values(Way::Kernel, Way::StepByStep, Way::Make),
                         [](const auto& info) { return WayName(info.param); });

struct OpenRow {
    const char* name;
    const char* path; // below the temporary folder
    int code;
};

// A folder the user names is the one it leads to: links in the name are followed.
const OpenRow kOpenRows[] = {
    {"Folder", "site", 0},
    {"LinkToTheFolder", "named", 0},
    {"LinkToALink", "renamed", 0},
    {"LinkOnTheWay", "via/site", 0},
    {"File", "file", ENOTDIR},
    {"Missing", "missing", ENOENT},
    {"DanglingLink", "dangling", ENOENT},
};

class OpenTest : public ::testing::TestWithParam<OpenRow> {};

TEST_P(OpenTest, FollowsTheLinksInTheName) {
    const OpenRow& row = GetParam();
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    WriteFileBytes(dir.file("file"), "x");
    ASSERT_EQ(::symlink("site", dir.file("named").c_str()), 0);
    ASSERT_EQ(::symlink("named", dir.file("renamed").c_str()), 0);
    ASSERT_EQ(::symlink(".", dir.file("via").c_str()), 0);
    ASSERT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    Folder folder;
    const IoResult r = folder.open(dir.file(row.path));
    ExpectOutcome(r, row.code, folder, dir.file("site"));
    if (r) {
        EXPECT_EQ(folder.path(), dir.file(row.path) + "/");
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, OpenTest, ::testing::ValuesIn(kOpenRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Unique files --------------------------------------------------------------------------------

// The name createUnique tries where the UniqueName seam fixes it.
constexpr const char* kFixedName = "page.XXXXXX.tmp";

struct TakenRow {
    const char* name;
    // Puts something under the name in site/; nothing for the row that shows the
    // seam does fix the name.
    std::function<void(const TempDir& dir, const std::string& at)> plant;
};

const TakenRow kTakenRows[] = {
    {"NothingThere", nullptr},
    {"File", [](const TempDir&, const std::string& at) { WriteFileBytes(at, "keep"); }},
    {"LinkToAFile",
     [](const TempDir& dir, const std::string& at) {
         ASSERT_EQ(::symlink(dir.file("outside/secret").c_str(), at.c_str()), 0);
     }},
    {"DanglingLink",
     [](const TempDir& dir, const std::string& at) {
         ASSERT_EQ(::symlink(dir.file("outside/missing").c_str(), at.c_str()), 0);
     }},
    {"Folder", [](const TempDir&, const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); }},
};

class UniqueTakenTest : public SeamTableTest<TakenRow> {};

// A name that is taken is never opened, truncated or followed: the next try takes
// another.
TEST_P(UniqueTakenTest, ATakenNameIsNeverReused) {
    const TakenRow& row = GetParam();
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("outside").c_str(), 0755), 0);
    WriteFileBytes(dir.file("outside/secret"), "secret");
    if (row.plant)
        row.plant(dir, dir.file("site/") + kFixedName);
    Folder site;
    ASSERT_TRUE(site.open(dir.file("site")));
    const auto before = TreeOf(dir.path());
    testing::FailNthCall(testing::Call::UniqueName, 1, 0);
    File file;
    std::string name;
    const IoResult r = site.createUnique("page.", file, name);
    ASSERT_TRUE(r) << Reason(r);
    if (row.plant)
        EXPECT_NE(name, kFixedName);
    else
        EXPECT_EQ(name, kFixedName);
    EXPECT_EQ(Changes(before, TreeOf(dir.path())), "+site/" + name + " (file:)");
    struct stat held {};
    struct stat named {};
    ASSERT_EQ(::fstat(file.descriptor(), &held), 0);
    ASSERT_EQ(::lstat(dir.file("site/" + name).c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino);
}

INSTANTIATE_TEST_SUITE_P(Folder, UniqueTakenTest, ::testing::ValuesIn(kTakenRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct UmaskRow {
    const char* name;
    mode_t umask;
};

const UmaskRow kUmaskRows[] = {{"Umask000", 000}, {"Umask002", 002}, {"Umask022", 022}, {"Umask077", 077}};

class UniquePrivateTest : public ::testing::TestWithParam<UmaskRow> {};

// The unique file is the user's alone from the moment it exists, whatever the umask.
TEST_P(UniquePrivateTest, OnlyTheUserMayReadIt) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    Folder folder;
    ASSERT_TRUE(folder.open(dir.path()));
    File file;
    std::string name;
    const mode_t old = ::umask(GetParam().umask);
    const IoResult r = folder.createUnique("page.", file, name);
    ::umask(old);
    ASSERT_TRUE(r) << Reason(r);
    struct stat st {};
    ASSERT_EQ(::fstat(file.descriptor(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // As root the suite owns the file, so another user must be refused it; elsewhere
    // the ordinary user would be the owner.
    if (::geteuid() == 0) {
        EXPECT_TRUE(test::HoldsAsOrdinaryUser([&] {
            const int fd = ::open(dir.file(name).c_str(), O_RDONLY | O_CLOEXEC);
            return fd < 0 && errno == EACCES;
        })) << "another user could read the unique file";
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, UniquePrivateTest, ::testing::ValuesIn(kUmaskRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct PrefixRow {
    const char* name;
    const char* prefix;
};

const PrefixRow kPrefixRows[] = {{"NoPrefix", ""}, {"Prefix", "page"}, {"PrefixWithDots", "index.html."}};

class UniqueNameTest : public ::testing::TestWithParam<PrefixRow> {};

bool IsUniqueName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end() - 4,
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

TEST_P(UniqueNameTest, PrefixSixLettersAndTmp) {
    const std::string prefix = GetParam().prefix;
    TempDir dir;
    Folder folder;
    ASSERT_TRUE(folder.open(dir.path()));
    File a, b;
    std::string nameA, nameB;
    ASSERT_TRUE(folder.createUnique(prefix, a, nameA));
    ASSERT_TRUE(folder.createUnique(prefix, b, nameB));
    EXPECT_TRUE(IsUniqueName(nameA, prefix)) << nameA;
    EXPECT_TRUE(IsUniqueName(nameB, prefix)) << nameB;
    EXPECT_NE(nameA, nameB);
    EXPECT_EQ(test::ListFolder(dir.path()), std::min(nameA, nameB) + " " + std::max(nameA, nameB));
    ASSERT_TRUE(a.write("a", 1));
    EXPECT_EQ(ReadFileBytes(dir.file(nameA)), "a");
}

INSTANTIATE_TEST_SUITE_P(Folder, UniqueNameTest, ::testing::ValuesIn(kPrefixRows),
                         [](const auto& info) { return std::string(info.param.name); });

using FolderUnique = SeamTest;

TEST_F(FolderUnique, TheCreateSeamFailsItWithNothingMade) {
    TempDir dir;
    Folder folder;
    ASSERT_TRUE(folder.open(dir.path()));
    testing::FailNthCall(testing::Call::Create, 1, ENOSPC);
    File file;
    std::string name;
    EXPECT_EQ(folder.createUnique("page.", file, name).code, ENOSPC);
    EXPECT_EQ(name, kFixedName);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(test::ListFolder(dir.path()), "");
}

// Where the user may not write, the system's refusal is the answer.
TEST_F(FolderUnique, AFolderTheUserMayNotWriteTo) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0555), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  Folder folder;
                  File file;
                  std::string name;
                  if (!folder.open(dir.file("locked")))
                      return std::string("folder not opened");
                  const IoResult r = folder.createUnique("page.", file, name);
                  return r.code == EACCES ? std::string() : "gave " + Reason(r);
              }),
              "");
    EXPECT_EQ(test::ListFolder(dir.file("locked")), "");
}

// --- Lock ----------------------------------------------------------------------------------------

// The answer a second holder gets: a Folder opened here, or one in another process.
int TryLockHere(const std::string& path) {
    Folder folder;
    if (!folder.open(path))
        return 255;
    return folder.tryLock().code;
}

int TryLockInAChild(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0)
        std::_Exit(TryLockHere(path) & 0xff);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 254;
    return WEXITSTATUS(status);
}

struct LockRow {
    const char* name;
    int (*secondTry)(const std::string& path);
};

const LockRow kLockRows[] = {{"SecondOpenHere", TryLockHere}, {"SecondOpenInAChild", TryLockInAChild}};

class LockTest : public ::testing::TestWithParam<LockRow> {};

TEST_P(LockTest, OneHolderAtATime) {
    TempDir dir;
    Folder first;
    ASSERT_TRUE(first.open(dir.path()));
    ASSERT_TRUE(first.tryLock());
    EXPECT_EQ(GetParam().secondTry(dir.path()), EWOULDBLOCK) << "a second holder took the lock";
    first.close();
    EXPECT_EQ(GetParam().secondTry(dir.path()), 0) << "the lock outlived its holder";
}

INSTANTIATE_TEST_SUITE_P(Folder, LockTest, ::testing::ValuesIn(kLockRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Flush ---------------------------------------------------------------------------------------

struct SyncRow {
    const char* name;
    testing::Call call;
    int error; // 0: nothing failed
    int code;
};

// A flush that failed is reported; one a file system cannot do at all counts as done.
const SyncRow kSyncRows[] = {
    {"Flushed", testing::Call::FolderSync, 0, 0},
    {"InputOutputError", testing::Call::FolderSync, EIO, EIO},
    {"NoRoom", testing::Call::FolderSync, ENOSPC, ENOSPC},
    {"NotForThisFolder", testing::Call::FolderSync, EINVAL, 0},
    {"ReadOnly", testing::Call::FolderSync, EROFS, 0},
    {"NotSupported", testing::Call::FolderSync, ENOTSUP, 0},
    // The files' flushes are counted apart: a folder's flush takes none of theirs.
    {"FileFlushFaultLeftAlone", testing::Call::Sync, EIO, 0},
};

class SyncTest : public SeamTableTest<SyncRow> {};

TEST_P(SyncTest, AFailedFlushIsReported) {
    const SyncRow& row = GetParam();
    TempDir dir;
    Folder folder;
    ASSERT_TRUE(folder.open(dir.path()));
    if (row.error != 0)
        testing::FailNthCall(row.call, 1, row.error);
    EXPECT_EQ(folder.sync().code, row.code);
}

INSTANTIATE_TEST_SUITE_P(Folder, SyncTest, ::testing::ValuesIn(kSyncRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Renames -------------------------------------------------------------------------------------

enum class Standing { Nothing, File, Link, DanglingLink, Folder };

std::string StandingName(Standing s) {
    switch (s) {
    case Standing::Nothing:
        return "Nothing";
    case Standing::File:
        return "File";
    case Standing::Link:
        return "Link";
    case Standing::DanglingLink:
        return "DanglingLink";
    case Standing::Folder:
        return "Folder";
    }
    return "";
}

// site/from is to become into/to, where `standing` is in the way; outside/ holds what
// a link there leads to.
struct RenameLayout {
    explicit RenameLayout(Standing standing) {
        for (const char* d : {"site", "into", "outside"})
            EXPECT_EQ(::mkdir(dir.file(d).c_str(), 0755), 0);
        WriteFileBytes(dir.file("site/from"), "moved");
        WriteFileBytes(dir.file("outside/secret"), "secret");
        const std::string to = dir.file("into/to");
        switch (standing) {
        case Standing::Nothing:
            break;
        case Standing::File:
            WriteFileBytes(to, "old");
            break;
        case Standing::Link:
            EXPECT_EQ(::symlink("../outside/secret", to.c_str()), 0);
            break;
        case Standing::DanglingLink:
            EXPECT_EQ(::symlink("../outside/missing", to.c_str()), 0);
            break;
        case Standing::Folder:
            EXPECT_EQ(::mkdir(to.c_str(), 0755), 0);
            break;
        }
        EXPECT_TRUE(site.open(dir.file("site")));
        EXPECT_TRUE(into.open(dir.file("into")));
    }

    TempDir dir;
    Folder site, into;
};

class ReplaceTest : public ::testing::TestWithParam<Standing> {};

// A file or a link of that name is replaced; a link is never followed.
TEST_P(ReplaceTest, ReplacesWhatStandsThere) {
    RenameLayout l(GetParam());
    const auto outside = TreeOf(l.dir.file("outside"));
    const IoResult r = l.site.replace("from", l.into, "to");
    ASSERT_TRUE(r) << Reason(r);
    EXPECT_EQ(Describe(l.dir.file("into/to")), "file:moved");
    EXPECT_EQ(Describe(l.dir.file("site/from")), "none");
    EXPECT_EQ(Changes(outside, TreeOf(l.dir.file("outside"))), "");
}

INSTANTIATE_TEST_SUITE_P(Folder, ReplaceTest,
                         ::testing::Values(Standing::Nothing, Standing::File, Standing::Link, Standing::DanglingLink),
                         [](const auto& info) { return StandingName(info.param); });

struct RefusedReplaceRow {
    const char* name;
    Standing standing;
    const char* from;
    int code;
};

// What the system itself refuses is the answer, not a rename taken as done.
const RefusedReplaceRow kRefusedReplaceRows[] = {
    {"AFolderInTheWay", Standing::Folder, "from", EISDIR},
    {"NoFileToMove", Standing::File, "missing", ENOENT},
};

class RefusedReplaceTest : public ::testing::TestWithParam<RefusedReplaceRow> {};

TEST_P(RefusedReplaceTest, MovesNothingAndSaysWhy) {
    const RefusedReplaceRow& row = GetParam();
    RenameLayout l(row.standing);
    const auto before = TreeOf(l.dir.path());
    EXPECT_EQ(l.site.replace(row.from, l.into, "to").code, row.code);
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Folder, RefusedReplaceTest, ::testing::ValuesIn(kRefusedReplaceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The rename that must not replace: with the kernel's flag, or by a hard link where the
// file system lacks the flag (EINVAL) or the kernel the call (ENOSYS).
struct RenameWay {
    const char* name;
    int flagError; // 0: the flag works
};

const RenameWay kRenameWays[] = {{"WithFlag", 0}, {"FlagUnsupported", EINVAL}, {"CallMissing", ENOSYS}};

class NoReplaceTest : public SeamTableTest<std::tuple<RenameWay, Standing>> {};

TEST_P(NoReplaceTest, NeverReplacesATakenName) {
    const auto& [way, standing] = GetParam();
    RenameLayout l(standing);
    const auto before = TreeOf(l.dir.path());
    if (way.flagError != 0)
        testing::FailNthCall(testing::Call::RenameFlag, 1, way.flagError);
    const IoResult r = l.site.renameNoReplace("from", l.into, "to");
    if (standing == Standing::Nothing) {
        ASSERT_TRUE(r) << Reason(r);
        EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "+into/to (file:moved) -site/from (file:moved)");
    } else {
        EXPECT_EQ(r.code, EEXIST) << Reason(r);
        EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Folder, NoReplaceTest,
                         ::testing::Combine(::testing::ValuesIn(kRenameWays),
                                            ::testing::Values(Standing::Nothing, Standing::File, Standing::Link,
                                                              Standing::DanglingLink, Standing::Folder)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    StandingName(std::get<1>(info.param));
                         });

struct RenameFaultRow {
    const char* name;
    bool replacing; // replace, or renameNoReplace
    testing::Call call;
    int error;
};

// A failed rename moves nothing; a failure other than a missing flag is not worked
// around.
const RenameFaultRow kRenameFaultRows[] = {
    {"Replace", true, testing::Call::Rename, EIO},
    {"NoReplace", false, testing::Call::Rename, EIO},
    {"NoReplaceOtherFailure", false, testing::Call::RenameFlag, EXDEV},
};

class RenameFaultTest : public SeamTableTest<RenameFaultRow> {};

TEST_P(RenameFaultTest, MovesNothing) {
    const RenameFaultRow& row = GetParam();
    RenameLayout l(Standing::Nothing);
    const auto before = TreeOf(l.dir.path());
    testing::FailNthCall(row.call, 1, row.error);
    const IoResult r =
        row.replacing ? l.site.replace("from", l.into, "to") : l.site.renameNoReplace("from", l.into, "to");
    EXPECT_EQ(r.code, row.error);
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Folder, RenameFaultTest, ::testing::ValuesIn(kRenameFaultRows),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Entries -------------------------------------------------------------------------------------

// site/ holds a file, a folder, a link to the file and a dangling link.
struct EntriesLayout {
    EntriesLayout() {
        EXPECT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(dir.file("site/sub").c_str(), 0755), 0);
        WriteFileBytes(dir.file("site/file"), "content");
        EXPECT_EQ(::symlink("file", dir.file("site/link").c_str()), 0);
        EXPECT_EQ(::symlink("missing", dir.file("site/dangling").c_str()), 0);
        EXPECT_TRUE(site.open(dir.file("site")));
    }

    TempDir dir;
    Folder site;
};

struct EntryRow {
    const char* name;
    const char* entry;
    int statCode;
    mode_t type;      // what stat sees, where it sees something
    int removeCode;   // and what remove gives
    const char* left; // site/ afterwards
};

// A link is looked at and removed itself, never what it leads to.
const EntryRow kEntryRows[] = {
    {"File", "file", 0, S_IFREG, 0, "dangling link sub"},
    {"Link", "link", 0, S_IFLNK, 0, "dangling file sub"},
    {"DanglingLink", "dangling", 0, S_IFLNK, 0, "file link sub"},
    {"Folder", "sub", 0, S_IFDIR, EISDIR, "dangling file link sub"},
    {"Missing", "missing", ENOENT, 0, ENOENT, "dangling file link sub"},
};

class EntryTest : public ::testing::TestWithParam<EntryRow> {};

TEST_P(EntryTest, StatAndRemoveTakeTheNameItself) {
    const EntryRow& row = GetParam();
    EntriesLayout l;
    struct stat st {};
    EXPECT_EQ(l.site.stat(row.entry, st).code, row.statCode);
    if (row.statCode == 0) {
        EXPECT_EQ(st.st_mode & S_IFMT, row.type);
    }
    EXPECT_EQ(l.site.exists(row.entry), row.statCode == 0);
    EXPECT_EQ(l.site.remove(row.entry).code, row.removeCode);
    EXPECT_EQ(test::ListFolder(l.dir.file("site")), row.left);
}

INSTANTIATE_TEST_SUITE_P(Folder, EntryTest, ::testing::ValuesIn(kEntryRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderEntries, ListHasEveryNameButTheDotEntries) {
    EntriesLayout l;
    WriteFileBytes(l.dir.file("site/.hidden"), "");
    WriteFileBytes(l.dir.file("site/..."), "");
    std::vector<std::string> names;
    ASSERT_TRUE(l.site.list(names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"...", ".hidden", "dangling", "file", "link", "sub"}));
    Folder empty;
    ASSERT_TRUE(empty.openBeneath(l.site, "sub"));
    ASSERT_TRUE(empty.list(names));
    EXPECT_TRUE(names.empty());
}

struct LinkRow {
    const char* name;
    std::string target;
};

// Targets as written, of every length up to what the system takes, across the sizes
// readLink grows its buffer at.
const LinkRow kLinkRows[] = {
    {"Relative", "../outside/x"},
    {"Absolute", "/nowhere/at/all"},
    {"WithTrailingSeparator", "sub/"},
    {"JustBelowTheFirstBuffer", std::string(255, 'a')},
    {"TheFirstBuffer", std::string(256, 'b')},
    {"JustAboveTheFirstBuffer", std::string(257, 'c')},
    {"Long", std::string(4000, 'd')},
};

class LinkTest : public ::testing::TestWithParam<LinkRow> {};

TEST_P(LinkTest, ReadsBackWhatWasWritten) {
    EntriesLayout l;
    ASSERT_TRUE(l.site.makeLink(GetParam().target, "new"));
    EXPECT_EQ(Describe(l.dir.file("site/new")), "link:" + GetParam().target);
    std::string target = "left over";
    ASSERT_TRUE(l.site.readLink("new", target));
    EXPECT_EQ(target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(Folder, LinkTest, ::testing::ValuesIn(kLinkRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderEntries, LinksRefused) {
    EntriesLayout l;
    const auto before = TreeOf(l.dir.path());
    std::string target;
    EXPECT_EQ(l.site.makeLink("elsewhere", "file").code, EEXIST);
    EXPECT_EQ(l.site.makeLink("elsewhere", "dangling").code, EEXIST);
    EXPECT_EQ(l.site.readLink("file", target).code, EINVAL);
    EXPECT_EQ(l.site.readLink("missing", target).code, ENOENT);
    EXPECT_EQ(Changes(before, TreeOf(l.dir.path())), "");
}

} // namespace
} // namespace mantelix
