// Command lines for Windows programs, which get one text and split it into
// arguments themselves (CommandLineToArgvW and the C runtimes share the rules).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zv::util {

// The argument as it must stand in a command line to be read back
// unchanged: as it is when it holds no blank and no quote, else in quotes,
// with backslashes doubled where they precede a quote or the closing quote
// and each quote escaped.
std::string quoteArg(std::string_view arg);

// The arguments, each quoted, separated by one blank.
std::string commandLine(const std::vector<std::string>& args);

// Whether the program is a batch file, which only cmd.exe runs.
bool isBatchFile(std::string_view program);

// The command line for cmd.exe that runs the batch file `script` with the
// arguments after args[0]. cmd.exe reads some characters in a command line
// as its own (& | % ^ < > ( ) " ! and line breaks) whatever the quotes, so
// a script path or an argument that holds one is refused with an error
// naming it; the others are quoted so that each stays one argument.
Result<std::string> batchCommandLine(std::string_view script,
                                     const std::vector<std::string>& args);

}  // namespace zv::util
