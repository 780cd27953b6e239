/*
 * Checks the JSON text made from strings and string arrays, comparing it byte for byte with the
 * expected output, including control characters and broken UTF-8.
 */
#include <gtest/gtest.h>

#include "util/json.h"

using zv::util::jsonArray;
using zv::util::jsonString;

TEST(Json, StringsKeepUtf8AndEscapeTheRest) {
    struct Case {
        std::string text, json;
    };
    // Texts with a zero byte need an explicit length: "nul\0x" built without the 5 would end after
    // "nul" and never test the escape.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"two  blanks", R"("two  blanks")"},
        {"中文", "\"中文\""},
        {"😀", "\"😀\""},
        {"q\"b\\", R"("q\"b\\")"},
        {"a\nb\tc\r", R"("a\nb\tc\r")"},
        {std::string("\x1b[2J\x7f", 5), R"("\u001b[2J\u007f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        // bytes that are no UTF-8 become U+FFFD, one for each
        {"\xff", "\"\xEF\xBF\xBD\""},
        {"a\xc3", "\"a\xEF\xBF\xBD\""},                 // cut short
        {"\xc0\xaf", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // overlong
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xe4\xb8x", "\"\xEF\xBF\xBD\xEF\xBF\xBDx\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(Json, ArraysOfNames) {
    EXPECT_EQ(jsonArray({}), "[]");
    // No blank follows the comma.
    EXPECT_EQ(jsonArray({"a", "b c"}), R"(["a","b c"])");
}
