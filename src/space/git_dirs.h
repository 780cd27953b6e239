// Where a work tree's repository lies: `.git` is the repository folder
// itself, or a file that names it (a linked worktree, a repository kept
// apart by --separate-git-dir), and a linked worktree's repository keeps
// its objects in the folder it shares with the others. Every command that
// reads a repository's own files finds them the same way.
#pragma once

#include <optional>
#include <string>

#include "core/system.h"

namespace zv::app {

// The repository folder that a `.git` entry names: the folder itself, or
// the one a "gitdir: " file points to (relative to the file's folder).
std::optional<std::string> gitDirOf(System& sys, const std::string& dotGit);

// The folder a repository shares with its linked worktrees: its objects,
// hooks, config and submodules' repositories are there.
std::string commonDirOf(System& sys, const std::string& gitDir);

// The shared folder of the repository whose work tree is `tree`; none
// when `tree/.git` names none.
std::optional<std::string> commonDirOfTree(System& sys, const std::string& tree);

}  // namespace zv::app
