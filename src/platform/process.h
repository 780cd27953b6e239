// Finding and running other programs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zv::platform {

// The full path of a program found through PATH only, never the current
// folder or the tool's own; on Windows with the extensions PATHEXT lists.
std::optional<std::string> findOnPath(std::string_view name);

// Whether a program name names a folder too; one without is looked up on
// PATH.
bool hasFolder(std::string_view program);

// The program to start: a name with a folder as it is, a bare name through
// findOnPath. A bare name that PATH does not have is an error naming it.
Result<std::string> programPath(const std::string& program);

// Runs the program (a full path) with the argument vector (args[0] is the
// name it sees), feeds `input` to its standard input, sends its output to
// the null device and waits. Starting it, or an exit status other than 0,
// is an error. POSIX only, for the clipboard programs.
Status runWithInput(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input);

// What the program writes to its standard output, piece by piece as it
// arrives. Answers false when it wants no more.
using OutputSink = std::function<bool(std::string_view)>;

// How much of a program's standard error runReadingOutput keeps: its end,
// where a failing program says why.
inline constexpr size_t kErrorTailBytes = 8192;

// Where a program that runReadingOutput starts writes its standard error.
enum class ErrorTo {
    tail,     // a pipe whose end is kept (the null device without a tail)
    console,  // the tool's own standard error, as the program writes it
};

// Runs the program (a full path) with the argument vector, standard input
// on the null device and standard output on a pipe read into `sink`, and
// waits for its end. Once the sink wants no more the rest is read and
// dropped, so the program never blocks on a full pipe. Standard error goes
// to a pipe of its own, read at the same time, whose last kErrorTailBytes
// are kept in `errorTail` (to the null device when that is null or the
// pipe cannot be made), or, with ErrorTo::console, goes straight to the
// tool's own standard error. When the output pipe cannot be made, `pipeFailed`
// gets the error and the program runs with its output on the null device.
// Gives the exit status (on POSIX 128 + the signal when a signal ended
// it); an error when the program cannot be started or waited for.
Result<uint32_t> runReadingOutput(const std::string& program,
                                  const std::vector<std::string>& args, const OutputSink& sink,
                                  const std::function<void(const Error&)>& pipeFailed,
                                  std::string* errorTail = nullptr,
                                  ErrorTo errorTo = ErrorTo::tail);

// Runs the program (a full path) on the tool's own three standard streams
// and waits for its end: a program that works on the console (a terminal
// editor). It starts in `folder`, or in the tool's own current folder when
// that is empty. Gives its exit status (on POSIX 128 + the signal when a
// signal ended it); an error when it cannot be started or waited for.
Result<uint32_t> runOnConsole(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder = {});

// What a program wrote to its standard output, and how it ended.
struct Captured {
    uint32_t status = 0;
    std::string output;
};

// Runs the program (a full path) with `input` on its standard input, its
// standard output read whole and its standard error the tool's own: a
// picker that shows its choices on the console and prints the one chosen.
Result<Captured> runCapturing(const std::string& program, const std::vector<std::string>& args,
                              std::string_view input);

// Appends `chunk` to `tail`, keeping the longest end of all that was given
// of at most kErrorTailBytes that starts at a line start (the last
// kErrorTailBytes when they hold no line start). Chunks may be cut
// anywhere: the result is that of all the text in one chunk.
void keepTail(std::string& tail, std::string_view chunk);

// Starts the program (a full path) with `arg` as its one argument and all
// three standard handles on the null device, apart from the tool's console
// and session, and neither waits for it nor leaves it to be reaped.
Status startDetached(const std::string& program, const std::string& arg);

}  // namespace zv::platform
