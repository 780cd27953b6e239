// Which projects a typed part of a name stands for, on both families.
#include <gtest/gtest.h>

#include "shell/jump.h"
#include "space/matching.h"

using zv::app::Family;
using zv::app::projectsMatching;

namespace {

using Names = std::vector<std::string>;

struct Case {
    const char* typed;
    Names posix, windows;
};

}  // namespace

TEST(Jump, TheFirstRuleThatMatchesGivesTheProjects) {
    const Names projects = {"Alpine", "alpha", "alphabet", "beta", "my project", "中文项目",
                            "zeta", "ZETA"};
    const Case cases[] = {
        // the exact name, before names it starts
        {"alpha", {"alpha"}, {"alpha"}},
        // one equal in any letter case
        {"ALPHA", {"alpha"}, {"alpha"}},
        {"Beta", {"beta"}, {"beta"}},
        // two equal in any case: on POSIX both, on Windows the exact one
        // is no other than they are
        {"zeta", {"zeta"}, {"zeta", "ZETA"}},
        {"Zeta", {"zeta", "ZETA"}, {"zeta", "ZETA"}},
        // those starting with it, in any case
        {"my", {"my project"}, {"my project"}},
        {"al", {"Alpine", "alpha", "alphabet"}, {"Alpine", "alpha", "alphabet"}},
        {"ALPHAB", {"alphabet"}, {"alphabet"}},
        // those containing it
        {"PROJ", {"my project"}, {"my project"}},
        {"文", {"中文项目"}, {"中文项目"}},
        {"et", {"alphabet", "beta", "zeta", "ZETA"}, {"alphabet", "beta", "zeta", "ZETA"}},
        // none
        {"gamma", {}, {}},
        {"alphas", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectsMatching(c.typed, projects, Family::posix), c.posix) << c.typed;
        EXPECT_EQ(projectsMatching(c.typed, projects, Family::windows), c.windows) << c.typed;
    }
}

TEST(Jump, ShellNames) {
    using zv::app::Shell;
    using zv::app::shellNamed;
    EXPECT_EQ(shellNamed("bash"), Shell::bash);
    EXPECT_EQ(shellNamed("ZSH"), Shell::zsh);
    EXPECT_EQ(shellNamed("fish"), Shell::fish);
    EXPECT_EQ(shellNamed("PowerShell"), Shell::powershell);
    EXPECT_EQ(shellNamed("pwsh"), Shell::powershell);
    EXPECT_EQ(shellNamed("cmd"), std::nullopt);
    EXPECT_EQ(shellNamed(""), std::nullopt);
}
