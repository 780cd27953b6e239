// Where a repository keeps its own files, read from the files themselves:
// `.git` is the repository folder or a file that names it (a linked
// worktree, a repository kept apart by --separate-git-dir), a linked
// worktree keeps its objects in the folder it shares with the others, the
// submodules' repositories live in `modules`, and `objects/info/alternates`
// names the stores a repository borrows objects from. Every command that
// reads a repository's own files finds them the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "git/git_config_file.h"
#include "util/result.h"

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

// The real path of a path, or, where it leads nowhere, its text; without a
// separator at its end.
std::string realOrText(System& sys, const std::string& path);

// Whether the folder is a repository folder: a HEAD and an objects folder.
bool isRepositoryFolder(System& sys, const std::string& dir);

// The path's place inside `folder`, "/"-separated, without "." steps and
// with each ".." taking away the step before it; none when the path's text
// does not begin with the folder's.
std::optional<std::string> placeInside(const std::string& folder, const std::string& path);

// A repository in a `modules` folder: its folder, and its place there
// ("lib", "a/b" for a name of steps, "lib/modules/inner" for a submodule's
// own submodule).
struct ModuleRepository {
    std::string dir;
    std::string place;
};

// Every repository (a folder with a HEAD) in a `modules` folder (a
// submodule's name may hold "/") and in theirs, each before those in its
// own `modules`.
std::vector<ModuleRepository> moduleRepositories(System& sys, const std::string& modules);

// A repository below a folder that goes with it.
struct InnerRepository {
    std::string dir;    // where git runs: its work tree, or its repository folder
    std::string place;  // relative to the folder, with "/"
    bool workTree = true;
    bool submodule = false;
};

// The folder's submodules (checked out or only in `.git/modules`) and the
// other repositories below it, each once: every `.git` below it (links not
// followed, not inside a `.git`: git does not look into ignored folders,
// so the folders are walked), then the repositories of each one's
// `modules` that no work tree found uses.
std::vector<InnerRepository> innerRepositories(System& sys, const std::string& folder);

// One line of `objects/info/alternates`: as it was, and the store it
// leads to (its real path, or its text where it leads nowhere).
struct Alternate {
    std::string line;
    std::string target;
    bool relative = false;  // given relative to the objects folder
    bool found = false;     // the target exists
};

// The stores the repository whose objects are in `objects` borrows from,
// each line read as git reads it (a line in double quotes too); none when
// it has no such file.
Result<std::vector<Alternate>> readAlternates(System& sys, const std::string& objects);

// The stores that the repository of the work tree `tree` (unless `own` is
// false) and its submodules' repositories borrow from (`git submodule
// update --reference` makes such), of the files that could be read. A
// linked worktree's submodules keep their repositories in its own folder.
std::vector<Alternate> borrowedStores(System& sys, const std::string& tree, bool own = true);

// What a repository's own configuration file says of its work tree, and
// where its origin is.
struct ConfigFacts {
    bool setsWorktree = false;  // a `worktree` key in a `[core]` section
    bool includes = false;      // it includes other files, or holds what only git reads: may set it
    std::string worktree;       // its value, the last one given
    std::string originUrl;      // the first `url` of `[remote "origin"]`
    bool bare = false;          // `bare` in `[core]` set to anything but false
    bool extensions = false;    // a setting of `[extensions]`
    bool unknownFormat = false;  // a repositoryformatversion git may refuse
};
ConfigFacts readConfig(std::string_view text);

// Whether git, run in the folder, surely takes the folder itself for its
// work tree, as the repository's own files tell: `.git` is the repository
// folder or a file naming one, with a valid HEAD, its objects and refs;
// its configuration sets no work tree, no bareness, no extension and
// includes nothing; and the folder, `.git` and the repository folder are
// the user's own (no safe.directory judgement). False wherever only git
// can tell. `gitDir` gets the repository folder as git would say it.
bool ownWorkTreeOnDisk(System& sys, const std::string& folder, std::string* gitDir = nullptr);

}  // namespace zv::app
