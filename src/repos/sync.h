// The steps of fetch, pull and push, and the rows they give, apart from
// their report: what unit tests run on a fake system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfg/settings.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "repos/batch.h"
#include "repos/commands.h"

namespace zv::app {

// What every project's steps share: the command and its settings.
struct SyncRun {
    Sync what;
    cfg::BatchSettings settings;
    System* system;
    // What settingsArgs prints of the settings every project shares; none
    // where each project's git must be asked.
    std::optional<std::string> shared = {};
    // Of those, the ones the command line gives (git's -c, GIT_CONFIG_*):
    // they come after a project's own, which they outrank.
    std::string sharedLast = {};
};

// What a fetch, pull or push did in one project, and what its steps know.
struct SyncJob : BatchJob {
    const SyncRun* run = nullptr;
    EnvVars env;  // what a child that talks to a remote runs with
    RemoteSettings remotes;
    std::string before;                // fetch: the remote's branches before
    std::vector<MovedRef> moved;       // fetch: the remote's branches that moved
    std::string branch;                // pull and push: the branch checked out
    std::string from, to;              // pull: the commits before and after
    int64_t commits = 0;               // pull: how many it brought; push: how many it sent
    int64_t ahead = 0;                 // pull: its own commits the upstream lacks
    int64_t behind = -1;               // pull: the upstream's commits it lacks, by its status
    std::optional<ChildResult> held;   // pull and push: the status, while the settings are read
    Next<SyncJob> (*afterSettings)(SyncJob&) = nullptr;  // what comes once git told the settings
    std::string remote, remoteBranch;  // push: where to (the remote, its branch)
    std::vector<std::string> locks;    // lock files left in the project
};

// Runs the command's steps in every project; its rows in project order.
std::vector<SyncJob> syncSteps(const GitRunner& git, const std::vector<Project>& projects,
                               const SyncRun& run);

}  // namespace zv::app
