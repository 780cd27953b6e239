// Taking in the git work trees a developer already has: each moves into
// `_home` under its folder's name and becomes a project.
#pragma once

#include <string>
#include <vector>

#include "space/space.h"

namespace zv::app {

// A work tree that may move: where it is (its real path) and the project
// it becomes.
struct Adoption {
    std::string from;
    std::string name;
    // Its repository has linked worktrees, whose links git repairs after
    // the move.
    bool linked = false;
};

// A work tree (or a folder given) that stays where it is, and why.
struct AdoptRefusal {
    std::string path;
    std::string why;
};

struct AdoptPlan {
    std::vector<Adoption> moves;
    std::vector<AdoptRefusal> refused;
    // Folders given in which no work tree was found.
    std::vector<std::string> empty;
    // Folders below them that could not be read, with the error's text.
    std::vector<std::string> unreadable;
};

// What adopting the folders would do: the work trees in each (the folder
// itself when it holds a `.git`, else any folder below it that does, at
// any depth), never looking above the folders, into hidden folders, into
// the space or into a work tree found; each either moves or is refused
// with its reason. Changes nothing.
AdoptPlan planAdoption(const SpaceModel& space, const std::vector<std::string>& folders);

}  // namespace zv::app
