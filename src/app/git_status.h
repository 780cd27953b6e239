// What one `git status --porcelain=v2 --branch --show-stash` says about a
// work tree: its branch and upstream, and counts of its files by state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Reads the output; lines it does not know are passed over.
GitStatus parseGitStatus(std::string_view porcelain);

// Why a fetch or pull failed, read from the end of git's standard error (as
// git writes it in the C locale).
enum class FailureCause { credentials, timedOut, notFastForward, dirty, other };
FailureCause failureCause(std::string_view errTail, bool timedOut);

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

// How many work trees `git worktree list --porcelain` lists: the main one
// and every linked one.
size_t worktreeCount(std::string_view porcelain);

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
