// SPDX-License-Identifier: MIT
#include "platform/UserFolders.h"

#include "platform/FileSystem.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace mantelix {
namespace {

using test::ScopedEnv;

TEST(UserFolders, ConfigurationFolderFollowsTheUsersSettings) {
    struct Case {
        const char* name;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME wins", "/cfg", "/home/u", "/cfg/"},
        {"a relative XDG_CONFIG_HOME is ignored", "cfg", "/home/u/", "/home/u/.config/"},
        {"an empty one too", "", "/home/u", "/home/u/.config/"},
        {"unset", nullptr, "/home/u", "/home/u/.config/"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserConfigDirectory(), c.expected) << c.name;
    }
    // Without HOME the password database names the home folder.
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const std::string fromDatabase = HomeDirectory();
    ASSERT_FALSE(fromDatabase.empty());
    EXPECT_EQ(fromDatabase.front(), '/');
    EXPECT_EQ(fromDatabase.back(), '/');
    EXPECT_EQ(UserConfigDirectory(), fromDatabase + ".config/");
}

TEST(UserFolders, MakeDirectoriesAndOwnership) {
    test::TempDir root;
    EXPECT_TRUE(MakeDirectories(root.file("a/b/c/"), 0700));
    EXPECT_TRUE(IsDirectory(root.file("a/b/c")));
    EXPECT_TRUE(MakeDirectories(root.file("a/b/c"), 0700)) << "already there";
    test::WriteFileBytes(root.file("file"), "x");
    EXPECT_FALSE(MakeDirectories(root.file("file/sub/"), 0700));
    EXPECT_FALSE(MakeDirectories("", 0700));

    EXPECT_TRUE(IsOwnWritableFolder(root.path()));
    EXPECT_FALSE(IsOwnWritableFolder(root.file("file")));
    EXPECT_FALSE(IsOwnWritableFolder(root.file("missing/")));
}

TEST(UserFolders, LiesInsideComparesWholeFoldersWithLinksResolved) {
    test::TempDir root;
    ASSERT_TRUE(MakeDirectories(root.file("home/src/"), 0700));
    ASSERT_TRUE(MakeDirectories(root.file("home2/"), 0700));
    ASSERT_EQ(::symlink(root.file("home").c_str(), root.file("link").c_str()), 0);
    struct Case {
        const char* dir;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"home/src/", "home/", true},
        {"home/src", "home", true},
        {"home/", "home/", true},
        {"home2/", "home/", false}, // a name that only starts the same
        {"home/", "home/src/", false},
        {"link/src/", "home/", true},
        {"home/src/", "link/", true},
        {"home/../home2/", "home/", false},
        {"missing/", "home/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiesInside(root.file(c.dir), root.file(c.folder)), c.inside) << c.dir << " in " << c.folder;
    EXPECT_FALSE(LiesInside("", root.path()));
    EXPECT_FALSE(IsUsersOwnCopy(root.file("home/src/"), "/")) << "a home of / holds no copy";
    EXPECT_FALSE(IsUsersOwnCopy(root.file("home/src/"), ""));
    EXPECT_TRUE(IsUsersOwnCopy(root.file("home/src/"), root.file("home/")));
}

} // namespace
} // namespace mantelix
