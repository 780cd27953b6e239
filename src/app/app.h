// The front end: start-up, the process-wide state, the dispatcher and the
// command handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/system.h"
#include "cfg/config.h"
#include "cfg/project_config.h"
#include "jb/jb.h"
#include "shortcut/shortcut.h"

namespace zv::app {

using Args = std::vector<std::string>;

// What became of a command: `failed` when it did not do what it was asked
// (a missing argument or project, a refused name, a step that failed).
// Reports about foreign entries and help are no failure.
enum class Outcome { done, failed };

// Failed when either is.
inline Outcome operator&(Outcome a, Outcome b) {
    return a == Outcome::failed || b == Outcome::failed ? Outcome::failed : Outcome::done;
}
inline Outcome& operator&=(Outcome& a, Outcome b) { return a = a & b; }
inline Outcome outcomeOf(bool ok) { return ok ? Outcome::done : Outcome::failed; }

// The run's exit status: the one place that maps outcomes to it.
inline int exitStatus(Outcome o) { return o == Outcome::done ? 0 : 1; }

// Lives for the whole run.
struct State {
    // The records as read; handlers use the paths below, which start-up
    // sets from config.SpaceLocation (or the default folder).
    cfg::Config config;
    cfg::ProjectConfig projectConfig;
    std::string spacePath;
    std::string spaceHomePath;
    bool inited = true;
    // The command's listing goes out as one JSON array (`--json`).
    bool json = false;
    // What the commands ask of the system: the real one, or a test's.
    System* system = &realSystem();
    std::unique_ptr<shortcut::ShortcutCreator> Shortcuter;
    // The editor launcher, made when a command first starts an editor; its
    // findings last for the run.
    std::unique_ptr<jb::System> editorSystem;
    std::unique_ptr<jb::Launcher> launcher;
};

namespace out {
// A message of a command: among its lines, or, when the run gives JSON, on
// standard error apart from it.
inline void message(const State& s, std::string_view line) {
    if (s.json)
        errLine(line);
    else
        out::line(line);
}
}  // namespace out

// The run's editor launcher.
jb::Launcher& editors(State& s);

// The log line of a configuration file that cannot be read, decoded or
// written: "error: " and the error's text.
void logError(const Error& e);

// The whole run: start-up, one command, close. Gives the exit status.
int run(const Args& args);

struct Command;
using Handler = Outcome (*)(State&, const Args&);
// Which handler runs a row of the command table; tests route to their own.
using Route = Handler (*)(const Command& row);

// Whether the command line names `config`: the one command that runs
// before a space is configured.
bool isConfigCommand(const Args& args);

// Routes the command line to the handler of its row of the command table;
// help when it has no words, `config` for words that name no command.
// Never lets a failure escape: one that would is printed and makes the
// outcome `failed`.
Outcome runWithArgs(State& s, const Args& args, Route route = nullptr);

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
