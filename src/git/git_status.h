// What git says about a work tree and what a fetch or pull finds, each
// reader beside the arguments that ask for what it reads: a status (its
// branch and upstream, and counts of its files by state), which work tree
// git takes, a project's remotes, what a fast-forward brings, and why a
// child that asked a remote failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"

namespace zv::app {

struct GitStatus {
    std::optional<std::string> branch;    // none when the head is detached
    std::optional<std::string> head;      // the commit id; none before the first commit
    std::optional<std::string> upstream;  // none without one
    // None without an upstream, or when it is gone from the remote.
    std::optional<int64_t> ahead, behind;
    int64_t staged = 0;      // entries with a change in the index
    int64_t changed = 0;     // tracked entries changed in the work tree
    int64_t untracked = 0;
    int64_t conflicts = 0;   // unmerged entries
    int64_t stashes = 0;

    // Any staged, changed, untracked or conflicting file.
    bool dirty() const { return staged || changed || untracked || conflicts; }
    // What pull must not run over: staged, changed or conflicting files.
    bool blocksPull() const { return staged || changed || conflicts; }
};

// The lines of git's output, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> gitLines(std::string_view text);

// What a status says of untracked files: as the repository's settings
// have it, none, or each (folders of only untracked files as one).
enum class Untracked { asSet, no, normal };

// What a status is asked besides the branch and the files: the stashes,
// the untracked files, and changes in every submodule whatever the
// settings say.
struct StatusQuestion {
    bool stashes = true;
    Untracked untracked = Untracked::asSet;
    bool everySubmodule = false;
};

// `git status --porcelain=v2 --branch` and what `q` asks, whose output
// parseGitStatus reads.
std::vector<std::string> statusArgs(StatusQuestion q = {});

// Reads the output; lines it does not know are passed over.
GitStatus parseGitStatus(std::string_view porcelain);

// Why a child that asked a remote failed, for the report that groups
// failures by cause. A clone's failure may also be an unknown host key, an
// address where no repository is, or a project another run is cloning.
enum class FailureCause { credentials, timedOut, notFastForward, hostKey, missing, busy, other };
// Read from the end of git's standard error (as git writes it in the C
// locale); `timedOut`: the child was ended, at its deadline or for its
// silence, which is one cause.
FailureCause failureCause(std::string_view errTail, bool timedOut);
// The same of a child's result: one that could not start is `other`, one
// ended at its deadline or as stalled is `timedOut`.
FailureCause failureCause(const ChildResult& r);

// git's last error line: the last line of its standard error that begins
// with "fatal:" or "error:", else the last that holds any text; a progress
// line without its earlier states (before its last carriage return).
// Empty when there is none.
std::string lastErrorLine(std::string_view errTail);

// The local branches and tags that reach commits no remote-tracking branch
// holds. `unpushed` is the output of `git rev-list <refs> --not --remotes`
// (one commit id a line) over the same refs; `refs` is that of
// `git for-each-ref --format="%(objectname) %(*objectname) %(refname)"
// refs/heads refs/tags`, where the second id (a tag's commit) is empty for
// all but annotated tags. A ref reaches such a commit exactly when the
// commit it names is one of them: anything below a commit that a remote
// holds is held too. Gives the short names ("main", "v1"), in git's order.
std::vector<std::string> unpushedRefs(std::string_view unpushed, std::string_view refs);

// What git's state files in a repository folder say is in progress: the
// file's name and the operation's word, in the order they are looked for
// (one operation may have more than one file).
struct InProgressFile {
    std::string_view file, what;
};
inline constexpr InProgressFile kOperationsInProgress[] = {
    {"MERGE_HEAD", "merge"},
    {"rebase-merge", "rebase"},
    {"rebase-apply", "rebase"},
    {"CHERRY_PICK_HEAD", "cherry-pick"},
    {"REVERT_HEAD", "revert"},
    {"BISECT_LOG", "bisect"},
};

// How many work trees `git worktree list --porcelain` lists: the main one
// and every linked one.
size_t worktreeCount(std::string_view porcelain);

// ---- whether a project is its own work tree ----

// Whether two folder paths name the same folder by their text; with
// `windows`, "/" and "\" are alike and letter case is ignored. A trailing
// separator does not count.
bool sameFolderText(std::string_view a, std::string_view b, bool windows);

// What git's setup trace (GIT_TRACE_SETUP on its standard error) says about
// the process that ran in `folder` (its real path): the first traced block
// whose current folder is that folder. True when the work tree git took is
// that folder, false when it took another one or none; none when no such
// block is in the tail (the trace was cut, or git found no repository).
// `gitDir`, when given, gets the repository folder of that block (relative
// to the folder, or absolute).
std::optional<bool> tracedOwnWorkTree(std::string_view errTail, std::string_view folder,
                                      bool windows, std::string* gitDir = nullptr);

// The tail without the setup trace's lines, so that git's own words can be
// read from it.
std::string withoutSetupTrace(std::string_view errTail);

// The question of which work tree and repository folder git takes where
// it runs, when its setup trace did not tell.
std::vector<std::string> toplevelArgs();
struct TopLevel {
    std::string workTree;  // empty: none (a bare repository)
    std::string gitDir;    // relative to the folder, or absolute
};
// Reads the answer to toplevelArgs(); none when it holds no line.
std::optional<TopLevel> parseTopLevel(std::string_view out);

// ---- fetch and pull ----

// What a project's own git settings are read by, for a child that asks
// its remotes: its config with all it includes (a per-identity ssh command
// set for some folders is common), the user's and the system's; the words
// quietGitEnv reads, its remotes and where their fetch writes.
std::vector<std::string> settingsArgs();
// Whether a key, as `git config --get-regexp` names it, is one that
// settingsArgs asks for.
bool isSettingsKey(std::string_view key);
// The same question of the levels every repository shares, each line led
// by its level and a tab (`--show-scope`), and of the files included on a
// condition, which may differ from one repository to the next.
std::vector<std::string> sharedSettingsArgs();

// What `git config --get-regexp` printed of a project's remotes
// (`remote.<name>.url` and `remote.<name>.fetch` lines) and of
// `push.default`, others passed over.
struct RemoteSettings {
    bool hasRemote = false;
    // Every fetch refspec writes below refs/remotes/ (or nowhere): pruning
    // then only takes remote-tracking branches, never a tag or a local
    // branch.
    bool pruneIsSafe = true;
    std::string pushDefault;  // push.default, the last one given; empty when unset
};
RemoteSettings parseRemoteSettings(std::string_view config);

// A fetch from every remote, pruning remote-tracking branches only where
// that is safe (RemoteSettings::pruneIsSafe), never tags.
std::vector<std::string> fetchArgs(bool prune);

// The commit of the current branch's upstream; git ends with 1 when the
// upstream branch is gone.
std::vector<std::string> upstreamArgs();

// The fast-forward of the current branch to that commit, and nothing else.
std::vector<std::string> fastForwardArgs(const std::string& to);

// One entry of `git diff --name-status --no-renames -z`: its letter
// (A, D, M, T, ...) and the path, relative to the top, with "/".
struct PathChange {
    char status;
    std::string path;
};
std::vector<PathChange> parseNameStatus(std::string_view z);
// The changes from one commit to another, for parseNameStatus.
std::vector<std::string> nameStatusArgs(const std::string& from, const std::string& to);

// What is at a path of the work tree (relative, with "/"): none when
// nothing is; and the files and links found below a folder, relative too.
enum class OnDisk { nothing, file, dir };
using KindAt = std::function<OnDisk(const std::string&)>;
using FilesBelow = std::function<std::vector<std::string>(const std::string&)>;

// The files and folders of the work tree that a fast-forward over
// `incoming` (the changes from the current commit to the new one) would
// write over although git does not track them (untracked or ignored): a
// path the new commit adds where something is (a folder counts when it
// holds anything but tracked files the new commit deletes), and a file or
// link where the new commit needs a folder. The work tree is taken to have
// no tracked changes. Sorted, each named once. With `foldCase` (a file
// system that ignores letter case), a deleted path matches what is on disk
// in any case.
std::vector<std::string> pathsInTheWay(const std::vector<PathChange>& incoming,
                                       const KindAt& kindAt, const FilesBelow& filesBelow,
                                       bool foldCase = false);

// A remote-tracking branch that a fetch moved: its short name
// ("origin/main"), and its commit before and after (empty when it was new,
// or when it went).
struct MovedRef {
    std::string name, from, to;
    bool operator==(const MovedRef&) const = default;
};
// From `git for-each-ref --format="%(objectname) %(refname)" refs/remotes`
// before and after: the branches that differ, in name order. A remote's
// HEAD is passed over (it moves with the branch it names).
std::vector<MovedRef> movedRefs(std::string_view before, std::string_view after);
// That `git for-each-ref` over the remote-tracking branches.
std::vector<std::string> remoteBranchesArgs();

// `git rev-list --left-right --count A...B`: the commits only A has and
// those only B has; none when the output is not that.
std::optional<std::pair<int64_t, int64_t>> parseLeftRight(std::string_view out);
std::vector<std::string> leftRightArgs(const std::string& a, const std::string& b);

// The variables that point git at another repository than the folder it
// runs in (set by hooks, IDE terminals, some dotfile set-ups): a child that
// is to look at a project runs without them, or it would judge, fetch into
// or pull into that other repository.
inline const std::vector<std::string>& gitLocationVariables() {
    static const std::vector<std::string> names{
        "GIT_DIR",           "GIT_WORK_TREE",        "GIT_INDEX_FILE",
        "GIT_COMMON_DIR",    "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
        "GIT_NAMESPACE"};
    return names;
}

}  // namespace zv::app
