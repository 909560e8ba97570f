// SPDX-License-Identifier: MIT
#include "folders/FolderWalk.h"

#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::TempDir;
using test::WriteFileBytes;

using Names = std::vector<std::string>;
const Names kHtml = {"*.htm", "*.html"};

TEST(FolderWalk, SplitMasks) {
    EXPECT_EQ(SplitMasks("*.htm;*.html"), (Names{"*.htm", "*.html"}));
    EXPECT_EQ(SplitMasks(" *.htm ; ;*.html;"), (Names{"*.htm", "*.html"}));
    EXPECT_EQ(SplitMasks("*.*"), Names{"*.*"});
    EXPECT_TRUE(SplitMasks("").empty());
    EXPECT_TRUE(SplitMasks(" ; ").empty());
}

TEST(FolderWalk, MatchesMask) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"a.htm", "*.htm", true},       {"A.HTM", "*.htm", true},        {"a.Html", "*.html", true},
        {"a.html", "*.htm", false},     {"a.htm.bak", "*.htm", false},   {".htm", "*.htm", true},
        {"a.htmx", "*.htm", false},     {"README", "*.*", true},         {"README", "*", true},
        {"a.b.c", "*.*", true},         {"page1.htm", "page?.htm", true}, {"page12.htm", "page?.htm", false},
        {"aXbXc", "a*b*c", true},       {"abcbc", "a*bc", true},         {"ab", "a*bc", false},
        {"", "*", true},                {"", "*.htm", false},            {"x", "", false},
        {"\303\274ber.htm", "*.htm", true}, {"\303\234BER.HTM", "\303\274ber.htm", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " against " << c.mask;
}

TEST(FolderWalk, BackupAndTemporaryNames) {
    for (const char* name : {"a.~htm", "a.~1htm", "a.~12html", "a.htm~", "#a.htm#", "a.tmp", "htm1234.TMP"})
        EXPECT_TRUE(IsBackupOrTemporaryName(name)) << name;
    for (const char* name : {"a.htm", "a~b.htm", "#a.htm", "a.tmpl", "tmp.htm", "~a.htm"})
        EXPECT_FALSE(IsBackupOrTemporaryName(name)) << name;
}

// A site with nested folders, pages and the things a walk must leave alone.
class FolderWalkTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"site", "site/b", "site/b/deep", "site/a", "site/.git", "site/empty", "outside"})
            ASSERT_EQ(::mkdir(root.file(d).c_str(), 0755), 0) << d;
        for (const char* f : {"site/z.htm", "site/index.html", "site/B.htm", "site/style.css", "site/b/2.htm",
                              "site/b/10.htm", "site/b/deep/x.HTML", "site/a/a.htm", "site/a.htm", "site/.hidden.htm",
                              "site/.git/config.htm", "site/index.~htm", "site/index.~1html", "site/z.htm~",
                              "site/#z.htm#", "site/htm4711.tmp", "outside/secret.htm"})
            WriteFileBytes(root.file(f), "<p>x</p>");
        link("../outside", "site/out");         // a folder out of the tree
        link("..", "site/a/up");                // a loop back to the top
        link("b", "site/c");                    // a folder inside the tree under another name
        link("../outside/secret.htm", "site/linked.htm");
        link("missing.htm", "site/dangling.htm");
        ASSERT_EQ(::mkfifo(root.file("site/pipe.htm").c_str(), 0600), 0);
    }
    void link(const char* target, const char* name) { ASSERT_EQ(::symlink(target, root.file(name).c_str()), 0) << name; }
    std::string site() const { return root.file("site"); }

    TempDir root;
};

TEST_F(FolderWalkTree, PagesInNameOrderAtEveryDepth) {
    const std::string s = site() + "/";
    Names unreadable;
    EXPECT_EQ(CollectPages(site(), kHtml, &unreadable),
              (Names{s + "B.htm", s + "a/a.htm", s + "a.htm", s + "b/10.htm", s + "b/2.htm", s + "b/deep/x.HTML",
                     s + "index.html", s + "linked.htm", s + "z.htm"}));
    EXPECT_TRUE(unreadable.empty());
    Names links;
    CollectPages(site(), kHtml, nullptr, &links);
    EXPECT_EQ(links, Names{s + "linked.htm"});
    // A trailing separator on the start makes no double one.
    EXPECT_EQ(CollectPages(s, kHtml), CollectPages(site(), kHtml));
}

TEST_F(FolderWalkTree, MaskDecidesAndBackupsStayOutEvenForEveryFile) {
    const std::string s = site() + "/";
    const Names all = CollectPages(site(), {"*.*"});
    EXPECT_EQ(all, (Names{s + "B.htm", s + "a/a.htm", s + "a.htm", s + "b/10.htm", s + "b/2.htm", s + "b/deep/x.HTML",
                          s + "index.html", s + "linked.htm", s + "style.css", s + "z.htm"}));
    EXPECT_EQ(CollectPages(site(), {"*.css"}), Names{s + "style.css"});
    EXPECT_TRUE(CollectPages(site(), {}).empty());
}

TEST_F(FolderWalkTree, ExpandFoldersKeepsFilesInPlaceAndLeavesFolderLinksOut) {
    const std::string s = site() + "/";
    EXPECT_EQ(ExpandFolders({s + "z.htm", s + "b", s + "out", s + "c", s + "linked.htm", s + "style.css", s + "gone.htm",
                             s + "b/deep/"},
                            kHtml),
              (Names{s + "z.htm", s + "b/10.htm", s + "b/2.htm", s + "b/deep/x.HTML", s + "linked.htm", s + "style.css",
                     s + "gone.htm", s + "b/deep/x.HTML"}));
}

TEST(FolderWalk, MissingStartIsReported) {
    TempDir root;
    WriteFileBytes(root.file("page.htm"), "x");
    for (const std::string& start : {root.file("missing"), root.file("page.htm")}) {
        Names unreadable;
        EXPECT_TRUE(CollectPages(start, kHtml, &unreadable).empty()) << start;
        EXPECT_EQ(unreadable, Names{start + "/"});
    }
    EXPECT_TRUE(CollectPages("", kHtml).empty());
}

// Run as an ordinary user: root reads every folder. The walk goes on past the folder.
TEST(FolderWalk, UnreadableFolderIsReportedAndTheRestWalked) {
    TempDir root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.file("locked").c_str(), 0), 0);
    WriteFileBytes(root.file("open.htm"), "x");
    const std::string top = root.path();
    EXPECT_TRUE(test::HoldsAsOrdinaryUser([&] {
        Names unreadable;
        const Names pages = CollectPages(top, kHtml, &unreadable);
        return pages == Names{top + "open.htm"} && unreadable == Names{top + "locked/"};
    }));
}

} // namespace
} // namespace mantelix
