// The text rules of paths.
#include <gtest/gtest.h>

#include "util/path_text.h"

using zv::util::normalAbsolutePath;

TEST(PathText, NormalAbsolutePath) {
    const struct {
        const char* path;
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
