// Every git child the tool starts goes through here: the same environment,
// the same guards, the same words for its failure.
//
// A child never asks anyone (no terminal prompt, no askpass program, no
// credential window), never looks above `_home` for a repository, never
// runs a program that a project's own configuration names for the file
// system monitor, and never starts git's silent maintenance. It runs in
// the C locale, so that its words can be read, and without the variables
// that point git at another repository. What it leaves running when it
// ends by itself (an ssh connection kept open for later) is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/system.h"

namespace zv::app {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

class GitRunner {
public:
    // `program`: git's full path; `home`: the space's `_home` folder, the
    // ceiling of every child's search for its repository; `system`: what
    // starts the children.
    GitRunner(System& system, std::string program, const std::string& home);

    const std::string& program() const { return program_; }
    System& system() const { return *system_; }

    // A child that runs `args` (args[0] is "git") in the folder, with the
    // extra variables on top of the runner's own.
    ChildSpec spec(const std::string& folder, std::vector<std::string> args,
                   const EnvVars& extra = {}) const;

    // Runs the commands in the folder, all at once; their results in the
    // same order. One that never ran (an interrupt) is `interrupted`.
    // `deadlineMs`, when not 0, ends each child that long after its start;
    // `parallel`, when not 0, is the most that run at once.
    std::vector<ChildResult> runAll(const std::string& folder,
                                    std::vector<std::vector<std::string>> commands,
                                    uint64_t deadlineMs = 0, size_t parallel = 0) const;

    // The limits of a child that talks to a remote, in seconds.
    struct RemoteLimits {
        int64_t timeout = 0;  // ended this long after its start; 0: never
        int64_t stall = 0;    // ended as stalled when it says nothing this long
    };
    // A child that talks to a remote, with `extra` (quietGitEnv) on top of
    // the runner's variables: ended at its deadline, and when nothing comes
    // on its standard output or error for the stall time. That rule comes a
    // second after the limits of git's own transports (the low-speed limit,
    // ssh's connect timeout, set to the stall time), so that where they
    // apply their words are said. A command that can show its progress
    // should be given `--progress`: progress counts as activity.
    ChildSpec remoteSpec(const std::string& folder, std::vector<std::string> args,
                         const EnvVars& extra, RemoteLimits limits) const;

    // One command and the folder it runs in.
    struct Command {
        std::string folder;
        std::vector<std::string> args;
    };
    // The same, each command in its own folder.
    std::vector<ChildResult> runEach(std::vector<Command> commands, uint64_t deadlineMs = 0,
                                     size_t parallel = 0) const;
    // Runs the children made by spec(), at most `parallel` at once, as
    // runChildren does; gives whether the run was interrupted.
    bool run(std::vector<ChildSpec> specs, size_t parallel,
             const ChildDone& done, const ChildProgress& progress = {}) const;

private:
    System* system_;
    std::string program_;
    EnvVars env_;
};

// What a child that talks to a remote runs with besides the runner's own:
// ssh in batch mode and a transfer that stalls fails, unless the user set
// their own ssh command or low-speed limit (in the environment, or in
// `config`: what `git config --get-regexp` printed of the project's
// settings, empty where there is no project yet). The environment is read
// through `system`.
EnvVars quietGitEnv(System& system, std::string_view config, int64_t stallSeconds);
// The question of a repository whose answer quietGitEnv reads, where no
// more of its settings is wanted. It ends with 1 when none is set.
std::vector<std::string> quietSettingsArgs();

// The options every git child gets before its command word.
const std::vector<std::string>& gitGuardOptions();

// Whether the child did not do its work: it could not start, was ended,
// or exited with a status other than 0.
bool childFailed(const ChildResult& r);

// The child's failure in words: why it could not start, that it was
// ended (at its deadline or for its silence, with those times in seconds
// where given), or git's last error line, else its exit status.
std::string childFailureText(const ChildResult& r, int64_t timeoutSeconds = 0,
                             int64_t stallSeconds = 0);

// The items (ids, paths) in runs that each fit on one git command line:
// Windows takes 32767 characters in all.
std::vector<std::vector<std::string>> inCommandLines(const std::vector<std::string>& items);

}  // namespace zv::app
