// Finding and running other programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zv::platform {

// The full path of a program found through PATH only, never the current
// folder.
std::optional<std::string> findOnPath(std::string_view name);

// Runs the program (a full path) with the argument vector (args[0] is the
// name it sees), feeds `input` to its standard input, sends its output to
// the null device and waits. Starting it, or an exit status other than 0,
// is an error.
Status runWithInput(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input);

}  // namespace zv::platform
