// The front end: the whole run, and the dispatcher that routes a command
// line to its row of the command table.
#pragma once

#include "core/handlers.h"

namespace zv::app {

// The whole run: start-up, one command, close. Gives the exit status.
int run(const Args& args);

struct Command;
// Which handler runs a row of the command table; tests route to their own.
using Route = Handler (*)(const Command& row);

// Whether the command line names a command that needs only the user's
// file (`config`, `settings`): those run before a space is configured, and
// while its folder is missing.
bool isConfigCommand(const Args& args);

// Routes the command line to the handler of its row of the command table;
// help when it has no words, `config` for words that name no command.
// Never lets a failure escape: one that would is printed and makes the
// outcome `failed`.
Outcome runWithArgs(State& s, const Args& args, Route route = nullptr);

}  // namespace zv::app
