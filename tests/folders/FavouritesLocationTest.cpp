// SPDX-License-Identifier: MIT
#include "folders/FavouritesLocation.h"

#include "folders/Favourites.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "tests/support/Mismatches.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr uid_t kSomebodyElse = test::kOrdinaryUser;

// A program folder as an installed program has it: someone else's, often holding a
// folders.dat from before.
class FavouritesLocation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
    }
    // False where the test cannot hand a folder to another user (not root).
    bool giveAway() {
        return ::geteuid() == 0 && ::chown(program.c_str(), kSomebodyElse, kSomebodyElse) == 0;
    }

    TempDir root;
    std::string program = root.file("bin/");
    std::string config = root.file("config/");
    std::string home = root.path();
};

TEST_F(FavouritesLocation, BesideTheProgramWhenItsFolderIsTheUsers) {
    EXPECT_EQ(FavouritesFolder(program, config, home), program);
    EXPECT_EQ(FavouritesFolder(root.file("bin"), config, home), program) << "a separator is added";
    EXPECT_FALSE(FileExists(config)) << "the configuration folder is left alone";
    // Nowhere at all: no file, rather than one in the working folder or a system folder.
    EXPECT_EQ(FavouritesFolder(root.file("missing/"), "", home), "");
}

// The program's folder is the user's own, in the home, but its bits refuse a new file;
// root they do not bind, so as root this goes in a child as an ordinary user.
TEST_F(FavouritesLocation, UnwritableProgramFolderSendsItToTheConfigurationFolder) {
    ASSERT_TRUE(test::GiveToOrdinaryUser(root.path()) && test::GiveToOrdinaryUser(program));
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    EXPECT_EQ(test::FailureAsOrdinaryUser([&] {
                  test::Mismatches m;
                  m.Equal(FavouritesFolder(program, config, home), config + "mantelix/", "the folder");
                  m.Check(IsDirectory(config + "mantelix/"), "the configuration folder was made");
                  m.Equal(ListFolder(program), std::string(), "the program's folder");
                  return m.Text();
              }),
              "");
}

TEST_F(FavouritesLocation, SomebodyElsesFolderIsSeededOnceAndThenLeftAlone) {
    WriteFileBytes(program + "folders.dat", "/web/\r\n/alt/\r\n");
    if (!giveAway())
        GTEST_SKIP() << "only root can give a folder to another user";
    const std::string own = config + "mantelix/";
    ASSERT_EQ(FavouritesFolder(program, config, home), own);
    EXPECT_EQ(ReadFileBytes(own + "folders.dat"), "/web/\r\n/alt/\r\n");
    EXPECT_EQ(ListFolder(own), "folders.dat") << "no temporary file stays behind";
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The user's list goes on from there; the program's copy never overwrites it again.
    Favourites favourites(own);
    favourites.LoadFavourites();
    favourites.AddToPrefFolders("/neu/");
    WriteFileBytes(program + "folders.dat", "/anders/\r\n");
    ASSERT_EQ(FavouritesFolder(program, config, home), own);
    EXPECT_EQ(ReadFileBytes(own + "folders.dat"), "/neu/\r\n/web/\r\n/alt/\r\n");
    EXPECT_EQ(ReadFileBytes(program + "folders.dat"), "/anders/\r\n");
}

TEST_F(FavouritesLocation, NothingBesideTheProgramMeansNothingToSeed) {
    if (!giveAway())
        GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(FavouritesFolder(program, config, home), config + "mantelix/");
    EXPECT_EQ(ListFolder(config + "mantelix/"), "");
}

// Where folders.dat goes, for root and for an ordinary user: beside the program only for a
// copy in the user's own home, never in a folder of the system.
TEST(FavouritesLocationTable, BesideTheProgramOnlyInTheUsersHome) {
    struct Case {
        const char* name;
        const char* program; // under the test's root folder
        bool usersFolder;    // the program's folder belongs to the user
        const char* home;    // under the root folder; nullptr for "/"
        bool beside;         // else the configuration folder
    };
    const Case cases[] = {
        {"a build in the home", "home/src/build/", true, "home/", true},
        {"an unpacked copy right in the home", "home/", true, "home/", true},
        {"an installed program (/usr/bin)", "usr/bin/", true, "home/", false},
        {"someone else's folder in the home", "home/theirs/", false, "home/", false},
        {"a home of \"/\" (a service's) holds no copy", "usr/bin/", true, nullptr, false},
        {"a home reached through a link", "home/src/build/", true, "link-to-home/", true},
    };
    TempDir root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    for (bool asRoot : {true, false}) {
        if (asRoot && ::geteuid() != 0)
            continue; // root's own rows need root
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(asRoot ? "root: " : "ordinary user: ") + c.name);
            TempDir top(root.path());
            ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
            const std::string program = top.file(c.program);
            ASSERT_TRUE(MakeDirectories(program, 0755));
            ASSERT_EQ(::symlink("home", top.file("link-to-home").c_str()), 0);
            const std::string config = top.file("config/");
            ASSERT_TRUE(MakeDirectories(config, 0755));
            const std::string home = c.home != nullptr ? top.file(c.home) : std::string("/");
            const uid_t user = asRoot ? ::geteuid() : (::geteuid() == 0 ? test::kOrdinaryUser : ::geteuid());
            const uid_t other = user == 0 ? test::kOrdinaryUser : 0;
            // The config folder and, as the row says, the program's folder belong to the user.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(config.c_str(), user, user), 0);
                ASSERT_EQ(::chown(program.c_str(), c.usersFolder ? user : other, c.usersFolder ? user : other), 0);
            } else if (!c.usersFolder) {
                continue; // only root can give a folder away
            }
            const std::string expected = c.beside ? program : config + "mantelix/";
            const auto holds = [&] { return FavouritesFolder(program, config, home) == expected; };
            EXPECT_TRUE(asRoot ? holds() : test::HoldsAsOrdinaryUser(holds)) << "expected " << expected;
        }
    }
}

} // namespace
} // namespace mantelix
