// A git configuration file read as git reads it: each text of the table
// beside the entries `git config --file F --list` gives for it, or "(git)"
// where git refuses the text or this reader leaves it to git.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "git/git_config_file.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace zv::app;

namespace {

// "key=value" or "key" (no value), one a line; "(git)" for none.
std::string entriesOf(std::string_view text) {
    const auto entries = configEntries(text);
    if (!entries) return "(git)";
    std::string out;
    for (const auto& e : *entries) out += e.key + (e.hasValue ? "=" + e.value : "") + "\n";
    return out;
}

struct Case {
    std::string what, text, want;
    // What git lists where this reader leaves a text git reads to git;
    // "(varies)" where git's versions list it apart.
    std::string gitReads = {};
};

const Case kCases[] = {
    {"empty", "", ""},
    {"CRLF", "[core]\r\n\tx = 1\r\n\ty\r\n", "core.x=1\ncore.y\n"},
    {"a lone CR between words (git's versions read it apart)", "[core]\nx = a\rb\n", "(git)", "(varies)"},
    // git's blanks are space, tab, CR and LF: a vertical tab or a form feed is text.
    {"a vertical tab and a form feed in a value", "[core]\nx = \va\fb\v\n", "core.x=\va\fb\v\n"},
    {"a form feed before a key", "[core]\n\fx = 1\n", "(git)"},
    {"a vertical tab before a subsection", "[remote\v\"o\"]\nurl=1\n", "(git)"},
    {"no end of line at the end", "[core]x", "core.x\n"},
    {"byte order mark", "\xEF\xBB\xBF[core]\nx=1\n", "core.x=1\n"},
    {"sections and keys in lower case, subsections as written",
     "[Remote \"Up\"]\n\tURL = /r/x\n\tfetch = +refs/heads/*:refs/remotes/Up/*\n",
     "remote.Up.url=/r/x\nremote.Up.fetch=+refs/heads/*:refs/remotes/Up/*\n"},
    {"the old form, in lower case", "[Remote.Origin]\n\turl = a\n", "remote.origin.url=a\n"},
    {"the old form, a key after it, CRLF", "[remote.Origin] url = /r\r\n", "remote.origin.url=/r\n"},
    {"a quoted subsection of quotes and blanks", "[remote \"a \\\"b\\\"\"]\n\turl = x\n", "remote.a \"b\".url=x\n"},
    {"the old form and a subsection", "[remote.x \"Y\"]\nurl=1\n", "remote.x.Y.url=1\n"},
    {"an escaped quote in a subsection", "[remote \"a\\\"b\"]\nurl=1\n", "remote.a\"b.url=1\n"},
    {"any escape in a subsection is the character", "[remote \"a\\qb\"]\nurl=1\n", "remote.aqb.url=1\n"},
    {"an empty subsection", "[remote \"\"]\nurl=1\n", "remote..url=1\n"},
    {"a dot in a subsection", "[remote \"a.b\"]\nurl=1\n", "remote.a.b.url=1\n"},
    {"comments", "# a\n; b\n[core] ; c\n\tx = 1 # d\n\ty = 2;e\n", "core.x=1\ncore.y=2\n"},
    {"a key after its header", "[remote \"o\"] url = /srv/a.git\n", "remote.o.url=/srv/a.git\n"},
    {"a key without a value", "[core]\n\tbare\n", "core.bare\n"},
    {"a quoted value, its comment, comment lines", "[core]\n\tsshCommand = \"ssh -i k\" # mine\n; note\n# note\n\tbare\n",
     "core.sshcommand=ssh -i k\ncore.bare\n"},
    {"an empty value", "[core]\n\tx =\n", "core.x=\n"},
    {"quotes: blanks kept inside, spaces kept outside", "[core] x = \"a \" b  c ; d\n", "core.x=a  b  c\n"},
    {"tabs between words outside quotes (git's versions read them apart)", "[core] x = \"a \" b\t\tc ; d\n", "(git)", "(varies)"},
    {"comment characters in quotes", "[core]\nx = \"a;b#c\" ; d\n", "core.x=a;b#c\n"},
    {"escapes", "[core]\nx = a\\tb\\\\c\\\"d\\ne\\bf\n", "core.x=a\tb\\c\"d\ne\bf\n"},
    {"includes are entries, not followed", "[include]\n\tpath = x\n[includeIf \"gitdir:~/w/\"]\n\tpath = w\n",
     "include.path=x\nincludeif.gitdir:~/w/.path=w\n"},
    {"a comment line ending in a backslash", "[core]\n# a \\\nx = 1\n", "core.x=1\n"},
    // What git refuses.
    {"an escape git does not know", "[core]\nx = a\\qb\n", "(git)"},
    {"an open quote", "[core]\nx = \"a\n", "(git)"},
    {"a key that starts with a digit", "[core]\n\t1x = v\n", "(git)"},
    {"a comment after a key without a value", "[core]\n\tkey # c\n", "(git)"},
    {"no equals sign", "[core]\n\tbare false\n", "(git)"},
    {"an empty header", "[]\nx=1\n", "(git)"},
    {"a blank in a section's name", "[co re]\n", "(git)"},
    {"an open header", "[remote \"x\"\n", "(git)"},
    {"no key", "[core]\n\t=x\n", "(git)"},
    // What git reads and this reader leaves to it.
    {"a value over two lines", "[core]\n\tx = a \\\n\tb\n", "(git)", "(varies)"},
    {"a value's comment over two lines", "[core]\nx = a # c \\\ny=2\n", "(git)", "core.x=a\ncore.y=2\n"},
    {"a key before any section", "key = v\n", "(git)", "key=v\n"},
    {"a key before any section, indented", "\tsshCommand = x\n", "(git)", "sshcommand=x\n"},
    {"blanks on both sides of a continued line", "[core]\n\tsshCommand = ssh \\\n\t-i k\n", "(git)", "(varies)"},
};

}  // namespace

TEST(ConfigEntries, AsGitReadsThem) {
    for (const auto& c : kCases) EXPECT_EQ(entriesOf(c.text), c.want) << c.what;
}

// The parts of a key as git's readers split it.
TEST(ConfigEntries, SectionSubsectionAndName) {
    const auto entries = configEntries("[remote \"a.b\"]\nurl=1\n[core]\nx\n[Remote.Up]\nfetch=f\n");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    const ConfigEntry &remote = (*entries)[0], &core = (*entries)[1], &old = (*entries)[2];
    EXPECT_EQ(remote.section(), "remote");
    EXPECT_EQ(remote.subsection(), "a.b");
    EXPECT_EQ(remote.name(), "url");
    EXPECT_TRUE(remote.plainHeader);
    EXPECT_EQ(core.subsection(), "");
    EXPECT_EQ(core.name(), "x");
    EXPECT_EQ(old.subsection(), "up");
    EXPECT_FALSE(old.plainHeader);
    const auto quoted = configEntries("[remote \"a\\\"b\"]\nurl=\"x\"\npushurl=y\n");
    ASSERT_TRUE(quoted);
    EXPECT_FALSE((*quoted)[0].plainHeader);
    EXPECT_TRUE((*quoted)[0].quoted);
    EXPECT_FALSE((*quoted)[1].quoted);
}

#ifndef _WIN32
// The table is what git itself lists: each text through real git.
TEST(ConfigEntries, TheTableIsWhatGitLists) {
    const char* git = "/usr/bin/git";
    if (!std::filesystem::exists(git)) GTEST_SKIP() << "no git at " << git;
    const auto dir = std::filesystem::temp_directory_path() / ("zv-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "config";
    for (const auto& c : kCases) {
        std::ofstream(file, std::ios::binary) << c.text;
        const std::string command = std::string(git) + " config --file '" + file.string() + "' --list -z 2>/dev/null";
        FILE* p = ::popen(command.c_str(), "r");
        ASSERT_TRUE(p);
        std::string raw;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) raw.append(buf, n);
        const int status = ::pclose(p);
        // -z: "key\nvalue\0", or "key\0" for a key without a value.
        std::string listed;
        for (size_t at = 0; at < raw.size();) {
            const size_t end = raw.find('\0', at);
            std::string entry = raw.substr(at, end - at);
            if (const size_t lf = entry.find('\n'); lf != std::string::npos) entry[lf] = '=';
            listed += entry + "\n";
            at = end + 1;
        }
        const std::string want = c.want != "(git)" ? c.want : c.gitReads;
        if (want == "(varies)") {
            EXPECT_EQ(status, 0) << c.what;  // read, but not alike by every version
        } else if (want.empty() && c.want == "(git)") {
            EXPECT_NE(status, 0) << c.what;  // git refuses it too
        } else {
            EXPECT_EQ(status, 0) << c.what;
            EXPECT_EQ(listed, want) << c.what;
        }
    }
    std::filesystem::remove_all(dir);
}
#endif
