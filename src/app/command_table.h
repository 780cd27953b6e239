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
#include "cfg/settings.h"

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

// How a command takes the words that begin with "-".
enum class Dashes : uint8_t {
    // zv's own commands: a word of two or more characters that begins with
    // "-", before "--", and that names none of the row's options is
    // refused before anything runs; "--" ends the options and goes, and the
    // words after it are positional, as typed.
    declared,
    // As `declared`, but "--" and every word after it reach the handler as
    // they are (each's program and its arguments).
    declaredPassing,
    // The first commands (ls, tag, open, create, tidy, config, version):
    // their words keep the meaning they always had, so a word that names
    // none of the row's options is one of its words, and "--" and every
    // word after it reach the handler as they are; "--help" or "-h" is help
    // only as the one word after the command.
    kept,
    // Every word reaches the handler as typed (the shells' completion).
    raw,
};

// An option a command takes: a word that begins with "-", with or without
// a value (the next word; for a long spelling also "--name=value").
struct Option {
    // Its spellings, blank-separated; the first names it for the handler
    // and in the help ("-p --project").
    std::string_view words{};
    // What its value completes to; none for an option that takes no value.
    Arg arg = Arg::none;
    // The value's name in the help ("项目").
    std::string_view value{};
    // Given more than once, every value counts; one that is not repeated is
    // refused the second time.
    bool repeated = false;
    // Its line in the command's own help.
    std::string_view help{};
};

struct Command {
    // The words that name it, blank-separated and in lower case; typed in
    // any letter case. The first is its name.
    std::string_view words{};
    Handler handler = nullptr;
    // Its lines in the help, line breaks included; none for a command that
    // help does not show.
    std::string_view help{};
    // A blank line after its lines in the help: the end of a group.
    bool groupEnd = false;
    // Its arguments, by position after the command words, as what each
    // completes to; the last one given stands for every word after it when
    // the extra words are `repeated`.
    std::array<Arg, 3> args{};
    Extra extra = Extra::ignored;
    // The fewest positional words after the command words that it runs
    // with, and the line the dispatcher says instead of running it with
    // fewer (or with positional words it refuses).
    uint8_t fewest = 0;
    std::string_view missing{};
    // Its usage line, said below a word it refuses; none: "用法: " and the
    // words of its first help line.
    std::string_view usage{};
    Needs needs = Needs::space;
    // Where a word it refuses is said: on standard error for a command
    // whose standard output a shell or a file takes (path, cd, init,
    // export), as its own errors are.
    SaidOn said = SaidOn::messages;
    Dashes dashes = Dashes::declared;
    // The options it takes besides -h/--help, which every row takes; the
    // dispatcher parses them, the help, the manual page and the completion
    // show them. `--json` among them is taken anywhere after the command's
    // words (never as a name) and makes the run's output JSON.
    std::span<const Option> options{};
    // The settings it reads, shown in its help.
    std::span<const cfg::Key> settings{};
    // Commands named by a second word (`tag add`); a first word alone runs
    // this row's own handler.
    std::span<const Command> subs{};
};

// The option every row takes: its own help.
const Option& helpOption();

// The row's options, -h/--help last.
std::vector<const Option*> optionsOf(const Command& row);

// The row's option that the word spells (without a "=value"); none for a
// word that spells none.
const Option* optionNamed(const Command& row, std::string_view word);

// The spellings of the option, its name first.
std::vector<std::string_view> spellingsOf(const Option& option);

// Whether the row takes `--json`.
bool takesJson(const Command& row);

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

// What the dispatcher makes of the words after a row's command words.
struct Parsed {
    // The handler's words; none when the row does not run with them.
    std::optional<Words> words;
    // A word that names none of its options (a row of `declared` dashes),
    // or an option given twice that is not repeated.
    std::optional<std::string> refused;
    bool twice = false;  // `refused` is an option given a second time
    bool help = false;   // the command's own help was asked for
};
Parsed parseWords(const Command& row, Args rest);

// The words the row's handler is given out of the words after its command
// words; none when the row does not run with them (too few, words it
// refuses, or its help asked for).
std::optional<Words> wordsFor(const Command& row, Args rest);

// How many arguments the row names.
size_t argumentCount(const Command& row);

// The help: the welcome lines, then every row's lines in table order.
std::string helpText(std::span<const Command> table = commandTable());

// One command's help: its lines (and those of its second words), its
// options with their lines, and the settings it reads.
std::string commandHelp(const Command& row);

// The line said below a word the row refuses.
std::string usageLine(const Command& row);

// The usage of a help line ("> zv rm    name [--yes]    :..."): the words
// before its colon, with one blank between them ("zv rm name [--yes]").
std::string usageOf(std::string_view helpLine);

}  // namespace zv::app
