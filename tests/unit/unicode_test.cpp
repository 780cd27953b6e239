/*
 * Checks UTF-8 and UTF-16 conversion and terminal column counts against literals; malformed input
 * is replaced, not rejected.
 */
#include <gtest/gtest.h>

#include "util/unicode.h"

using namespace zv::util;

TEST(Utf16, InvalidInputBecomesReplacementCharacters) {
    // The literal is split because b is a hex digit and would otherwise extend the \xFF escape.
    EXPECT_EQ(toUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(toUtf16("\xE4\xB8"), u"\uFFFD");           // cut short
    EXPECT_EQ(toUtf16("\xC0\xAF"), u"\uFFFD");           // overlong
    EXPECT_EQ(toUtf16("\xED\xA0\x80"), u"\uFFFD");       // a surrogate
    EXPECT_EQ(toUtf8(u"\xD800x"), "\xEF\xBF\xBDx");      // an unpaired surrogate
    EXPECT_EQ(toUtf8(toUtf16("😀中")), "😀中");
}

TEST(DisplayWidth, ColumnsOnATerminal) {
    EXPECT_EQ(zv::util::displayWidth(""), 0u);
    EXPECT_EQ(zv::util::displayWidth("web-shop"), 8u);
    // Two wide characters and one letter: 2 * 2 + 1 = 5.
    EXPECT_EQ(zv::util::displayWidth("项目a"), 5u);
    EXPECT_EQ(zv::util::displayWidth("e\xcc\x81"), 1u);  // e and a combining acute
    EXPECT_EQ(zv::util::displayWidth("\xff"), 1u);        // U+FFFD
}
