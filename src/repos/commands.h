// The commands that work in many projects, once their words are read and
// their projects chosen (repos.cpp reads the words).
#pragma once

#include <optional>
#include <vector>

#include "core/state.h"
#include "repos/batch.h"

namespace zv::app {

// zv status: each project's branch and counts; with `onlyDirty` only those
// with work of their own, and those that cannot be told.
Outcome showStatus(State& s, const std::vector<Project>& projects, bool onlyDirty);

// The commands that talk to a project's remotes.
enum class Sync { fetch, pull, push };
Outcome runSync(State& s, const std::vector<Project>& projects, Sync what);

// zv each: `command` (its program and arguments) run in every project; with
// `onlyDirty` only where there is work of its own. `compact` as asked on
// the line; none: as the setting eachcompact has it.
Outcome runEach(State& s, const std::vector<Project>& projects, bool onlyDirty,
                std::optional<bool> compact, const Args& command);

}  // namespace zv::app
