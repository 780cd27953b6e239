#include <exception>
#include <optional>

#include "app/app.h"
#include "app/command_table.h"
#include "shell/paste.h"
#include "core/system.h"
#include "core/texts.h"

namespace zv::app {
namespace {

// Help is done even when the clipboard cannot take the text: the line is
// then shown for the user to copy, with the reason below it.
Outcome help(const State& s) {
    out::text(helpText());
    out::text("\n");
    copyCdLine(*s.system, s.spaceHomePath, text::copiedToClipboard);
    return Outcome::done;
}

// The command's own help, or why its options are refused; none when the
// handler is to run.
std::optional<Outcome> optionsSaid(const State& s, const Command& row, const Parsed& parsed) {
    if (parsed.help) {
        out::text(commandHelp(row));
        return Outcome::done;
    }
    if (!parsed.refused) return std::nullopt;
    out::said(s, row.said, parsed.twice ? text::optionTwice(*parsed.refused)
                                        : text::unknownOption(*parsed.refused));
    if (!parsed.twice) out::said(s, row.said, usageLine(row));
    return Outcome::failed;
}

Outcome dispatch(State& s, const Args& args, Route route) {
    if (args.size() < 2) return help(s);
    const Found found = findCommand(args);
    // Words that name no command go to config, but only in a space; such a
    // word stands where config's own word would, and nothing of what
    // follows it is an option, not even help.
    Command row = found.row ? *found.row : configRow();
    if (!found.row) row.dashes = Dashes::raw;
    Args rest = found.row ? found.rest : Args(args.begin() + 2, args.end());
    s.json = found.json;
    Parsed parsed = parseWords(row, rest);
    // A command's help, and the refusal of a word it does not take, need
    // no space.
    const Needs needs = !found.row                       ? Needs::space
                        : parsed.help || parsed.refused ? Needs::nothing
                                                        : row.needs;
    if (needs == Needs::space && !s.inited) {
        out::line(text::configureFirst);
        return Outcome::failed;
    }
    // A test's route stands in for the row's handler and its words' checks.
    if (route) return route(row)(s, Words(std::move(rest)));
    if (auto said = optionsSaid(s, row, parsed)) return *said;
    if (!parsed.words) {
        out::line(row.missing);
        return Outcome::failed;
    }
    return row.handler(s, *parsed.words);
}

}  // namespace

bool isConfigCommand(const Args& args) {
    const Command* row = findCommand(args).row;
    return row && row->needs == Needs::config;
}

Outcome runWithArgs(State& s, const Args& args, Route route) {
    // The one catch-all: whatever escapes a handler is reported, and the
    // run still closes the shortcut service.
    try {
        return dispatch(s, args, route);
    } catch (const std::exception& e) {
        out::line(std::string(text::recovered) + e.what());
    } catch (...) {
        out::line(std::string(text::recovered) + std::string(text::unknownFailure));
    }
    return Outcome::failed;
}

}  // namespace zv::app
