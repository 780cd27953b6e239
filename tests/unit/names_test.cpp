// Which project names and tags stay inside the space, on both families.
#include <gtest/gtest.h>

#include "space/names.h"

using zv::app::Family;
using zv::app::isProjectName;
using zv::app::isTagName;

namespace {

struct Case {
    const char* name;
    bool posix, windows;
};

}  // namespace

TEST(Names, ProjectNames) {
    const Case cases[] = {
        {"demo", true, true},      {"中文 项目", true, true}, {"a.b", true, true},
        {".hidden", true, true},   {"", false, false},        {".", false, false},
        {"..", false, false},      {"a/b", false, false},     {"../x", false, false},
        {"a\\b", true, false},     {"demo\\", true, false},   {"...", true, false},
        {".. ", true, false},      {"demo.", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isProjectName(c.name, Family::posix), c.posix) << c.name;
        EXPECT_EQ(isProjectName(c.name, Family::windows), c.windows) << c.name;
    }
}

TEST(Names, Tags) {
    const Case cases[] = {
        // plain and nested tags
        {"go", true, true},
        {"a/b", true, true},
        {"a\\b", true, true},
        {"中文 tag", true, true},
        {"_Home", true, false},
        {"a/_home", true, true},
        {"x/../y", false, false},
        // nothing, the space itself, above it or inside _home
        {"", false, false},
        {".", false, false},
        {"./", false, false},
        {"..", false, false},
        {"../../escape", false, false},
        {"a/..", false, false},
        {"_home", false, false},
        {"./_home/x", false, false},
        {"_home/x", false, false},
        {"_home\\x", true, false},
        {"_HOME", true, false},
        {"_home.", true, false},
        {"..\\..\\escape", true, false},
        {"a\\...", true, false},
        // absolute
        {"/etc", false, false},
        {"\\x", true, false},
        {"\\\\server\\share", true, false},
        {"C:x", true, false},
        {"C:\\x", true, false},
        {"C:/x", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTagName(c.name, Family::posix), c.posix) << c.name;
        EXPECT_EQ(isTagName(c.name, Family::windows), c.windows) << c.name;
    }
}
