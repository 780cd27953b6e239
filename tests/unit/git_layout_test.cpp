// What a repository's configuration file says of its work tree and origin.
#include <gtest/gtest.h>

#include "git/git_layout.h"

using namespace zv::app;

// What a file says of its work tree; a file only git can read may set it.
TEST(ConfigEntries, WorkTreeFacts) {
    ConfigFacts f = readConfig("[core]\n\tworktree = ../w\n[include]\n\tpath = x\n");
    EXPECT_TRUE(f.setsWorktree && f.includes);
    EXPECT_EQ(f.worktree, "../w");
    f = readConfig("[core \"x\"]\n\tworktree = ../w\n[remote \"origin\"]\n\turl = /a\n\turl = /b\n");
    EXPECT_FALSE(f.setsWorktree || f.includes);
    EXPECT_EQ(f.originUrl, "/a");  // the first, the one git fetches from
    f = readConfig("[core]\n\tworktree = a\\\n\tb\n");
    EXPECT_FALSE(f.setsWorktree);
    EXPECT_TRUE(f.includes);
}
