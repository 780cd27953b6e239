// Runs a command line on a space kept in memory, keeping what it printed.
#pragma once

#include <string>
#include <vector>

#include "console_capture.h"

#include "app/app.h"

namespace zv::test {

struct Ran {
    app::Outcome outcome;
    std::string out, err;
};

// Runs `zv <words>` with the state, as the dispatcher would.
inline Ran runZv(app::State& state, const std::vector<std::string>& words) {
    app::Args args{"zv"};
    args.insert(args.end(), words.begin(), words.end());
    CapturedConsole console;
    const app::Outcome outcome = app::runWithArgs(state, args);
    return {outcome, console.takeOut(), console.takeErr()};
}

}  // namespace zv::test
