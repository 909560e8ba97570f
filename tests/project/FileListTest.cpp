// SPDX-License-Identifier: MIT
#include "project/FileList.h"

#include <gtest/gtest.h>

namespace mantelix {
namespace {

FileList listOf(std::initializer_list<const char*> paths) {
    FileList list;
    for (const char* p : paths)
        list.Append(p);
    return list;
}

TEST(FileList, AppendKeepsOrderAndDuplicates) {
    FileList list = listOf({"/w/a.htm", "/w/b.htm", "/w/a.htm"});
    EXPECT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"/w/a.htm", "/w/b.htm", "/w/a.htm"}));
}

TEST(FileList, DeleteSelected) {
    struct Case {
        const char* name;
        std::vector<bool> selected;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"first and last of three", {true, false, true}, {"b"}},
        {"none", {false, false, false}, {"a", "b", "c"}},
        {"all", {true, true, true}, {}},
        {"short selection leaves the rest", {false, true}, {"a", "c"}},
        {"empty selection", {}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        FileList list = listOf({"a", "b", "c"});
        list.DeleteSelected(c.selected);
        EXPECT_EQ(list.Items(), c.left) << c.name;
        EXPECT_EQ(list.ItemCount(), static_cast<int>(c.left.size())) << c.name;
    }
}

TEST(FileList, DelallPicsEmptiesAndReplaceTakesOver) {
    FileList list = listOf({"a", "b"});
    list.DelallPics();
    EXPECT_EQ(list.ItemCount(), 0);
    list.DelallPics();
    EXPECT_EQ(list.ItemCount(), 0);
    list.Replace({"x", "y"});
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"x", "y"}));
}

} // namespace
} // namespace mantelix
