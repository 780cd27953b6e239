#include <gtest/gtest.h>

#include "app/command_table.h"
#include "repos/choose.h"

using namespace zv::app;
using List = std::vector<std::string>;

namespace {

// The choice of the words after a command, as its row parses them.
Choice choiceOf(std::string_view command, const List& words, const List& known) {
    const Command* row = rowNamed(commandTable(), command);
    EXPECT_NE(row, nullptr);
    const auto parsed = wordsFor(*row, words);
    EXPECT_TRUE(parsed) << command;
    return parsed ? readChoice(*parsed, known) : Choice{};
}

TEST(Choice, ProjectsNamedAndTagWords) {
    struct Case {
        List words, projects, tags;
    };
    const List known = {"a", "b", "c,d", "e"};
    const Case cases[] = {
        {{}, {}, {}},
        {{"work", "go"}, {}, {"work", "go"}},
        {{"-p", "a", "work", "--project", "b"}, {"a", "b"}, {"work"}},
        {{"--project=a,b", "-p", "e"}, {"a", "b", "e"}, {}},
        // a whole name with a comma wins over splitting
        {{"-p", "c,d"}, {"c,d"}, {}},
        {{"-p", "c,e"}, {"c", "e"}, {}},
        {{"-p", "a,,b,"}, {"a", "b"}, {}},
        // an unknown name is kept, for the caller to say
        {{"-p", "zz"}, {"zz"}, {}},
        // after "--" every word is a tag, one beginning with "-" too
        {{"-p", "a", "--", "-p", "--"}, {"a"}, {"-p", "--"}},
    };
    for (const auto& c : cases) {
        const auto got = choiceOf("status", c.words, known);
        EXPECT_EQ(got.projects, c.projects) << ::testing::PrintToString(c.words);
        EXPECT_EQ(got.tags, c.tags) << ::testing::PrintToString(c.words);
        EXPECT_FALSE(got.missingValue);
    }
    // each: the tags end at "--", where the program begins
    const auto each = choiceOf("each", {"go", "-p", "a", "--", "git", "-p", "x"}, known);
    EXPECT_EQ(each.projects, List{"a"});
    EXPECT_EQ(each.tags, List{"go"});
}

TEST(Choice, AnOptionWithoutItsValue) {
    const List known = {"a"};
    for (const auto& [command, words] : {std::pair<std::string_view, List>{"status", {"work", "-p"}},
                                         {"export", {"--project"}},
                                         {"each", {"-p", "--", "ls"}}}) {
        const auto got = choiceOf(command, words, known);
        ASSERT_TRUE(got.missingValue) << command;
        EXPECT_EQ(*got.missingValue, words.back() == "ls" ? "-p" : words.back());
    }
}

}  // namespace
