// The one table of commands: the words that name each command, its handler,
// its lines in the help and what each of its arguments completes to. The
// dispatcher routes from it, help is printed from it and the completion
// offers from it; a new command is a row here and its handler.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace zv::app {


// What an argument of a command completes to.
enum class Arg : uint8_t {
    none,        // ends the list: no more arguments
    text,        // anything (a URL): nothing is offered
    command,     // a command word
    project,     // a folder of `_home`
    tag,         // a tag folder of the space
    projectTag,  // a tag that the project named before it carries
    editor,      // an editor word of the editor table
    setting,     // a setting name of `config`
    folder,      // a folder of the file system
    shell,       // a shell that `init` knows
};

// What the words after those a command's arguments name mean.
enum class Extra : uint8_t {
    ignored,   // nothing: they never reach the handler
    repeated,  // more of the last argument (tags); all reach the handler
    refused,   // the command does not run: the row's `missing` line is said
    // Only the fewest it needs reach the handler: its optional arguments
    // count only when nothing follows them.
    onlyFewest,
};

// What a command needs before it runs.
enum class Needs : uint8_t {
    space,   // a configured space, with both configuration files read
    config,  // only the user's file: it runs unconfigured (config itself)
    // Nothing: it runs before start-up, creates no file and prints no line
    // of start-up's; it may look at the space when one is configured.
    nothing,
};

struct Command {
    // The words that name it, blank-separated and in lower case; typed in
    // any letter case. The first is its name.
    std::string_view words{};
    Handler handler = nullptr;
    // Its lines in the help, line breaks included; none for a command that
    // help does not show.
    std::string_view help{};
    // Its arguments, by position after the command words, as what each
    // completes to; the last one given stands for every word after it when
    // the extra words are `repeated`.
    std::array<Arg, 3> args{};
    Extra extra = Extra::ignored;
    // Words it takes, each at most once, after its arguments (blank-
    // separated); the handler asks for them by name. With `refused` extra
    // words, anything else there, or a flag given twice, is refused.
    std::string_view flags{};
    // The fewest words after the command words that it runs with, and the
    // line the dispatcher says instead of running it with fewer (or with
    // words it refuses).
    uint8_t fewest = 0;
    std::string_view missing{};
    // Takes the word `--json` anywhere after its words, never as a name.
    bool json = false;
    Needs needs = Needs::space;
    // Commands named by a second word (`tag add`); a first word alone runs
    // this row's own handler.
    std::span<const Command> subs{};
};

// The product's commands, in the order help shows them.
std::span<const Command> commandTable();

// The row of `config`, which also takes every word that names no command.
const Command& configRow();

// Whether the row is named by the word, in any letter case.
bool names(const Command& row, std::string_view word);

// The row of the table that the word names; none for no row.
const Command* rowNamed(std::span<const Command> table, std::string_view word);

// The words that name the row, its name first.
std::vector<std::string_view> wordsOf(const Command& row);

// The row that a command line names (args[0] is the program); none when the
// words name no command (no words, an unknown word, or an unknown word
// after one that takes second words). For a row that takes `--json`, the
// word is taken out of the words after it.
struct Found {
    const Command* row = nullptr;
    size_t words = 0;  // how many words name it
    bool json = false;
    Args rest;         // the words after those that name it
};
Found findCommand(const Args& args, std::span<const Command> table = commandTable());

// The words the row's handler is given out of the words after its command
// words; none when the row does not run with them (too few, or words it
// refuses).
std::optional<Words> wordsFor(const Command& row, Args rest);

// How many arguments the row names.
size_t argumentCount(const Command& row);

// The help: the welcome lines, then every row's lines in table order.
std::string helpText(std::span<const Command> table = commandTable());

}  // namespace zv::app
