/*
 * Error output arrives in chunks, and just its end is kept, within a fixed number of bytes and
 * from the start of a line where there is one. Each text is fed in several chunk sizes and has to
 * leave the same tail, so the result must not depend on where the chunks were split.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

using zv::platform::keepTail;
using zv::platform::kErrorTailBytes;

namespace {

// `count` lines of eight bytes each, numbered from `first`.
std::string lines(size_t count, size_t first = 0) {
    std::string out;
    for (size_t i = first; i < first + count; i++) {
        std::string line = std::to_string(i);
        // Seven digits and a line feed, as in "0000009\n"; a number of more than seven digits
        // would make the subtraction wrap around.
        out += std::string(7 - line.size(), '0') + line + "\n";
    }
    return out;
}

std::string tailOf(const std::string& text, size_t chunkSize) {
    // keepTail works on this string in place, so it carries what was kept from chunk to chunk.
    std::string tail;
    for (size_t at = 0; at < text.size(); at += chunkSize)
        keepTail(tail, std::string_view(text).substr(at, chunkSize));
    return tail;
}

}  // namespace

TEST(ErrorTail, KeepsTheLongestEndThatStartsALine) {
    const size_t fit = kErrorTailBytes / 8;  // lines that fill the bound exactly
    const std::string longLine(kErrorTailBytes + 1808, 'x');
    const struct {
        const char* what;
        std::string text, kept;
    } cases[] = {
        {"short", "a\nb", "a\nb"},
        {"exactly the bound", lines(fit), lines(fit)},
        {"a whole line goes", "zz\n" + lines(fit), lines(fit)},
        {"a cut line goes whole", "zzzz" + lines(fit), lines(fit - 1, 1)},
        {"many lines", lines(3 * fit), lines(fit, 2 * fit)},
        {"one long line", longLine, longLine.substr(1808)},
        {"the end of a long line, then a line", longLine + "\nend\n", "end\n"},
        {"a text that ends with the line break of a cut line", longLine + "\n", ""},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t(1), size_t(7), size_t(100), size_t(4096), c.text.size()}) {
            const std::string kept = tailOf(c.text, chunk);
            EXPECT_EQ(kept.size(), c.kept.size()) << c.what << ", chunks of " << chunk;
            // Compared as a truth value, so a failure does not print two long texts.
            EXPECT_TRUE(kept == c.kept) << c.what << ", chunks of " << chunk;
        }
    }
}
