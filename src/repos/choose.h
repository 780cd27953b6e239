// Choosing projects for a command that works in many of them: tag words,
// and projects named with -p/--project.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zv::app {

struct Choice {
    std::vector<std::string> projects;  // named with -p; none: every project
    std::vector<std::string> tags;      // the other words
    std::optional<std::string> missingValue;  // the option that ended the line
};

// Reads the words: `-p <names>`, `--project <names>` and `--project=<names>`
// (repeatable) name projects; a value is split at commas unless the whole
// value is one of `known` (a project whose name holds a comma). The other
// words are tags.
Choice readChoice(const std::vector<std::string>& words, const std::vector<std::string>& known);

}  // namespace zv::app
