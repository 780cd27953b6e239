// What `zv import` would do with a manifest in the space: which projects
// are cloned, which are there already and get the manifest's shortcuts,
// which clash or are refused, and which editors are remembered. The plan
// is made before anything changes; the command then carries it out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cfg/project_config.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "repos/manifest.h"
#include "space/space.h"
#include "util/result.h"

namespace zv::app {

enum class ImportKind {
    clone,    // not in the space: cloned, then given its shortcuts
    present,  // in the space, no remote clashes: given the shortcuts it lacks
    clash,    // in the space with a remote of a manifest's name elsewhere: untouched
    refused,  // neither cloned nor touched
};

// Why a project is refused.
enum class ImportRefusal {
    none,
    unreadable,     // whether it is in the space cannot be told (the error's text)
    noRemote,       // not in the space, and the manifest gives nothing to clone
    remotesUnread,  // in the space, and git could not list its remotes (git's words)
};

// A remote of the project in the space that the manifest gives elsewhere.
struct ImportClash {
    std::string remote;
    std::string have;    // its URL in the space
    std::string wanted;  // the manifest's
};

// A shortcut to make: the one at the top of the space (an empty tag) or a
// tag's; a tag that may not be made has the lines that say why.
struct ImportShortcut {
    std::string tag;
    std::vector<std::string> refusal;
};

enum class ImportEditor {
    none,         // the manifest names none
    remember,     // an editor word, and the space remembers none for the project
    kept,         // the space remembers one already: it stays
    notAnEditor,  // a program that is no editor word: never remembered, said
};

struct ImportEntry {
    ManifestProject project;
    ImportKind kind = ImportKind::present;
    ImportRefusal refusal = ImportRefusal::none;
    std::string detail;  // the error's text or git's words, for a refusal that has them
    // clone: what runs in the clone's folder after the clone, in order
    // (args[0] is "git"): the other remotes and push URLs; a step that
    // fails is said and the clone keeps its name.
    std::vector<std::vector<std::string>> afterClone;
    // clone: the checkout of the manifest's branch, which the clone must
    // pass to take the project's name; empty when none is named.
    std::vector<std::string> checkout;
    // clone: the checkout of the submodules, last; empty when not asked.
    std::vector<std::string> submodules;
    // present: the manifest names a branch the project has no local
    // branch of (a checkout that failed before): a failure, said each time.
    bool branchMissing = false;
    std::vector<ImportClash> clashes;
    // clone and present: the shortcuts that are not there yet, the top one
    // first (a clone's always), then the tags in the manifest's order.
    std::vector<ImportShortcut> shortcuts;
    ImportEditor editor = ImportEditor::none;
};

struct ImportPlan {
    std::vector<ImportEntry> entries;  // one per project of the manifest, in its order
    // The space's projects that the manifest does not name (on Windows in
    // any letter case), in byte order.
    std::vector<std::string> notInManifest;
    // Asking git about the projects there was interrupted: nothing is to
    // be cloned or made.
    bool interrupted = false;
};

// Plans the import of the projects: git lists the remotes of each one
// that is a repository of the space already (`jobs` at once), compared
// with the manifest's (the first remote as `git clone` would take it from
// the current folder). Changes nothing. An error when `_home` cannot be
// read.
Result<ImportPlan> planImport(const SpaceModel& space, const GitRunner& git, size_t jobs,
                              const std::vector<ManifestProject>& projects,
                              const cfg::ProjectConfig& remembered);

// Why a clone failed, grouped so that each group says what mends it. A
// child ended for its time or its silence, and git's words for a transfer
// that timed out, are `stalled`: what fetch calls a timeout.
FailureCause cloneCause(const ChildResult& r);

}  // namespace zv::app
