#include <exception>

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

Outcome dispatch(State& s, const Args& args, Route route) {
    if (args.size() < 2) return help(s);
    const Found found = findCommand(args);
    // Words that name no command go to config, but only in a space; such a
    // word stands where config's own word would.
    const Command& row = found.row ? *found.row : configRow();
    const Needs needs = found.row ? row.needs : Needs::space;
    if (needs == Needs::space && !s.inited) {
        out::line(text::configureFirst);
        return Outcome::failed;
    }
    Args rest = found.row ? found.rest : Args(args.begin() + 2, args.end());
    // A test's route stands in for the row's handler and its words' checks.
    if (route) {
        s.json = found.json;
        return route(row)(s, Words(std::move(rest)));
    }
    auto words = wordsFor(row, std::move(rest));
    if (!words) {
        out::line(row.missing);
        return Outcome::failed;
    }
    s.json = found.json;
    return row.handler(s, *words);
}

}  // namespace

bool isConfigCommand(const Args& args) { return findCommand(args).row == &configRow(); }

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
