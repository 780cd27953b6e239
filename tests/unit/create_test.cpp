/*
 * Text is turned into text here, with no git and no child process: the last segment of a
 * repository address becomes a project name, and a child's output is echoed line by line up to a
 * length limit. The path family is an argument, so the rules of both systems run on either one.
 * The echo keeps state between pieces, so its helper makes one object per output, feeds it in
 * order and calls finish once at the end.
 */
#include <gtest/gtest.h>

#include "space/create.h"

using zv::app::getNameFromGitUrl;
using zv::app::LineEcho;

TEST(GetNameFromGitUrl, Table) {
    // Trailing slashes go first, then all up to the last "/", then one ".git" in lower case:
    // "tool.git//" becomes "tool.git", then "tool". A colon or a space does not cut, and a name
    // can come out empty.
    const std::pair<std::string, std::string> cases[] = {
        {"https://host/group/tool.git", "tool"},
        {"https://host/group/tool", "tool"},
        {"https://host/group/tool.GIT", "tool.GIT"},
        {"https://host/group/tool.git.git", "tool.git"},
        {"https://host/group/tool/", "tool"},
        {"https://host/group/tool.git//", "tool"},
        {"/srv/repo.git/", "repo"},
        {"///", ""},
        {"https://host/group/.git", ""},
        {"git@host:group/tool.git", "tool"},
        {"tool.git", "tool"},
        {"tool", "tool"},
        {".git", ""},
        {"git", "git"},
        {"", ""},
        {"C:\\repos\\tool.git", "C:\\repos\\tool"},
        {"https://host/My Tool:v2.git", "My Tool:v2"},
        {"https://host/中文.git", "中文"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(getNameFromGitUrl(url, zv::app::Family::posix), name) << url;
}

// Windows cuts a path of its file system at a "\" too; other words keep
// the rule of URLs.
TEST(GetNameFromGitUrl, WindowsPaths) {
    // A "\" cuts only after a letter, a colon and a separator, or after two leading backslashes;
    // "C:beta.git" has no separator after the colon and loses just its ending.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\src\\beta.git", "beta"},
        {"z:\\tmp\\remotes\\beta.git", "beta"},
        {"C:\\src\\beta", "beta"},
        {"C:\\src\\beta\\", "beta"},
        {"C:\\src\\beta.git\\/", "beta"},
        {"C:/src\\beta.git", "beta"},
        {"C:\\src/beta.git", "beta"},
        {"\\\\server\\share\\beta.git", "beta"},
        {"\\\\server\\share\\", "share"},
        {"C:\\", "C:"},  // no name of its own: refused as a project name
        // not a drive path nor a UNC path
        {"https://host/a\\b.git", "a\\b"},
        {"src\\beta.git", "src\\beta"},
        {"1:\\src\\beta.git", "1:\\src\\beta"},
        {"C:beta.git", "C:beta"},
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(getNameFromGitUrl(url, zv::app::Family::windows), name) << url;
    EXPECT_EQ(getNameFromGitUrl("\\\\server\\share\\beta.git", zv::app::Family::posix),
              "\\\\server\\share\\beta");
}

namespace {

struct Echoed {
    std::string text;
    bool ended = false;
};

// Feeds the output in pieces of `piece` bytes (all at once for 0).
Echoed echo(const std::string& output, size_t piece = 0) {
    LineEcho e;
    Echoed r;
    // One more than the size gives a single pass, and keeps the step above zero for empty output.
    if (piece == 0) piece = output.size() + 1;
    for (size_t at = 0; at < output.size(); at += piece) {
        // Feeding goes on after a false return, so a line that comes after the overlong one would
        // show up in the text if it were echoed.
        if (!e.feed(std::string_view(output).substr(at, piece), r.text)) r.ended = true;
    }
    r.text += e.finish();
    return r;
}

}  // namespace

TEST(LineEcho, LinesAndTheirEnds) {
    // The carriage return counts towards the limit although it is dropped: 65534 bytes and CR make
    // 65535 and pass, 65535 and CR make 65536 and end the echo.
    const std::string x65535(65535, 'x'), x65536(65536, 'x');
    struct Case {
        std::string name, output, echoed;
        bool ended;
    };
    const Case cases[] = {
        {"nothing", "", "", false},
        {"lines", "one\ntwo\n", "one\ntwo\n", false},
        {"empty lines", "\n\nx\n", "\n\nx\n", false},
        {"last line without a line feed", "one\ntwo", "one\ntwo\n", false},
        {"one carriage return before the line feed dropped", "a\r\nb\r\r\n", "a\nb\r\n", false},
        {"a carriage return elsewhere stays", "a\rb\n", "a\rb\n", false},
        {"65535 bytes echoed", x65535 + "\nnext\n", x65535 + "\nnext\n", false},
        {"65534 bytes and CR LF", x65535.substr(1) + "\r\nnext\n",
         x65535.substr(1) + "\nnext\n", false},
        {"65535 bytes and CR LF: over the limit", x65535 + "\r\nnext\n", "", true},
        {"65536 bytes end the echo", "before\n" + x65536 + "\nafter\n", "before\n", true},
        {"65536 bytes without a line feed at the end", "before\n" + x65536, "before\n", true},
        {"65535 bytes without a line feed at the end", x65535, x65535 + "\n", false},
        {"output after an overlong line", x65536 + "y\n" + x65535 + "\n", "", true},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(4096), size_t(65536)}) {
            // Skips just the last case, of 131074 bytes, when fed byte by byte.
            if (piece == 1 && c.output.size() > 70000) continue;
            auto r = echo(c.output, piece);
            EXPECT_EQ(r.text, c.echoed) << c.name << ", pieces of " << piece;
            EXPECT_EQ(r.ended, c.ended) << c.name << ", pieces of " << piece;
        }
    }
}
