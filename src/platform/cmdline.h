// Command lines for Windows programs, which get one text and split it into
// arguments themselves (CommandLineToArgvW and the C runtimes share the rules).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

// The argument as it must stand in a command line to be read back
// unchanged: as it is when it holds no blank and no quote, else in quotes,
// with backslashes doubled where they precede a quote or the closing quote
// and each quote escaped.
std::string quoteArg(std::string_view arg);

// The arguments, each quoted, separated by one blank.
std::string commandLine(const std::vector<std::string>& args);

}  // namespace zv::platform
