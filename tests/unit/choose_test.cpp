#include <gtest/gtest.h>

#include "repos/choose.h"

using zv::app::readChoice;
using Words = std::vector<std::string>;

TEST(Choice, ProjectsNamedAndTagWords) {
    struct Case {
        Words words, projects, tags;
    };
    const Words known = {"a", "b", "c,d", "e"};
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
    };
    for (const auto& c : cases) {
        const auto got = readChoice(c.words, known);
        EXPECT_EQ(got.projects, c.projects);
        EXPECT_EQ(got.tags, c.tags);
        EXPECT_FALSE(got.missingValue);
    }
    const auto open = readChoice({"work", "-p"}, known);
    ASSERT_TRUE(open.missingValue);
    EXPECT_EQ(*open.missingValue, "-p");
}
