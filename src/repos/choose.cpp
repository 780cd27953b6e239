/*
 * Sorts a command's words into project names, tags and an option left without its value; a name
 * that is not in `known` is passed on like the others, and nothing is printed.
 */
#include "repos/choose.h"

#include <algorithm>

namespace zv::app {

Choice readChoice(const Words& words, const std::vector<std::string>& known) {
    Choice out;
    for (const std::string& value : words.values("-p")) {
        if (std::find(known.begin(), known.end(), value) != known.end()) {
            out.projects.push_back(value);
            continue;
        }
        size_t start = 0;
        // Empty pieces are dropped, so "a,,b" gives a and b; after the last piece `start` is size
        // + 1, which ends the loop.
        while (start <= value.size()) {
            size_t comma = value.find(',', start);
            if (comma == std::string::npos) comma = value.size();
            if (comma > start) out.projects.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    }
    const auto tags = words.from(0).first(words.dashes());
    out.tags.assign(tags.begin(), tags.end());
    out.missingValue = words.missingValue();
    return out;
}

}  // namespace zv::app
