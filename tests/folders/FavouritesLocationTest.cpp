// SPDX-License-Identifier: MIT
#include "folders/FavouritesLocation.h"

#include "folders/Favourites.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::Unwritable;
using test::WriteFileBytes;

constexpr uid_t kSomebodyElse = 65534;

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
};

TEST_F(FavouritesLocation, BesideTheProgramWhenItsFolderIsTheUsers) {
    EXPECT_EQ(FavouritesFolder(program, config), program);
    EXPECT_EQ(FavouritesFolder(root.file("bin"), config), program) << "a separator is added";
    EXPECT_FALSE(FileExists(config)) << "the configuration folder is left alone";
    // Without a configuration folder there is nowhere else.
    EXPECT_EQ(FavouritesFolder(root.file("missing/"), ""), root.file("missing/"));
}

TEST_F(FavouritesLocation, UnwritableProgramFolderSendsItToTheConfigurationFolder) {
    Unwritable locked(program);
    if (!locked.ok())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    EXPECT_EQ(FavouritesFolder(program, config), config + "mantelix/");
    EXPECT_TRUE(IsDirectory(config + "mantelix/"));
}

TEST_F(FavouritesLocation, SomebodyElsesFolderIsSeededOnceAndThenLeftAlone) {
    WriteFileBytes(program + "folders.dat", "/web/\r\n/alt/\r\n");
    if (!giveAway())
        GTEST_SKIP() << "only root can give a folder to another user";
    const std::string own = config + "mantelix/";
    ASSERT_EQ(FavouritesFolder(program, config), own);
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
    ASSERT_EQ(FavouritesFolder(program, config), own);
    EXPECT_EQ(ReadFileBytes(own + "folders.dat"), "/neu/\r\n/web/\r\n/alt/\r\n");
    EXPECT_EQ(ReadFileBytes(program + "folders.dat"), "/anders/\r\n");
}

TEST_F(FavouritesLocation, NothingBesideTheProgramMeansNothingToSeed) {
    if (!giveAway())
        GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(FavouritesFolder(program, config), config + "mantelix/");
    EXPECT_EQ(ListFolder(config + "mantelix/"), "");
}

} // namespace
} // namespace mantelix
