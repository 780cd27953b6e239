#include <algorithm>
#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/complete.h"

using namespace zv::app;

namespace {

// A space with a few projects and tags; folders answer with what was typed.
class FakeSource : public CompletionSource {
public:
    std::vector<std::string> projects() override {
        return {"-dash", "alpha", "al pha", "beta", "four    spaces", "key=value", "line\nbreak",
                "x:y", "中文"};
    }
    std::vector<std::string> tags() override { return {"go", "web", "空 tag"}; }
    std::vector<std::string> tagsOf(const std::string& project) override {
        asked = project;
        return {"web"};
    }
    std::vector<std::string> folders(const std::string& typed) override {
        return {typed + "dir/"};
    }
    std::string asked;
};

using List = std::vector<std::string>;

TEST(Completion, CandidatesForEachKindOfWord) {
    struct Case {
        Args words;
        List expected;
    };
    const Case cases[] = {
        // command words, in the letter case typed
        {{"im"}, {"import"}},
        {{"--"}, {"--help", "--version"}},
        {{"op"}, {"open"}},
        {{"OP"}, {"OPEN"}},
        {{"Op"}, {"Open"}},
        {{"t"}, {"tag", "tidy"}},
        {{"__"}, {}},  // the shells' own word is not offered
        {{"nothing"}, {}},
        // names as they are spelt, a line each: one holding a break is none
        {{"open", ""}, {"-dash", "alpha", "al pha", "beta", "four    spaces", "key=value", "x:y", "中文"}},
        {{"open", "al"}, {"alpha", "al pha"}},
        {{"open", "Al"}, {}},
        {{"OPEN", "x:"}, {"x:y"}},
        {{"ls", "中"}, {"中文"}},
        {{"ls", "-"}, {"--json", "-h", "--help", "-dash"}},
        {{"ls", "alpha", "-"}, {"--json"}},  // help only as the one word
        {{"ls", "alpha", ""}, {}},
        {{"rm", "al"}, {"alpha", "al pha"}},
        {{"rm", "alpha", ""}, {}},
        // editor and setting words
        {{"open", "alpha", "v"}, {"vs", "vscode"}},
        {{"open", "alpha", "beta", ""}, {}},
        {{"create", "https://host/x.git", "WE"}, {"WEB", "WEBSTORM"}},
        {{"create", "h"}, {}},
        {{"config", "s"}, {"spacelocation", "stalltime"}},
        {{"cfg", "spacelocation", "/tmp/"}, {"/tmp/dir/"}},
        {{"config", "spacelocation", "/tmp/", ""}, {}},
        {{"config", "f"}, {"fetchjobs"}},
        {{"CFG", "T"}, {"TIMEOUT"}},
        {{"config", "jobs", "/tmp/"}, {}},  // a number, no folder
        // adopt: folders, a tag after --tag, its words once a "-" is typed
        {{"adopt", "/tmp/"}, {"/tmp/dir/"}},
        {{"adopt", "/tmp/", "/src/"}, {"/src/dir/"}},
        {{"adopt", "/tmp/", "--tag", ""}, {"go", "web", "空 tag"}},
        {{"adopt", "--tag", "w"}, {"web"}},
        {{"adopt", "--tag", "web", "/s/"}, {"/s/dir/"}},
        {{"adopt", "-"}, {"--tag", "--yes", "--dry-run", "--as", "--verbose", "-h", "--help"}},
        {{"adopt", "/tmp/", "--d"}, {"--dry-run"}},
        // second words and what follows them
        {{"tag", "a"}, {"add"}},
        {{"tag", "ls", ""}, {"go", "web", "空 tag"}},
        {{"tag", "ls", "go", ""}, {"web", "空 tag"}},  // a tag typed is not offered again
        {{"tag", "add", "alpha", ""}, {"go", "web", "空 tag"}},
        {{"tag", "add", "alpha", "web", "go", ""}, {"空 tag"}},
        {{"tag", "add", ""}, {"-dash", "alpha", "al pha", "beta", "four    spaces", "key=value", "x:y", "中文"}},
        {{"tag", "rm", "alpha", ""}, {"web"}},
        {{"tag", "rm", "alpha", "web", ""}, {}},
        {{"tag", "frob", ""}, {}},
        {{"tidy", ""}, {}},
        {{"pu"}, {"pull", "push"}},
        {{"push", "go", ""}, {"web", "空 tag"}},
        {{"init", ""}, {"bash", "zsh", "fish", "powershell"}},
        {{"init", "P"}, {"POWERSHELL"}},
        // after "--" a program's own words follow
        {{"each", "go", ""}, {"web", "空 tag"}},
        {{"each", "go", "--", ""}, {}},
        {{"each", "--", "git", "st"}, {}},
        // every row's options once a "-" is typed, and what their values are
        {{"rm", "demo", "--"}, {"--yes", "--offline", "--help"}},
        {{"rm", "-"}, {"--yes", "--offline", "-h", "--help"}},
        {{"status", "--"}, {"--project", "--dirty", "--json", "--help"}},
        {{"status", "-p", ""}, {"-dash", "alpha", "al pha", "beta", "four    spaces", "key=value", "x:y", "中文"}},
        {{"status", "--project", "b"}, {"beta"}},
        {{"status", "-p", "beta", "w"}, {"web"}},
        {{"fetch", "--json", "-p", "al"}, {"alpha", "al pha"}},
        {{"each", "--dirty", "-p", "a", "g"}, {"go"}},
        {{"create", "u", "--as", ""}, {}},
        {{"create", "u", "--as", "x", "v"}, {"vs", "vscode"}},
        {{"create", "u", "--", "--d"}, {}},
        {{"import", "-"}, {"--dry-run", "--verbose", "-h", "--help"}},
        // after "--" in zv's own commands the arguments go on, options are none
        {{"rm", "--", "-"}, {"-dash"}},
        // before it a name that begins with "-" would be refused: not offered
        {{"rm", ""}, {"alpha", "al pha", "beta", "four    spaces", "key=value", "x:y", "中文"}},
        {{"rm", "--", "-d"}, {"-dash"}},
        // "--" is no option's value
        {{"each", "-p", "--", ""}, {}},
        // help is a name in a first command, unless it is the one word
        {{"open", "--help", "v"}, {"vs", "vscode"}},
        {{"status", "--", "w"}, {"web"}},
        // --json is no argument
        {{"ls", "--json", "be"}, {"beta"}},
        {{"tag", "--json", "ls", "g"}, {"go"}},
    };
    for (const auto& c : cases) {
        FakeSource source;
        EXPECT_EQ(completions(c.words, source), c.expected) << ::testing::PrintToString(c.words);
    }
}

// Every word that names a command is offered, in the order of the table;
// the words spelt as options and the shells' own word only when typed so.
TEST(Completion, EveryCommandWordOfTheTable) {
    List words;
    for (const Command& row : commandTable())
        for (std::string_view w : wordsOf(row))
            if (!w.starts_with("-") && !w.starts_with("__")) words.emplace_back(w);
    FakeSource source;
    EXPECT_EQ(completions({""}, source), words);
    EXPECT_TRUE(std::find(words.begin(), words.end(), "import") != words.end());
}

TEST(Completion, TheProjectOfTagRmIsTakenAsTyped) {
    FakeSource source;
    EXPECT_EQ(completions({"tag", "rm", "my project/", ""}, source), List{"web"});
    // the separator a shell leaves after a folder name is not part of it
    EXPECT_EQ(source.asked, "my project");
}

}  // namespace
