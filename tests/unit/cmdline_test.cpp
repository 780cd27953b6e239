/*
 * Checks how Windows command lines are built from arguments and taken apart again. Tables fix the
 * exact text for single arguments and whole lines, and random arguments make the round trip
 * through commandLine. Results are read back by splitArgs, a second splitter written here, so that
 * a mistake shared by the quoting and splitting code under test would still show. The last tests
 * cover batch files, whose line passes through cmd.exe first and so follows stricter rules.
 */
#include <random>

#include <gtest/gtest.h>

#include "util/cmdline.h"

using zv::util::commandLine;
using zv::util::quoteArg;
using zv::util::splitCommandLine;

namespace {

// How Windows programs split a command line after the program's name
// (CommandLineToArgvW and the C runtime): 2n backslashes and a quote give
// n backslashes and open or close quoting, 2n+1 and a quote give n and a
// literal quote, other backslashes are literal.
std::vector<std::string> splitArgs(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        // The end is tested after the blanks are skipped, so trailing blanks add no empty
        // argument. A pair of quotes still yields one, because its word has begun.
        if (i == line.size()) return out;
        std::string arg;
        bool quoted = false;
        // A blank ends the word only outside quotes. An unclosed quote runs to the end of the
        // line.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') n++, i++;
            if (i < line.size() && line[i] == '"') {
                // Three backslashes and a quote give n = 3: one backslash is kept here, and the
                // odd one left over makes the quote literal.
                arg.append(n / 2, '\\');
                if (n % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes is a quote
                    // Steps over the first quote of the pair, and the increment below over the
                    // second. Quoting stays open.
                    i++;
                } else {
                    // Turning quoting on or off does not end the word: d"e f"g is the single
                    // argument "de fg".
                    quoted = !quoted;
                }
                i++;
            } else {
                arg.append(n, '\\');
                // After backslashes the next character is left for the loop to test again, since
                // it may be a blank that ends the word.
                if (i < line.size() && n == 0) arg += line[i++];
            }
        }
        out.push_back(arg);
    }
}

}  // namespace

TEST(QuoteArg, Table) {
    // Backslashes are doubled only before a quote, the closing one included. A path without blanks
    // therefore keeps its single final backslash, while the same path with a blank in it ends in
    // two.
    const std::pair<std::string, std::string> cases[] = {
        {R"(C:\ws\_home\demo\)", R"(C:\ws\_home\demo\)"},
        {R"(C:\Program Files\Microsoft VS Code\Code.exe)",
         R"("C:\Program Files\Microsoft VS Code\Code.exe")"},
        {R"(C:\My Work\_home\demo\)", R"("C:\My Work\_home\demo\\")"},
        {R"(C:\My Work\_home\demo\\)", R"("C:\My Work\_home\demo\\\\")"},
        {"", R"("")"},
        {"a b", R"("a b")"},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\b c)", R"("a\\b c")"},
        {R"(-c core.sshCommand=x)", R"("-c core.sshCommand=x")"},
        {"中文 路径\\", "\"中文 路径\\\\\""},
        {"https://host/group/tool.git", "https://host/group/tool.git"},
    };
    for (const auto& [arg, quoted] : cases) {
        EXPECT_EQ(quoteArg(arg), quoted) << arg;
        EXPECT_EQ(splitArgs("x " + quoted), (std::vector<std::string>{"x", arg})) << arg;
    }
}

TEST(QuoteArg, AnyArgumentsComeBackUnchanged) {
    // The fixed seed gives the same arguments on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Mostly the characters with a meaning in quoting, so that short strings often hold runs of
    // backslashes before quotes and blanks.
    const std::string alphabet = "ab \\\"\t";
    for (int round = 0; round < 5000; round++) {
        // The first word is a plain name because splitCommandLine reads it by the rules for a
        // program's path, where backslashes escape nothing.
        std::vector<std::string> args{"prog"};
        int count = 1 + int(rng() % 4);
        for (int i = 0; i < count; i++) {
            std::string a;
            // Lengths run from 0 to 7, so empty arguments occur too.
            size_t len = rng() % 8;
            for (size_t j = 0; j < len; j++) a += alphabet[rng() % alphabet.size()];
            args.push_back(a);
        }
        ASSERT_EQ(splitArgs(commandLine(args)), args) << commandLine(args);
        ASSERT_EQ(splitCommandLine(commandLine(args)), args) << commandLine(args);
    }
}

// The words of whole command lines, the program's path first, as
// CommandLineToArgvW gives them.
TEST(SplitCommandLine, Table) {
    using Words = std::vector<std::string>;
    // In "a""b" c the doubled quote adds a quote and closes the quoting, b follows, and the next
    // quote opens it again up to the end of the line. The result is one argument, a"b c.
    const std::pair<std::string, Words> cases[] = {
        {"zv.exe", {"zv.exe"}},
        {"", {""}},
        {"zv.exe  ls\t demo  ", {"zv.exe", "ls", "demo"}},
        // the program's path: up to the next quote, backslashes as they are
        {R"("C:\Program Files\zv\zv.exe" ls)", {R"(C:\Program Files\zv\zv.exe)", "ls"}},
        {R"("C:\a b\"ls)", {R"(C:\a b\)", "ls"}},
        {R"(C:\zv\zv.exe tag)", {R"(C:\zv\zv.exe)", "tag"}},
        {R"("C:\open ended)", {R"(C:\open ended)"}},
        // the arguments
        {R"(zv "a b c" d e)", {"zv", "a b c", "d", "e"}},
        {R"(zv "ab\"c" "\\" d)", {"zv", R"(ab"c)", "\\", "d"}},
        {R"(zv a\\\b d"e f"g h)", {"zv", R"(a\\\b)", "de fg", "h"}},
        {R"(zv a\\\"b c d)", {"zv", R"(a\"b)", "c", "d"}},
        {R"(zv a\\\\"b c" d e)", {"zv", R"(a\\b c)", "d", "e"}},
        {R"(zv C:\ws\_home\demo\ x)", {"zv", R"(C:\ws\_home\demo\)", "x"}},
        {R"(zv "" "")", {"zv", "", ""}},
        {R"(zv a"b"" c d)", {"zv", R"(ab")", "c", "d"}},
        {R"(zv """a b""")", {"zv", R"("a)", R"(b")"}},
        // a doubled quote inside quotes is a quote and ends the quoting
        {R"(zv "a""b" c)", {"zv", R"(a"b c)"}},
        {R"(zv "open ended)", {"zv", "open ended"}},
        {"zv \"中文 路径\" 标签", {"zv", "中文 路径", "标签"}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(splitCommandLine(line), words) << line;
}

using zv::util::batchCommandLine;
using zv::util::isBatchFile;

TEST(BatchFiles, AreKnownByTheirExtensionInAnyCase) {
    EXPECT_TRUE(isBatchFile("C:\\bin\\git.cmd"));
    EXPECT_TRUE(isBatchFile("C:\\bin\\git.BAT"));
    EXPECT_FALSE(isBatchFile("C:\\bin\\git.exe"));
    EXPECT_FALSE(isBatchFile("cmd"));
}

TEST(BatchFiles, ArgumentsStayWholeAndCmdSeesNothingOfItsOwn) {
    // The first argument, the program's name, gives way to the batch file's path. With /s, cmd
    // removes the outermost pair of quotes and leaves the inner ones as they are.
    auto line = batchCommandLine("C:\\my bin\\git.cmd",
                                 {"git", "clone", "--", "https://h/a b;c=d.git", "C:\\ws\\_home\\x\\"});
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(*line,
              "cmd.exe /d /e:on /v:off /s /c \"\"C:\\my bin\\git.cmd\" clone -- "
              "\"https://h/a b;c=d.git\" C:\\ws\\_home\\x\\\"");
    // a quoted argument ending in a backslash keeps it for a program the
    // batch file hands %* to
    auto quoted = batchCommandLine("git.cmd", {"git", "C:\\a b\\", ""});
    ASSERT_TRUE(quoted.ok());
    EXPECT_EQ(*quoted, "cmd.exe /d /e:on /v:off /s /c \"\"git.cmd\" \"C:\\a b\\\\\" \"\"\"");

    // These are refused, not escaped: cmd gives them meanings of its own, and %PATH%, for one, is
    // expanded even inside quotes.
    for (const char* bad : {"a&calc", "a|b", "%PATH%", "a^b", "a<b", "a>b", "(a", "a)", "a\"b",
                            "a!b", "a\nb", "a\rb"}) {
        auto refused = batchCommandLine("git.cmd", {"git", "clone", bad});
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_NE(refused.error().text.find(bad), std::string::npos) << bad;
    }
    // The batch file's own path is held to the same rule as its arguments.
    EXPECT_FALSE(batchCommandLine("C:\\a&b\\git.cmd", {"git"}).ok());
}
