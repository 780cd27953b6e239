#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "console_capture.h"
#include "test_words.h"

#include "app/app.h"
#include "app/command_table.h"
#include "app/complete.h"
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
    for (const Command& row : commandTable()) {
        if (row.help.empty()) continue;
        // Searching from the end of the row before proves the order; other text, such as a
        // heading, may stand between two rows.
        const size_t found = help.find(row.help, at);
        ASSERT_NE(found, std::string::npos) << row.words;
        at = found + row.help.size();
        for (const Command& sub : row.subs) {
            // Found exactly at `at`: the lines of the sub rows follow their row with nothing in
            // between.
            EXPECT_EQ(help.find(sub.help, at), at) << sub.words;
            at += sub.help.size();
        }
    }
    // Nothing may follow the help of the last row.
    EXPECT_EQ(at, help.size());
}

// Three ways for a handler to go wrong: a standard exception with a text, a thrown value that has
// none, and a failure it reports itself.
Outcome throwing(State&, const Words&) { throw std::runtime_error("boom"); }
Outcome throwingOther(State&, const Words&) { throw 42; }
Outcome failing(State&, const Words&) { return Outcome::failed; }

// What each kind of row lets through to its handler; none when it does
// not run.
TEST(Dispatch, TheRowSaysWhatItsWordsMean) {
    struct Case {
        std::string_view row;  // its words, as the table has them
        Args rest;             // the words after the command's
        // Empty when the row refuses the words, which differs from an empty list: "tidy x" runs
        // with no words.
        std::optional<Args> words;
        Args flags = {};
    };
    // One extra word can change the meaning of those before it: "open demo code" passes both
    // words, "open demo code extra" falls back to "demo" alone. For "rm" the flags may come in
    // either order but not before the name, and they are left out of the words and asked for by
    // name.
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
        // refused, with flags after the arguments, each at most once
        {"rm", {"p"}, Args{"p"}},
        {"rm", {"p", "--offline", "--yes"}, Args{"p"}, {"--yes", "--offline"}},
        {"rm", {"p", "--yes", "--yes"}, std::nullopt},
        {"rm", {"p", "--force"}, std::nullopt},
        {"rm", {"--yes", "p"}, std::nullopt},
        {"rm", {}, std::nullopt},
        {"import", {"f", "g"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Rows are found by their exact text in the table, so renaming one stops the test at the
        // assertion below.
        const Command* row = nullptr;
        for (const Command& r : commandTable())
            if (r.words == c.row) row = &r;
        ASSERT_NE(row, nullptr) << c.row;
        const auto words = wordsFor(*row, c.rest);
        // Has to stop the test on a mismatch, because both optionals are read further down.
        ASSERT_EQ(words.has_value(), c.words.has_value()) << c.row << " " << c.rest.size();
        if (!words) continue;
        EXPECT_EQ(Args(words->begin(), words->end()), *c.words) << c.row;
        for (const std::string& f : c.flags) EXPECT_TRUE(words->flag(f)) << c.row << " " << f;
        if (c.flags.empty()) {
            EXPECT_FALSE(words->flag("--yes")) << c.row;
        }
    }
}

// A row that does not run with its words says its line, exactly that.
TEST(Dispatch, WordsARowRefusesAreItsMissingLine) {
    // No chooser is passed, so the row keeps its real handler: the words have to be refused before
    // it is reached.
    for (const Args& line : {Args{"zv", "rm", "p", "--force"}, Args{"zv", "rm"}}) {
        State s;
        zv::test::CapturedConsole console;
        EXPECT_EQ(runWithArgs(s, line), Outcome::failed);
        EXPECT_EQ(console.takeOut(), "用法: zv rm 项目名 [--yes] [--offline]\n");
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
    EXPECT_TRUE(page.starts_with(".TH ZV 1 "));
    size_t entries = 0;
    // Moves on by one after each hit, so every entry is counted once.
    for (size_t at = page.find(".TP\n.B zv "); at != std::string::npos;
         at = page.find(".TP\n.B zv ", at + 1))
        entries++;
    size_t lines = 0;
    for (const Command& row : commandTable()) {
        // A help line begins with ">", so counting that character counts lines; a second ">"
        // within a line would upset the sum.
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
