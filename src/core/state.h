// What every command works with: the run's state, the outcome of a
// command, and the line a message goes out on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/system.h"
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

}  // namespace zv::app
