// What the build puts into the program: its version, from the project's
// one version in CMakeLists.txt, and the shells' completion scripts, from
// completion/, for `zv init` to print.
#pragma once

#include <string_view>

namespace zv::app {

extern const std::string_view kVersion;
extern const std::string_view kBashCompletion;
extern const std::string_view kZshCompletion;
extern const std::string_view kFishCompletion;

}  // namespace zv::app
