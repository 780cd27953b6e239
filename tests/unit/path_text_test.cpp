// The text rules of paths.
#include <gtest/gtest.h>

#include "util/path_text.h"

using zv::util::normalAbsolutePath;

// Each .. takes away the step before it, and at the root there is nothing to take, so it vanishes
// there. In /../a/../../b/./ the first .. is dropped, a is taken back by the second, the third is
// dropped again and the single dot is skipped, which leaves /b.
TEST(PathText, NormalAbsolutePath) {
    const struct {
        const char* path;
        // The normal form has no separator at its end, except for the root, which stays /.
        const char* normal;
    } cases[] = {
        {"/", "/"},
        {"/a/b", "/a/b"},
        {"/a/b/", "/a/b"},
        {"/a//b///c", "/a/b/c"},
        {"/a/./b/.", "/a/b"},
        {"/./.", "/"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/..", "/a"},
        {"/a/b/../../..", "/"},
        {"/..", "/"},
        {"/../a/../../b/./", "/b"},
        {"/w/rel/./dir/../x", "/w/rel/x"},
        // steps that only begin with dots are names
        {"/a/.../..b/.c/b..", "/a/.../..b/.c/b.."},
        {"/中文 dir/x/../y", "/中文 dir/y"},
        // a backslash is a character of a name here
        {"/a\\..\\b/c", "/a\\..\\b/c"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalAbsolutePath(c.path), c.normal) << c.path;
}

namespace {

using zv::util::PathFamily;
constexpr PathFamily kPosix = PathFamily::posix;
constexpr PathFamily kWindows = PathFamily::windows;

// One path, and what each family's rule gives for it.
template <typename T>
struct ByFamily {
    const char* path;
    T posix;
    T windows;
};

}  // namespace

TEST(PathText, IsAbsolute) {
    const ByFamily<bool> cases[] = {
        {"", false, false},
        {"/", true, true},
        {"/a/b", true, true},
        {"\\a", false, true},
        {"\\\\server\\share", false, true},
        {"C:\\x", false, true},
        {"C:x", false, true},  // a folder of the drive's own: not taken from here
        {"c:", false, true},
        {"a/b", false, false},
        {"a:b", false, true},  // whatever comes before the ":" is taken for a drive
        {"ab:c", false, false},
        {"./a", false, false},
        {"~/a", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::util::isAbsolute(c.path, kPosix), c.posix) << c.path;
        EXPECT_EQ(zv::util::isAbsolute(c.path, kWindows), c.windows) << c.path;
    }
}

TEST(PathText, LastStep) {
    const ByFamily<const char*> cases[] = {
        {"", "", ""},
        {"/", "", ""},
        {"name", "name", "name"},
        {"/a/b", "b", "b"},
        {"/a/b/", "b", "b"},
        {"/a/b//", "b", "b"},
        {"a\\b", "a\\b", "b"},
        {"a/b\\", "b\\", "b"},
        {"C:\\w\\demo.git", "C:\\w\\demo.git", "demo.git"},
        {"C:", "C:", "C:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::util::lastStep(c.path, kPosix), c.posix) << c.path;
        EXPECT_EQ(zv::util::lastStep(c.path, kWindows), c.windows) << c.path;
    }
}

TEST(PathText, FirstAndLastSeparator) {
    // The answer when there is no separator, so a caller has to test for it before using the
    // result as an index.
    constexpr size_t none = std::string::npos;
    const struct {
        const char* path;
        // Offsets count from zero. In a\b/c\d the slash is at 3 and the backslashes are at 1 and
        // 5, so posix gives 3 twice and windows gives 1 and 5.
        size_t firstPosix, firstWindows, lastPosix, lastWindows;
    } cases[] = {
        {"", none, none, none, none},
        {"a", none, none, none, none},
        {"/a/.git", 0, 0, 2, 2},
        {"a\\.git", none, 1, none, 1},
        {"a\\b/c\\d", 3, 1, 3, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::util::firstSeparatorAt(c.path, kPosix), c.firstPosix) << c.path;
        EXPECT_EQ(zv::util::firstSeparatorAt(c.path, kWindows), c.firstWindows) << c.path;
        EXPECT_EQ(zv::util::lastSeparatorAt(c.path, kPosix), c.lastPosix) << c.path;
        EXPECT_EQ(zv::util::lastSeparatorAt(c.path, kWindows), c.lastWindows) << c.path;
    }
}

// Adding and dropping are not exact opposites under windows: a final / is enough for
// withEndSeparator to add nothing, yet withoutEndSeparator leaves demo/ as it is.
TEST(PathText, FinalSeparator) {
    const ByFamily<bool> ends[] = {
        {"", false, false}, {"/", true, true}, {"a/", true, true},
        {"a\\", false, true}, {"a", false, false}, {"a/b", false, false},
    };
    for (const auto& c : ends) {
        EXPECT_EQ(zv::util::endsWithSeparator(c.path, kPosix), c.posix) << c.path;
        EXPECT_EQ(zv::util::endsWithSeparator(c.path, kWindows), c.windows) << c.path;
    }
    // Added in the family's own writing, unless one of either kind is there.
    const ByFamily<const char*> added[] = {
        {"", "/", "\\"},
        {"a", "a/", "a\\"},
        {"a/", "a/", "a/"},
        {"a\\", "a\\/", "a\\"},
    };
    // An empty path gains a separator too, which under posix turns it into the root.
    for (const auto& c : added) {
        EXPECT_EQ(zv::util::withEndSeparator(c.path, kPosix), c.posix) << c.path;
        EXPECT_EQ(zv::util::withEndSeparator(c.path, kWindows), c.windows) << c.path;
    }
    // One dropped, as a shell's completion of a name leaves it: the
    // family's own writing only.
    const ByFamily<const char*> dropped[] = {
        {"demo", "demo", "demo"},
        {"demo/", "demo", "demo/"},
        {"demo\\", "demo\\", "demo"},
        {"demo//", "demo/", "demo//"},
        {"/", "", "/"},
    };
    // The root gets no special care when one is dropped: under posix / becomes empty, so a caller
    // that may hold the root needs withoutEndSeparators instead.
    for (const auto& c : dropped) {
        EXPECT_EQ(zv::util::withoutEndSeparator(c.path, kPosix), c.posix) << c.path;
        EXPECT_EQ(zv::util::withoutEndSeparator(c.path, kWindows), c.windows) << c.path;
    }
    // All dropped, but the top keeps its own.
    const ByFamily<const char*> trimmed[] = {
        {"", "", ""},
        {"/", "/", "/"},
        {"//", "/", "/"},
        {"\\\\", "\\\\", "\\"},
        {"/a/b//", "/a/b", "/a/b"},
        {"C:\\a\\/", "C:\\a\\", "C:\\a"},
    };
    // Under windows both kinds go, so C:\a\/ loses two characters; under posix the backslash stops
    // the trimming after one.
    for (const auto& c : trimmed) {
        EXPECT_EQ(zv::util::withoutEndSeparators(c.path, kPosix), c.posix) << c.path;
        EXPECT_EQ(zv::util::withoutEndSeparators(c.path, kWindows), c.windows) << c.path;
    }
}

// The results match withEndSeparator followed by the name: under windows /w gains a backslash,
// while /w/ gains nothing. An empty folder therefore gives a path from the root, /a, and an empty
// name leaves the separator at the end.
TEST(PathText, JoinedPath) {
    const struct {
        const char* folder;
        const char* name;
        const char* posix;
        const char* windows;
    } cases[] = {
        {"/w", "a", "/w/a", "/w\\a"},
        {"/w/", "a", "/w/a", "/w/a"},
        {"C:\\w", ".git", "C:\\w/.git", "C:\\w\\.git"},
        {"C:\\w\\", ".git", "C:\\w\\/.git", "C:\\w\\.git"},
        {"", "a", "/a", "\\a"},
        {"/w", "", "/w/", "/w\\"},
        {"/w", "a/b", "/w/a/b", "/w\\a/b"},  // the name is taken as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zv::util::joinedPath(c.folder, c.name, kPosix), c.posix) << c.folder;
        EXPECT_EQ(zv::util::joinedPath(c.folder, c.name, kWindows), c.windows) << c.folder;
    }
}

TEST(PathText, SameName) {
    const struct {
        const char* a;
        const char* b;
        bool posix;
        bool windows;
    } cases[] = {
        {"demo", "demo", true, true},
        {"Demo", "dEMO", false, true},
        {"C:\\W\\demo", "c:/w/DEMO", false, true},
        {"a/b", "a\\b", false, true},
        {"demo", "demo ", false, false},
        {"", "", true, true},
        // letter case is ASCII's alone: other letters are compared as bytes
        {"\xc3\x84", "\xc3\xa4", false, false},
        {"a\\b", "a\\b", true, true},
    };
    // Keys must agree with sameName in both directions: a looser key would merge two different
    // names in a set, and a stricter one would let the same name in twice. Demo and dEMO need
    // equal keys under windows and different ones under posix.
    for (const auto& c : cases) {
        EXPECT_EQ(zv::util::sameName(c.a, c.b, kPosix), c.posix) << c.a << " " << c.b;
        EXPECT_EQ(zv::util::sameName(c.a, c.b, kWindows), c.windows) << c.a << " " << c.b;
        // the key of a set agrees with the comparison
        EXPECT_EQ(zv::util::nameKey(c.a, kPosix) == zv::util::nameKey(c.b, kPosix), c.posix);
        EXPECT_EQ(zv::util::nameKey(c.a, kWindows) == zv::util::nameKey(c.b, kWindows), c.windows);
    }
}
