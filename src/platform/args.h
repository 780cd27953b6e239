// The command line as UTF-8 words; the first is the program's path.
#pragma once

#include <string>
#include <vector>

namespace zv::platform {

std::vector<std::string> commandLineArgs(int argc, char** argv);

}  // namespace zv::platform
