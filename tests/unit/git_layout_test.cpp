// A repository's configuration file read as git reads it, or left to git.
#include <gtest/gtest.h>

#include "git/git_layout.h"

using namespace zv::app;

namespace {

// "key=value" or "key" (no value), one a line, as configEntries read them.
std::string entriesOf(std::string_view text) {
    const auto entries = configEntries(text);
    if (!entries) return "(git)";
    std::string out;
    for (const auto& e : *entries) out += e.key + (e.hasValue ? "=" + e.value : "") + "\n";
    return out;
}

}  // namespace

// Sections and keys in lower case, a subsection as written; values with
// quotes and comments taken off; what this reader cannot be sure of is
// left to git.
TEST(ConfigEntries, AsGitNamesThem) {
    const struct {
        std::string text, want;
    } cases[] = {
        {"[Remote \"Up\"]\n\tURL = /r/x\n\tfetch = +refs/heads/*:refs/remotes/Up/*\n",
         "remote.Up.url=/r/x\nremote.Up.fetch=+refs/heads/*:refs/remotes/Up/*\n"},
        {"[core]\n\tsshCommand = \"ssh -i k\" # mine\n; note\n# note\n\tbare\n",
         "core.sshcommand=ssh -i k\ncore.bare\n"},
        {"[remote.Origin] url = /r\r\n", "remote.origin.url=/r\n"},
        {"[remote \"a \\\"b\\\"\"]\n\turl = x\n", "remote.a \"b\".url=x\n"},
        {"", ""},
        {"[core]\n\tsshCommand = ssh \\\n\t-i k\n", "(git)"},  // a value over two lines
        {"\tsshCommand = x\n", "(git)"},                     // a key before any section
        {"[remote \"x\"\n", "(git)"},
        {"[core]\n\t=x\n", "(git)"},
        {"[core]\n\tbare false\n", "(git)"},
    };
    for (const auto& c : cases) EXPECT_EQ(entriesOf(c.text), c.want) << c.text;
}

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
