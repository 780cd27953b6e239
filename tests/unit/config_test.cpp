#include <gtest/gtest.h>

#include "cfg/config.h"
#include "cfg/project_config.h"

using namespace zv::cfg;

TEST(OpenMethods, FirstEntryWithTheNameCounts) {
    ProjectConfig c;
    c.Open = {{"demo", "vscode"}, {"Demo", "web"}, {"demo", "go"}};
    EXPECT_EQ(c.GetOpenMethod("demo"), "vscode");
    EXPECT_EQ(c.GetOpenMethod("Demo"), "web");
    EXPECT_EQ(c.GetOpenMethod("demo "), "");

    c.SetOpenMethod("demo", "idea");
    ASSERT_EQ(c.Open.size(), 3u);
    EXPECT_EQ(c.Open[0].Method, "idea");
    EXPECT_EQ(c.Open[2].Method, "go");

    c.SetOpenMethod("web-shop", "");
    ASSERT_EQ(c.Open.size(), 4u);
    EXPECT_EQ(c.Open[3].Name, "web-shop");
    EXPECT_EQ(c.GetOpenMethod("web-shop"), "");
}

TEST(ProjectConfigFile, TheWrittenExample) {
    ProjectConfig c;
    c.SetOpenMethod("demo", "vscode");
    c.SetOpenMethod("web-shop", "idea");
    auto text = encodeProjectConfig(c);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              "a: \"\"\nb: 0\nOpen:\n- Name: demo\n  Method: vscode\n- Name: web-shop\n"
              "  Method: idea\n");
    EXPECT_EQ(*encodeProjectConfig(ProjectConfig{}), "a: \"\"\nb: 0\nOpen: []\n");
}

TEST(ManySettings, PositiveWholeNumbersOnly) {
    struct Case {
        std::string value;
        int64_t want;  // 0: an error naming the key
    } cases[] = {
        {"", 4}, {"1", 1}, {"8", 8}, {"0120", 120}, {"1000000000", 1000000000},
        {"0", 0}, {"-3", 0}, {"+3", 0}, {"2.5", 0}, {"abc", 0}, {"3 ", 0},
        {"true", 0}, {"1000000001", 0}, {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        auto got = positiveSetting("fetchjobs", c.value, 4);
        if (c.want) {
            ASSERT_TRUE(got.ok()) << c.value;
            EXPECT_EQ(*got, c.want) << c.value;
        } else {
            ASSERT_FALSE(got.ok()) << c.value;
            EXPECT_NE(got.error().text.find("fetchjobs"), std::string::npos) << c.value;
        }
    }
}

TEST(ManySettings, ReadAsWrittenAndKeptWhenSaved) {
    auto c = decodeConfig("spacelocation: /w/\njobs: 6\nfetchjobs: abc\ntimeout: 30\n"
                          "stalltime: ~\n");
    ASSERT_TRUE(c.ok()) << c.error().text;
    EXPECT_EQ(c->many.jobs, "6");
    EXPECT_EQ(c->many.fetchjobs, "abc");
    EXPECT_EQ(c->many.timeout, "30");
    EXPECT_EQ(c->many.stalltime, "");
    c->SpaceLocation = "/other/";
    EXPECT_EQ(*encodeConfig(*c),
              "spacelocation: /other/\njobs: 6\nfetchjobs: abc\ntimeout: 30\n");
    EXPECT_EQ(*encodeConfig(Config{}), "spacelocation: \"\"\n");
}
