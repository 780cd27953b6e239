// Every command's handler, declared in this one place; the command table
// names them.
#pragma once

#include "core/state.h"

namespace zv::app {

using Handler = Outcome (*)(State&, const Words&);

// Command handlers.
Outcome configCommand(State& s, const Words& words);
Outcome settingsCommand(State& s, const Words& words);
Outcome listCommand(State& s, const Words& words);
Outcome tagsCommand(State& s, const Words& words);
// The words that name the command are taken off before a handler runs, so words[0] is the first
// word after them. Words::operator[] only asserts its index, so a handler relies on its table row
// for the fewest words and checks size() before reading beyond those.
Outcome tagListCommand(State& s, const Words& words);
Outcome tagAddCommand(State& s, const Words& words);
Outcome tagRemoveCommand(State& s, const Words& words);
Outcome openCommand(State& s, const Words& words);
// Clone options stand after "--", which stays among the words: with {"a", "--", "x"}, dashes() is
// 1 and from(2) holds "x".
Outcome createCommand(State& s, const Words& words);
Outcome tidyCommand(State& s, const Words& words);
Outcome statusCommand(State& s, const Words& words);
Outcome fetchCommand(State& s, const Words& words);
Outcome pullCommand(State& s, const Words& words);
Outcome pushCommand(State& s, const Words& words);
// Without "--", dashes() equals size(), and from(dashes() + 1) is then an empty span.
Outcome eachCommand(State& s, const Words& words);
Outcome removeCommand(State& s, const Words& words);
Outcome adoptCommand(State& s, const Words& words);
Outcome exportCommand(State& s, const Words& words);
Outcome importCommand(State& s, const Words& words);
Outcome pathCommand(State& s, const Words& words);
Outcome cdCommand(State& s, const Words& words);
Outcome initCommand(State& s, const Words& words);
Outcome helpCommand(State& s, const Words& words);
Outcome versionCommand(State& s, const Words& words);
// zv __complete <words...>: prints the candidates; always done.
Outcome completeCommand(State& s, const Words& words);


}  // namespace zv::app
