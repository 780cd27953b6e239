// Which project names and tags stay inside the space, on both families.
#include <gtest/gtest.h>

#include "space/names.h"

using zv::app::Family;
using zv::app::isNewProjectName;
using zv::app::isNewTagName;
using zv::app::isProjectName;
using zv::app::isReservedName;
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

// Names the tool makes (a project it clones or adopts, a tag it adds) that
// some system sharing the space would take for git's own folder, so that
// git in `_home` or at the top of the space would read the author's
// repository: refused on both families.
TEST(Names, MadeNamesAreNeverGitsFolder) {
    const Case cases[] = {
        {"tool", true, true},
        {"git", true, true},
        {".github", true, true},
        {".gitignore", true, true},
        {"x.git", true, true},
        {".git-x", true, true},
        {"a~b", true, true},
        {"name~", true, true},
        {"abcdefgh~1", true, true},  // the "~" comes after the eighth character
        {"abcdefg~1", true, true},   // its digit does
        {"v1.0", true, true},
        {"\u200c", true, true},     // an ignored code point alone is a name
        // git's own folder in any letter case
        {".git", false, false},
        {".GIT", false, false},
        {".Git", false, false},
        // Windows drops dots and blanks at the end
        {".git.", false, false},
        {".git ", false, false},
        {".git. .", false, false},
        {"tool.", false, false},
        {"tool ", false, false},
        // 8.3 short names
        {"GIT~1", false, false},
        {"git~1", false, false},
        {"git~12", false, false},
        {"PROGRA~1.TXT", false, false},
        {"abcdef~1", false, false},
        {"~1", false, false},
        // code points HFS+ ignores
        {".g\u200cit", false, false},
        {"\u200e.git", false, false},
        {".git\u202e", false, false},
        {".G\u206aIT", false, false},
        {"\ufeff.git", false, false},
        {".gi\u200ft\u206f", false, false},
        // a stream of the folder (NTFS)
        {".git::$INDEX_ALLOCATION", false, false},
        {".GIT:x", false, false},
        {".git . ::$INDEX_ALLOCATION", false, false},
        // a leading "-" would be taken for an option; inside a name it is none
        {"-x", false, false},
        {"--help", false, false},
        {"-", false, false},
        {"a-b", true, true},
        {"x-", true, true},
    };
    for (const auto& c : cases) {
        for (auto family : {Family::posix, Family::windows}) {
            const bool want = family == Family::posix ? c.posix : c.windows;
            EXPECT_EQ(isNewProjectName(c.name, family), want) << c.name;
            EXPECT_EQ(isNewTagName(c.name, family), want) << c.name;
        }
    }
    // A name already in the space is still found: it can be opened or removed.
    EXPECT_TRUE(isProjectName(".git", Family::posix));
    EXPECT_TRUE(isProjectName("tool.", Family::posix));
    EXPECT_TRUE(isProjectName("GIT~1", Family::windows));
    EXPECT_TRUE(isProjectName("-old", Family::posix));
    EXPECT_TRUE(isTagName("-old", Family::windows));
    // What the other rules refuse stays refused.
    for (const char* name : {"", "..", "a/b", ".zv-tmp-x", ".zv-lock-x"})
        EXPECT_FALSE(isNewProjectName(name, Family::posix)) << name;
    EXPECT_FALSE(isNewTagName("_home", Family::posix));
    EXPECT_FALSE(isNewTagName("a/.git", Family::posix));
}

// The tool's temporary and lock files are never a project or a tag; on
// Windows in any letter case, since the system takes them for one file.
TEST(Names, TheToolsOwnNames) {
    const Case cases[] = {
        {".zv-tmp-clone-0123", true, true},
        {".zv-lock-clone-0123", true, true},
        {".zv-tmp-", true, true},
        {".zv-lock-", true, true},
        {".ZV-TMP-clone-0123", false, true},
        {".Zv-Lock-clone-0123", false, true},
        {".zv-tmp", false, false},
        {".zv-lockfile", false, false},
        {"x.zv-tmp-", false, false},
        {"tool", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isReservedName(c.name, Family::posix), c.posix) << c.name;
        EXPECT_EQ(isReservedName(c.name, Family::windows), c.windows) << c.name;
        EXPECT_EQ(isProjectName(c.name, Family::posix), !c.posix) << c.name;
        EXPECT_EQ(isProjectName(c.name, Family::windows), !c.windows) << c.name;
        EXPECT_EQ(isTagName(std::string("go/") + c.name, Family::windows), !c.windows) << c.name;
    }
}
