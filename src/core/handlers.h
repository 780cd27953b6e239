// Every command's handler, declared in this one place; the command table
// names them.
#pragma once

#include "core/state.h"

namespace zv::app {

using Handler = Outcome (*)(State&, const Args&);

// Command handlers.
Outcome configCommand(State& s, const Args& args);
Outcome listCommand(State& s, const Args& args);
Outcome tagListCommand(State& s, const Args& args);
Outcome tagAddCommand(State& s, const Args& args);
Outcome tagRemoveCommand(State& s, const Args& args);
Outcome openCommand(State& s, const Args& args);
Outcome createCommand(State& s, const Args& args);
Outcome tidyCommand(State& s, const Args& args);
Outcome statusCommand(State& s, const Args& args);
Outcome fetchCommand(State& s, const Args& args);
Outcome pullCommand(State& s, const Args& args);
Outcome eachCommand(State& s, const Args& args);
Outcome removeCommand(State& s, const Args& args);
Outcome adoptCommand(State& s, const Args& args);
Outcome exportCommand(State& s, const Args& args);
Outcome importCommand(State& s, const Args& args);
Outcome pathCommand(State& s, const Args& args);
Outcome cdCommand(State& s, const Args& args);
Outcome initCommand(State& s, const Args& args);
Outcome helpCommand(State& s, const Args& args);
Outcome versionCommand(State& s, const Args& args);
// zv __complete <words...>: prints the candidates; always done.
Outcome completeCommand(State& s, const Args& args);


}  // namespace zv::app
