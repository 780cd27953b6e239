// Text to the console: UTF-8 bytes on standard output and standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zv::platform {

// On a console, control characters (U+0000 to U+001F but the line break,
// U+007F to U+009F) are shown as "\u001b": a name or URL cannot move the
// cursor, set the title or clear the screen. To a file or a pipe the text
// goes as it is.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// As they are, also on a console: for the tool's own colours and progress,
// whose names went through shownOnConsole.
void writeOutRaw(std::string_view text);
void writeErrRaw(std::string_view text);

// The text as writeOut shows it on a console.
std::string shownOnConsole(std::string_view text);

// The text and a line break, in one write: a line is never split by what
// another process writes to the same console.
inline void printLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    writeOut(line);
}

// The tool's standard streams.
enum class Stream { in, out, err };

// Whether the stream is a console (a terminal), where a person reads and
// types, rather than a file, a pipe or the null device.
bool isConsole(Stream stream);

// One line typed on standard input, as UTF-8 without its line end; none at
// the end of the input or on an error. At most 4096 bytes are kept.
std::optional<std::string> readLine();

// All of standard input up to its end, read in blocks: the bytes of a file
// or a pipe as they are, what is typed on a console (up to Ctrl-D, on
// Windows Ctrl-Z) as UTF-8. More than `maxBytes` is an error as soon as it
// has come, so an input without end ends the read.
Result<std::string> readInput(size_t maxBytes);

// Whether standard output / standard error is a console that the tool
// writes to: never while a sink is set.
bool outIsConsole();
bool errIsConsole();

// How many columns the console on standard error has; none when it is no
// console or does not say.
std::optional<size_t> errColumns();

// Whether the console on standard output shows ANSI colour sequences
// (turning them on where the system must be asked to).
bool consoleShowsColours();

// Where writeOut and writeErr go instead of the console while one is set:
// tests read what a run prints through it.
class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
};

// Sets the sink (none: the console again); gives the one it replaces.
ConsoleSink* setConsoleSink(ConsoleSink* sink);

// What the system's console does with each, without a sink.
void writeConsoleOut(std::string_view text);
void writeConsoleErr(std::string_view text);

// Why some of what was written to standard output never got there (the
// stream is missing, closed, or its writes fail); none while all did. A
// run whose output was lost has not done what it was asked.
std::optional<std::string> outputLost();
// For the system's writers: a write to standard output that failed.
void noteOutputLost(std::string why);

}  // namespace zv::platform
