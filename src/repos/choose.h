// Choosing projects for a command that works in many of them: tag words,
// and projects named with -p/--project.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/state.h"

namespace zv::app {

struct Choice {
    std::vector<std::string> projects;  // named with -p; none: every project
    std::vector<std::string> tags;      // the other words
    std::optional<std::string> missingValue;  // the option that ended the line
};

// Reads the command's words: the values of `-p` (`--project`, repeatable)
// name projects, each split at commas unless the whole value is one of
// `known` (a project whose name holds a comma); the positional words
// before "--" are tags.
Choice readChoice(const Words& words, const std::vector<std::string>& known);

}  // namespace zv::app
