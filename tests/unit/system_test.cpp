// What the commands learn of their environment comes through the system
// they are handed, so that the fake's environment is the one they see.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_system.h"
#include "git/git_runner.h"

using namespace zv::app;
using zv::test::FakeSystem;

TEST(SystemSeam, NoColourTurnsTheColoursOff) {
    const struct {
        bool console;
        std::optional<std::string> noColour;
        bool shown;
    } cases[] = {
        {true, std::nullopt, true},
        {true, "1", false},
        {true, "", true},  // set but empty is as if not set
        {false, std::nullopt, false},
        {false, "1", false},
    };
    for (const auto& c : cases) {
        FakeSystem system;
        system.colours = c.console;
        if (c.noColour) system.environment["NO_COLOR"] = *c.noColour;
        EXPECT_EQ(showsColours(system), c.shown) << c.console << " " << c.noColour.value_or("-");
    }
}

namespace {

bool sets(const EnvVars& vars, std::string_view name) {
    return std::any_of(vars.begin(), vars.end(), [&](const auto& v) { return v.first == name; });
}

}  // namespace

// The user's own ssh command or low-speed limit, in the environment the
// system gives, is left to git.
TEST(SystemSeam, GitsTransportLeftToTheUsersEnvironment) {
    FakeSystem plain;
    const EnvVars quiet = quietGitEnv(plain, "", 30);
    EXPECT_TRUE(sets(quiet, "GIT_SSH_COMMAND"));
    EXPECT_TRUE(sets(quiet, "GIT_HTTP_LOW_SPEED_LIMIT"));

    for (const char* ssh : {"GIT_SSH_COMMAND", "GIT_SSH"}) {
        FakeSystem own;
        own.environment[ssh] = "";  // set, even empty, is the user's
        const EnvVars vars = quietGitEnv(own, "", 30);
        EXPECT_FALSE(sets(vars, "GIT_SSH_COMMAND")) << ssh;
        EXPECT_TRUE(sets(vars, "GIT_HTTP_LOW_SPEED_LIMIT")) << ssh;
    }
    FakeSystem speed;
    speed.environment["GIT_HTTP_LOW_SPEED_LIMIT"] = "10";
    const EnvVars vars = quietGitEnv(speed, "", 30);
    EXPECT_TRUE(sets(vars, "GIT_SSH_COMMAND"));
    EXPECT_FALSE(sets(vars, "GIT_HTTP_LOW_SPEED_LIMIT"));
    EXPECT_FALSE(sets(vars, "GIT_HTTP_LOW_SPEED_TIME"));
}
