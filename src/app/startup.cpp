#include "app/app.h"
#include "app/command_table.h"
#include "space/names.h"
#include "space/space.h"
#include "core/texts.h"
#include "platform/console.h"
#include "platform/home.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace zv::app {
namespace {

// Where the space is when none is configured: a fixed folder on Windows,
// the home folder's WorkSpace elsewhere.
std::string defaultSpacePath() {
    if (kFamily == Family::windows) return "C:\\WorkSpace\\";
    auto home = platform::homeFolder();
    return (home ? *home : std::string(".")) + "/WorkSpace/";
}

std::string homeOf(const std::string& spacePath) { return SpaceModel::homeOf(spacePath); }

// For commands that need nothing: the space when the user's file names one,
// found without a line printed or a file created.
int runQuietly(const Args& args) {
    State s;
    s.spacePath = defaultSpacePath();
    s.spaceHomePath = homeOf(s.spacePath);
    auto config = cfg::peekConfig();
    s.inited = config && !config->SpaceLocation.empty();
    if (s.inited) {
        s.config = std::move(*config);
        s.spacePath = s.config.SpaceLocation;
        s.spaceHomePath = homeOf(s.spacePath);
    }
    return exitStatus(runWithArgs(s, args));
}

// The run's exit status; 1 when what it printed did not all get out, for
// a run whose output was lost has not done what was asked.
int finished(int status) {
    if (const auto lost = platform::outputLost()) {
        logError(Error{"standard output: " + *lost});
        return 1;
    }
    return status;
}

}  // namespace

void logError(const Error& e) { platform::logLine("error: " + e.text); }

int run(const Args& args) {
    // What needs nothing runs before start-up: no line of its, no file
    // made. So do a command's help and the refusal of its words, which
    // run nothing.
    if (const Found found = findCommand(args); found.row) {
        const Parsed parsed = parseWords(*found.row, found.rest);
        if (found.row->needs == Needs::nothing || parsed.help || parsed.refused)
            return finished(runQuietly(args));
    }
    State s;
    s.Shortcuter = shortcut::NewShortcutCreator();
    s.spacePath = defaultSpacePath();
    s.spaceHomePath = homeOf(s.spacePath);

    auto config = s.config.LoadConfig();
    if (!config) {
        logError(config.error());
        return exitStatus(Outcome::failed);
    }
    s.config = std::move(*config);
    if (s.config.SpaceLocation.empty()) {
        platform::printLine(text::notConfigured);
        s.inited = false;
    }
    // A space folder that was moved or deleted gets no new file of its
    // own; only the config command, which can point elsewhere, still runs.
    const bool spaceMissing = s.inited && spaceFolderMissing(*s.system, s.config.SpaceLocation);
    if (spaceMissing && !isConfigCommand(args)) {
        saySpaceMissing(s.config.SpaceLocation);
        return exitStatus(Outcome::failed);
    }
    if (s.inited && !spaceMissing) {
        auto projectConfig = s.projectConfig.LoadConfig(s.config.SpaceLocation);
        if (projectConfig) {
            s.projectConfig = std::move(*projectConfig);
        } else {
            logError(projectConfig.error());
            // The config command can mend a space location that names no
            // usable folder, so the space's file does not stop it.
            if (!isConfigCommand(args)) return exitStatus(Outcome::failed);
        }
    }
    if (s.inited) {
        s.spacePath = s.config.SpaceLocation;
        s.spaceHomePath = homeOf(s.spacePath);
    }

    const Outcome outcome = runWithArgs(s, args);
    s.Shortcuter->Close();
    return finished(exitStatus(outcome));
}

}  // namespace zv::app
