// Taking in the git work trees a developer already has: each moves into
// `_home` under its folder's name and becomes a project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/git_layout.h"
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
    // A link that names a place in the tree by its absolute path, which
    // the move rewrites relative: `file` holds it (a submodule's `.git`
    // file, or the `config` of `.git/modules/...` for its core.worktree),
    // `target` is where it leads; both relative to the tree, with "/".
    struct TreeLink {
        std::string file, target;
        bool worktreeSetting = false;
    };
    std::vector<TreeLink> links;
    // The submodules' work trees, relative to the tree with "/".
    std::vector<std::string> submodules;
    // The object stores its repository borrows from (objects/info/alternates).
    std::vector<Alternate> alternates;
};

// Why a work tree (or a folder given) stays where it is.
enum class AdoptKind : uint8_t {
    unchecked,     // it could not be looked at: the text says why
    notFolder,     // a folder given is none
    partOf,        // inside another work tree found
    inSpace,       // inside the space
    holdsSpace,    // the space is inside it
    holdsHome,     // the user's home folder is inside it
    isMount,       // it is another file system's mount point
    holdsMount,    // another file system is mounted inside it
    noRepository,  // its `.git` is no repository
    gitLink,       // its `.git` is a link
    gitFile,       // its `.git` is a file (a linked worktree, a submodule)
    coreWorktree,  // its configuration puts its work tree elsewhere
    noGit,         // git is needed and not found
    inProgress,    // an operation is in progress
    indexLock,     // git's index is locked
    badName,       // its folder's name is no project name
    taken,         // a project has its name
    trackedBy,     // a work tree above it tracks files in it
    unusableLink,  // a link of its repository cannot be read or rewritten
    borrowedBy,    // a repository that stays borrows its objects
    manyForName,   // a name was given and the folder holds more than one
};

// A work tree (or a folder given) that stays where it is, and why.
struct AdoptRefusal {
    AdoptRefusal(std::string p, AdoptKind k, std::string w, std::string d = {})
        : path(std::move(p)), kind(k), why(std::move(w)), detail(std::move(d)) {}

    std::string path;
    AdoptKind kind;
    std::string why;     // in words
    std::string detail;  // what it names: the borrower, the outer work tree, the operation
};

struct AdoptPlan {
    std::vector<Adoption> moves;
    std::vector<AdoptRefusal> refused;
    // Folders given in which no work tree was found.
    std::vector<std::string> empty;
    // Folders below them that could not be read, with the error's text.
    std::vector<std::string> unreadable;
    // What an adopt that did not end left beside a source.
    std::vector<std::string> leftovers;
};

// What adopting the folders would do: the work trees in each (the folder
// itself when it holds a `.git`, else any folder below it that does, at
// any depth), never looking above the folders, into hidden folders, into
// the space or into a work tree found; each either moves or is refused
// with its reason. Changes nothing.
// git's questions go to `git` (none: git is not found), each ended
// `deadlineMs` after its start (never when 0). `as`, when not empty, is the
// name of the one work tree the folder holds (a folder with more is refused).
AdoptPlan planAdoption(const SpaceModel& space, const Result<GitRunner>& git,
                       const std::vector<std::string>& folders, uint64_t deadlineMs = 0,
                       const std::string& as = {});

// Whether the folder, or any folder below it, is a git work tree, found as
// adopt finds them.
bool holdsWorkTrees(System& system, const std::string& folder);

}  // namespace zv::app
