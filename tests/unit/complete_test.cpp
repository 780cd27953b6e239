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
        {{"ls", "-"}, {"-dash"}},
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
        {{"init", ""}, {"bash", "zsh", "fish", "powershell"}},
        {{"init", "P"}, {"POWERSHELL"}},
        // after "--" a program's own words follow
        {{"each", "go", ""}, {"web", "空 tag"}},
        {{"each", "go", "--", ""}, {}},
        {{"each", "--", "git", "st"}, {}},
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
