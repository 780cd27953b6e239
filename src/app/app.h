// The front end: start-up, the process-wide state, the dispatcher and the
// command handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cfg/config.h"
#include "cfg/project_config.h"
#include "jb/jb.h"
#include "shortcut/shortcut.h"

namespace zv::app {

using Args = std::vector<std::string>;

// Lives for the whole run.
struct State {
    cfg::Config config;
    cfg::ProjectConfig projectConfig;
    std::string spacePath;
    std::string spaceHomePath;
    bool inited = true;
    std::unique_ptr<shortcut::ShortcutCreator> Shortcuter;
    // Values of the current command.
    std::string projectName, repoName, gitUrl, openWith;
    // The editor launcher, made when a command first starts an editor; its
    // findings last for the run.
    std::unique_ptr<jb::System> editorSystem;
    std::unique_ptr<jb::Launcher> launcher;
};

// The run's editor launcher.
jb::Launcher& editors(State& s);

extern const char* const helpText;

// The whole run: start-up, one command, close. Gives the exit status.
int run(const Args& args);

// The handler of each command; tests route to their own.
struct Handlers {
    using Fn = void (*)(State&, const Args&);
    Fn config, list, tagList, tagAdd, tagRemove, open, create, tidy;
};
const Handlers& commandHandlers();

// Routes the command line to one handler. Never lets a failure escape.
void runWithArgs(State& s, const Args& args, const Handlers& handlers = commandHandlers());

// Command handlers.
void configCommand(State& s, const Args& args);
void listCommand(State& s, const Args& args);
void tagListCommand(State& s, const Args& args);
void tagAddCommand(State& s, const Args& args);
void tagRemoveCommand(State& s, const Args& args);
void openCommand(State& s, const Args& args);
void createCommand(State& s, const Args& args);
void tidyCommand(State& s, const Args& args);

}  // namespace zv::app
