#include <gtest/gtest.h>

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
