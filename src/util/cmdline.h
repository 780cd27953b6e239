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

// A program's command line split into its words as CommandLineToArgvW
// splits it; the first is the program's path. That path ends at the next
// quote when it starts with one, else at the first blank, and takes
// backslashes as they are. In the arguments after it, 2n backslashes and a
// quote give n backslashes and a quote that opens or closes quoting, 2n+1
// give n and a literal quote, and other backslashes are literal; of a run
// of quotes every third is a literal quote.
std::vector<std::string> splitCommandLine(std::string_view line);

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
