#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "console_capture.h"
#include "test_words.h"

#include "app/app.h"
#include "app/command_table.h"
#include "app/complete.h"
#include "core/texts.h"
#include "app/man_page.h"

using namespace zv::app;

namespace {

// The handler of the row the dispatcher chose, and the words it was given.
Handler chosen = nullptr;
// Written when the recording handler runs and not cleared between runs: after a refused command it
// still has the words of an earlier one.
Args given;
bool givenJson = false;

// Copies the words and the JSON setting, so that they can be compared once runWithArgs has
// returned.
Outcome recorded(State& s, const Words& words) {
    given.assign(words.begin(), words.end());
    givenJson = s.json;
    return Outcome::done;
}
// Keeps the row's own handler for comparison and hands back the recording one, so no real command
// touches a space.
Handler recordRow(const Command& row) {
    chosen = row.handler;
    return recorded;
}

Handler route(State& s, const Args& words, std::string* out = nullptr,
              Outcome* outcome = nullptr) {
    // Cleared first, so that a null result means the dispatcher chose no row in this run.
    chosen = nullptr;
    Args args{"zv"};
    args.insert(args.end(), words.begin(), words.end());
    zv::test::CapturedConsole console;
    const Outcome o = runWithArgs(s, args, recordRow);
    std::string printed = console.takeOut();
    if (out) *out = printed;
    if (outcome) *outcome = o;
    return chosen;
}

TEST(Dispatch, CommandAndTagWordsInAnyLetterCase) {
    struct Case {
        Args words;
        Handler handler;
    };
    // A word that no row has, the empty one included, goes to configCommand, and so does an
    // unknown word after "tag". Near misses such as "lss" and "ls2" show that the whole word has
    // to match.
    const Case cases[] = {
        {{"ls"}, listCommand},           {{"LIST"}, listCommand},
        {{"All", "demo"}, listCommand},  {{"tag"}, tagsCommand},
        {{"Tag", "LS", "a"}, tagListCommand},             {{"tag", "list"}, tagListCommand},
        {{"tag", "NEW", "p", "t"}, tagAddCommand},        {{"tag", "Add"}, tagAddCommand},
        {{"tag", "create"}, tagAddCommand},               {{"tag", "rm"}, tagRemoveCommand},
        {{"tag", "Delete"}, tagRemoveCommand},            {{"tag", "REMOVE"}, tagRemoveCommand},
        {{"tag", "spacelocation", "x"}, configCommand},   {{"tag", "ls2"}, configCommand},
        {{"open", "demo"}, openCommand}, {{"OPEN"}, openCommand},
        {{"add", "u"}, createCommand},   {{"New"}, createCommand}, {{"CREATE"}, createCommand},
        {{"tidy"}, tidyCommand},         {{"Tidy"}, tidyCommand},
        {{"config"}, configCommand},     {{"CFG"}, configCommand}, {{zv::test::kUnknownWord}, configCommand},
        {{"lss"}, configCommand},        {{""}, configCommand},
    };
    for (const auto& c : cases) {
        State s;
        std::string out;
        EXPECT_EQ(route(s, c.words, &out), c.handler) << c.words[0];
        EXPECT_EQ(out, "");
    }
}

TEST(Dispatch, JsonIsAWordOfTheListingsNeverAName) {
    struct Case {
        Args words;
        Handler handler;
        Args given;  // what the handler gets: the words after the command's
        bool json;
    };
    // For listings the word is taken out wherever it stands, before the second word is looked up:
    // "tag --json ls a" still finds "tag ls" and passes on "a". Alone, "--json" is the command
    // word itself, so nothing is left to pass on.
    const Case cases[] = {
        {{"ls", "--json"}, listCommand, {}, true},
        {{"--json"}, configCommand, {}, false},
        {{zv::test::kUnknownWord, "--json"}, configCommand, {"--json"}, false},
        {{"ls", "demo", "--json"}, listCommand, {"demo"}, true},
        {{"tag", "--json"}, tagsCommand, {}, true},
        {{"tag", "--json", "ls", "a"}, tagListCommand, {"a"}, true},
        {{"tag", "ls", "a", "--json", "b"}, tagListCommand, {"a", "b"}, true},
        {{"ls", "demo"}, listCommand, {"demo"}, false},
        // commands that print no listing take the word as it is
        {{"tag", "add", "p", "--json"}, tagAddCommand, {"p", "--json"}, false},
        {{"open", "--json"}, openCommand, {"--json"}, false},
    };
    for (const auto& c : cases) {
        // A new State for each case, since the JSON setting lives in it and would carry over.
        State s;
        EXPECT_EQ(route(s, c.words), c.handler) << c.words[0];
        EXPECT_EQ(given, c.given) << c.words[0];
        EXPECT_EQ(givenJson, c.json) << c.words[0];
    }
}

TEST(Dispatch, OnlyConfigRunsWithoutASpace) {
    // The unknown word is refused here although it leads to configCommand elsewhere: a shared
    // handler is not enough to run without a space.
    for (const Args& words : {Args{"ls"}, Args{"tag"}, Args{zv::test::kUnknownWord, "a", "b"}, Args{"tidy"}}) {
        State s;
        s.inited = false;
        std::string out;
        // Starts as done, so that the failed outcome has to come from the run.
        Outcome outcome = Outcome::done;
        EXPECT_EQ(route(s, words, &out, &outcome), nullptr);
        EXPECT_EQ(out, "请先配置项目地址\n");
        EXPECT_EQ(outcome, Outcome::failed);
    }
    State s;
    s.inited = false;
    EXPECT_EQ(route(s, {"Config", "spacelocation", "x"}), configCommand);
    EXPECT_EQ(route(s, {"cfg"}), configCommand);
    // Completion is let through without a space too.
    EXPECT_EQ(route(s, {"__complete", "op"}), completeCommand);
}

TEST(Dispatch, HelpHasEveryShownRowInTableOrder) {
    const std::string help = helpText();
    EXPECT_TRUE(help.starts_with("\n\nwelcome to nookery\n\n> zv config spaceLocation"));
    size_t at = 0;
    auto next = [&](const Command& row) {
        const size_t found = help.find(row.help, at);
        ASSERT_NE(found, std::string::npos) << row.words;
        EXPECT_TRUE(at == 0 || found == at) << row.words;
        at = found + row.help.size();
        // a group ends with a blank line, which belongs to no row's text
        EXPECT_FALSE(row.help.ends_with("\n\n")) << row.words;
        if (row.groupEnd) {
            EXPECT_EQ(help.substr(at++, 1), "\n") << row.words;
        }
    };
    for (const Command& row : commandTable()) {
        if (row.help.empty()) continue;
        next(row);
        for (const Command& sub : row.subs) next(sub);
    }
    EXPECT_EQ(at, help.size());
}

// Three ways for a handler to go wrong: a standard exception with a text, a thrown value that has
// none, and a failure it reports itself.
Outcome throwing(State&, const Words&) { throw std::runtime_error("boom"); }
Outcome throwingOther(State&, const Words&) { throw 42; }
Outcome failing(State&, const Words&) { return Outcome::failed; }

const Command& rowOf(std::string_view words) {
    const Command* row = nullptr;
    for (const Command& r : commandTable()) {
        if (r.words == words) row = &r;
        for (const Command& sub : r.subs)
            if (std::string("tag ") + std::string(sub.words) == words) row = &sub;
    }
    EXPECT_NE(row, nullptr) << words;
    return row ? *row : commandTable()[0];
}

// What each kind of row lets through to its handler; none when it does
// not run.
TEST(Dispatch, TheRowSaysWhatItsWordsMean) {
    struct Case {
        std::string_view row;  // its words, as the table has them
        Args rest;             // the words after the command's
        std::optional<Args> words;
    };
    const Case cases[] = {
        // ignored: words past its arguments never reach the handler
        {"ls list all", {"demo", "extra"}, Args{"demo"}},
        {"tidy", {"x"}, Args{}},
        {"config cfg", {"spacelocation"}, std::nullopt},  // fewer than it needs
        // only the fewest: an editor among extra words is ignored too
        {"open", {"demo", "code"}, Args{"demo", "code"}},
        {"open", {"demo", "code", "extra"}, Args{"demo"}},
        // repeated
        {"status", {"a", "b", "c"}, Args{"a", "b", "c"}},
        // refused: more positional words than its arguments
        {"rm", {"p"}, Args{"p"}},
        {"rm", {"p", "q"}, std::nullopt},
        {"rm", {}, std::nullopt},
        {"import", {"f", "g"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto words = wordsFor(rowOf(c.row), c.rest);
        ASSERT_EQ(words.has_value(), c.words.has_value()) << c.row << " " << c.rest.size();
        if (!words) continue;
        EXPECT_EQ(Args(words->begin(), words->end()), *c.words) << c.row;
    }
}

// The one reading of options: a table of command lines and what the
// handler is asked with, or why it is not run.
TEST(Dispatch, OptionsAreParsedOnceFromTheRow) {
    using Values = std::vector<std::pair<std::string, Args>>;  // option -> its values
    struct Case {
        std::string_view row;
        Args rest;
        Args words = {};          // positional
        Values options = {};      // options asked by name, with their values
        std::string missing = {};  // the option left without its value
        size_t dashes = SIZE_MAX;  // where "--" stands, when it is passed on
        std::string refused = {};  // the word the row refuses
        bool twice = false, help = false;
    };
    const Case cases[] = {
        {"rm", {"p", "--offline", "--yes"}, {"p"}, {{"--yes", {""}}, {"--offline", {""}}}},
        {"rm", {"--yes", "p"}, {"p"}, {{"--yes", {""}}}},
        {"rm", {"p", "--force"}, {}, {}, {}, SIZE_MAX, "--force"},
        {"rm", {"p", "--yes=1"}, {}, {}, {}, SIZE_MAX, "--yes=1"},
        {"rm", {"p", "--yes", "--yes"}, {}, {}, {}, SIZE_MAX, "--yes", true},
        // "--" ends the options and goes; a lone "-" is never one
        {"rm", {"--", "-old"}, {"-old"}},
        {"rm", {"-"}, {"-"}},
        {"import", {"-"}, {"-"}},
        {"path", {"-"}, {"-"}},
        {"status", {"go", "-p", "a", "--project=b,c", "--dirty"}, {"go"},
         {{"-p", {"a", "b,c"}}, {"--dirty", {""}}}},
        {"status", {"-p"}, {}, {}, "-p"},
        // asked by any of its spellings
        {"status", {"--project", "a"}, {}, {{"-p", {"a"}}, {"--project", {"a"}}}},
        {"status", {"--dirty", "--", "--json-tag"}, {"--json-tag"}, {{"--dirty", {""}}}},
        {"pull", {"--rebase"}, {}, {}, {}, SIZE_MAX, "--rebase"},
        {"fetch", {"-x"}, {}, {}, {}, SIZE_MAX, "-x"},
        // each and create keep "--" and what follows it for the program and git
        {"each", {"-p", "a", "go", "--", "git", "-p", "--x"}, {"go", "--", "git", "-p", "--x"},
         {{"-p", {"a"}}}, {}, 1},
        {"each", {"-p", "--", "ls"}, {"--", "ls"}, {}, "-p", 0},
        {"each", {"--bogus", "--", "ls"}, {}, {}, {}, SIZE_MAX, "--bogus"},
        {"add new create", {"u", "vs", "--as", "x", "--", "--as", "y"}, {"u", "vs", "--", "--as", "y"},
         {{"--as", {"x"}}}, {}, 2},
        {"add new create", {"u", "--as=x"}, {"u"}, {{"--as", {"x"}}}},
        {"add new create", {"u", "--as", "--"}, {"u", "--"}, {}, "--as", 1},
        {"add new create", {"u", "--as", "a", "--as", "b"}, {}, {}, {}, SIZE_MAX, "--as", true},
        // a second one is named as typed
        {"add new create", {"u", "--as=a", "--as=b"}, {}, {}, {}, SIZE_MAX, "--as", true},
        // the first commands keep words that name no option of theirs
        {"add new create", {"u", "-x"}, {"u", "-x"}},
        {"config cfg", {"spacelocation", "-dir"}, {"spacelocation", "-dir"}},
        {"config cfg", {"spacelocation", "--help"}, {"spacelocation", "--help"}},
        {"open", {"demo", "-e"}, {"demo", "-e"}},
        {"tag add new create", {"p", "-t"}, {"p", "-t"}},
        {"adopt", {"/w", "--tag", "a", "--tag=b", "--dry-run"}, {"/w"},
         {{"--tag", {"a", "b"}}, {"--dry-run", {""}}}},
        // help: anywhere before "--" in zv's own commands, alone in the others
        {"rm", {"p", "--help"}, {}, {}, {}, SIZE_MAX, {}, false, true},
        {"import", {"-h"}, {}, {}, {}, SIZE_MAX, {}, false, true},
        {"each", {"--", "ls", "--help"}, {"--", "ls", "--help"}, {}, {}, 0},
        {"ls list all", {"--help"}, {}, {}, {}, SIZE_MAX, {}, false, true},
        {"ls list all", {"demo", "--help"}, {"demo"}},
        {"tag ls list", {"-h"}, {}, {}, {}, SIZE_MAX, {}, false, true},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.row) + " " + ::testing::PrintToString(c.rest);
        const Parsed p = parseWords(rowOf(c.row), c.rest);
        EXPECT_EQ(p.refused.value_or(""), c.refused) << what;
        EXPECT_EQ(p.twice, c.twice) << what;
        EXPECT_EQ(p.help, c.help) << what;
        if (!c.refused.empty() || c.help) continue;
        ASSERT_TRUE(p.words) << what;
        EXPECT_EQ(Args(p.words->begin(), p.words->end()), c.words) << what;
        for (const auto& [name, values] : c.options) EXPECT_EQ(p.words->values(name), values) << what;
        for (const std::string_view other : {"--yes", "--offline", "--dirty", "-p", "--as", "--tag"}) {
            const bool asked = std::any_of(c.options.begin(), c.options.end(),
                                           [&](const auto& o) { return o.first == other; });
            if (!asked) {
                EXPECT_FALSE(p.words->flag(other)) << what << " " << other;
            }
        }
        EXPECT_EQ(p.words->missingValue().value_or(""), c.missing) << what;
        EXPECT_EQ(p.words->dashes(), std::min(c.dashes, p.words->size())) << what;
    }
}

// A row that does not run with its words says its line, exactly that; a
// word it refuses is named above its usage line, and nothing runs.
TEST(Dispatch, WordsARowRefusesAreItsMissingLine) {
    struct Case {
        Args line;
        std::string out;
    };
    const Case cases[] = {
        {{"zv", "rm"}, "用法: zv rm 项目名 [--yes] [--offline]\n"},
        {{"zv", "rm", "p", "--force"}, "不认识的选项: --force\n用法: zv rm 项目名 [--yes] [--offline]\n"},
        {{"zv", "pull", "--rebase"}, "不认识的选项: --rebase\n用法: zv pull [tags] [-p 项目]\n"},
    };
    for (const auto& c : cases) {
        State s;
        zv::test::CapturedConsole console;
        EXPECT_EQ(runWithArgs(s, c.line), Outcome::failed);
        EXPECT_EQ(console.takeOut(), c.out);
    }
}

// Goes by handler rather than by word, so all rows that share one get the same fault.
Handler withFaults(const Command& row) {
    if (row.handler == tidyCommand) return throwing;
    if (row.handler == listCommand) return throwingOther;
    if (row.handler == openCommand) return failing;
    return recorded;
}

TEST(Dispatch, FailuresOfAHandlerAreRecovered) {
    // Both runs use one State, which shows that a command still runs after another one threw.
    State s;
    zv::test::CapturedConsole console;
    EXPECT_EQ(runWithArgs(s, {"zv", "tidy"}, withFaults), Outcome::failed);
    EXPECT_EQ(runWithArgs(s, {"zv", "ls"}, withFaults), Outcome::failed);
    EXPECT_EQ(console.takeOut(),
              "Recover with error boom\nRecover with error unknown failure\n");
}

TEST(Dispatch, TheHandlersOutcomeIsTheRunsExitStatus) {
    State s;
    // A returned failure gives status 1 just as it stands, without an exception.
    EXPECT_EQ(exitStatus(runWithArgs(s, {"zv", "open", "x"}, withFaults)), 1);
    EXPECT_EQ(exitStatus(runWithArgs(s, {"zv", "config"}, withFaults)), 0);
}

}  // namespace

namespace {

TEST(ManPage, HasAnEntryForEveryHelpLine) {
    const std::string page = zv::app::manPage();
    // the title first, after only the settings the man macros read at it
    EXPECT_TRUE(page.starts_with(".ds AD l\n.nr HY 0\n.TH ZV 1 "));
    size_t entries = 0;
    for (size_t at = page.find(".TP\n.B zv "); at != std::string::npos;
         at = page.find(".TP\n.B zv ", at + 1))
        entries++;
    size_t lines = 0;
    for (const Command& row : commandTable()) {
        for (char c : row.help) lines += c == '>';
        for (const Command& sub : row.subs)
            for (char c : sub.help) lines += c == '>';
    }
    EXPECT_EQ(entries, lines);
    // roff would take a line starting with a dot for a request
    EXPECT_EQ(page.find("\n.B zv \\-"), std::string::npos);
    EXPECT_NE(page.find(".B zv tag ls [tags]\nlist projects with given tags\n"), std::string::npos);
}

}  // namespace

namespace {

// Every option of a row is spelt as an option, once in the whole row, and
// its command's own help and the manual page show it; the help names the
// settings the row reads.
TEST(Options, EveryRowsOptionsAreShownWhereTheyAreRead) {
    const std::string page = zv::app::manPage();
    auto check = [&](const Command& row) {
        const std::string help = commandHelp(row);
        EXPECT_TRUE(help.starts_with(row.help)) << row.words;
        std::vector<std::string_view> seen;
        for (const Option* option : optionsOf(row)) {
            const auto spellings = spellingsOf(*option);
            ASSERT_FALSE(spellings.empty()) << row.words;
            EXPECT_FALSE(option->help.empty()) << row.words << " " << option->words;
            EXPECT_EQ(option->arg == Arg::none, option->value.empty()) << option->words;
            for (std::string_view w : spellings) {
                EXPECT_TRUE(w.size() >= 2 && w[0] == '-') << w;
                EXPECT_EQ(std::count(seen.begin(), seen.end(), w), 0) << row.words << " " << w;
                seen.push_back(w);
                EXPECT_NE(help.find(std::string(w)), std::string::npos) << row.words << " " << w;
                EXPECT_EQ(optionNamed(row, w), option) << w;
            }
            if (option != &helpOption()) {
                std::string roffed;
                for (char c : std::string(spellings[0])) roffed += c == '-' ? std::string("\\-") : std::string(1, c);
                EXPECT_NE(page.find(".B " + roffed), std::string::npos) << spellings[0];
            }
        }
        for (zv::cfg::Key k : row.settings)
            EXPECT_NE(help.find(std::string(zv::cfg::keyName(k))), std::string::npos) << row.words;
        if (row.settings.empty()) {
            EXPECT_EQ(help.find(text::helpSettings), std::string::npos) << row.words;
        }
    };
    for (const Command& row : commandTable()) {
        check(row);
        for (const Command& sub : row.subs) check(sub);
    }
}

// Help is asked of a command, not of its handler: it runs none, needs no
// space, and the command's usage comes first.
TEST(Options, HelpOfACommandRunsNothing) {
    for (const Args& line : {Args{"zv", "rm", "--help"}, Args{"zv", "status", "p", "-h"},
                             Args{"zv", "help", "status"}, Args{"zv", "ls", "--help"},
                             Args{"zv", "tag", "--help"}, Args{"zv", "tag", "add", "-h"}}) {
        State s;
        s.inited = false;
        zv::test::CapturedConsole console;
        EXPECT_EQ(runWithArgs(s, line), Outcome::done) << line[1];
        const std::string out = console.takeOut();
        EXPECT_TRUE(out.starts_with("> zv " + line[line[1] == "help" ? 2 : 1])) << out;
        EXPECT_NE(out.find("--help"), std::string::npos) << out;
    }
    // `zv help` alone and a word that names no command: the whole help
    for (const Args& line : {Args{"zv", "help"}, Args{"zv", "--help"}, Args{"zv", "help", "nothing"}}) {
        State s;
        zv::test::CapturedConsole console;
        EXPECT_EQ(runWithArgs(s, line), Outcome::done);
        EXPECT_EQ(console.takeOut(), helpText() + "\n");
    }
}

}  // namespace
