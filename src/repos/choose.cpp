/*
 * Sorts command words into project names and tags in one pass from left to right. A value equal to
 * a known name is kept whole; others are cut at their commas.
 */
#include "repos/choose.h"

#include <algorithm>
#include <string_view>

namespace zv::app {

Choice readChoice(const std::vector<std::string>& words, const std::vector<std::string>& known) {
    Choice out;
    auto take = [&](const std::string& value) {
        if (std::find(known.begin(), known.end(), value) != known.end()) {
            out.projects.push_back(value);
            return;
        }
        size_t start = 0;
        while (start <= value.size()) {
            size_t comma = value.find(',', start);
            if (comma == std::string::npos) comma = value.size();
            // Empty pieces are dropped: "a,,b," gives a and b, and an empty piece at the end gives
            // nothing.
            if (comma > start) out.projects.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    };
    constexpr std::string_view kLong = "--project=";
    for (size_t i = 0; i < words.size(); i++) {
        const std::string& w = words[i];
        if (w == "-p" || w == "--project") {
            if (i + 1 == words.size()) {
                out.missingValue = w;
                break;
            }
            // Steps over the value, so that the loop does not read it again as a tag.
            take(words[++i]);
        } else if (w.starts_with(kLong)) {
            take(w.substr(kLong.size()));
        } else {
            out.tags.push_back(w);
        }
    }
    return out;
}

}  // namespace zv::app
