// What of a repository's work exists only here, as the one judge of it
// decides: changes in the work tree (edits that status hides too), an
// operation in progress, stashes, commits and contents that no remote
// holds now, linked worktrees. Every command that must not lose such work
// (rm, and later others) asks it the same way and gets reasons as values;
// one printer gives them their words and indentation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/system.h"
#include "git/git_layout.h"
#include "git/git_refs.h"
#include "git/git_runner.h"

namespace zv::app {

// What a reason is about; each kind has its words in reasonLines.
enum class ReasonKind : uint8_t {
    noGit,           // git is not found: nothing can be judged
    notWorkTree,     // not a work tree of its own
    gitFailed,       // a question to git failed; `detail` says how
    staged,          // changes, `count` of each
    changed,
    untracked,
    conflicts,
    inProgress,      // `detail`: the operation (merge, rebase, …)
    hiddenEdit,      // `detail`: a file whose edit status does not show
    stash,           // `count` stashes
    unpushedBranch,  // `detail`: its name; no name for commits no ref names
    unpushedTag,
    unpushedHead,    // the detached head
    unpushedRef,     // `detail`: another ref's whole name (notes, backups)
    unheldContents,  // `detail`: a ref to a tree or a file's contents
    remoteUnreachable,  // `detail`: the remote's label, `why` what failed
    remoteStalled,      // the same, when its answer stalled
    isLinkedWorktree,   // it is a linked worktree of another repository
    hasLinkedWorktrees,
    borrowed,        // `detail`: the project that borrows its objects
    mount,           // `detail`: a mount point inside it
    mountUnchecked,  // `detail`: why the mounts could not be looked at
};

struct Reason {
    Reason(ReasonKind k, std::string d = {}) : kind(k), detail(std::move(d)) {}
    Reason(ReasonKind k, size_t n) : kind(k), count(n) {}

    ReasonKind kind;
    std::string detail;
    // The repository below the project it was found in ("" for the project
    // itself), with "/", and whether that is a submodule.
    std::string place;
    bool submodule = false;
    size_t count = 0;
    std::string why;
};

// The lines that say the reasons: each group under its heading, the
// reasons of a repository below the project under its place, lists capped.
std::vector<std::string> reasonLines(const std::vector<Reason>& reasons);

// What goes with a repository that no remote may hold, found by the judge
// of its commits: listed, no reason to refuse.
struct LocalOnly {
    std::vector<std::string> unadvertisedTags;
    std::vector<std::string> uncheckedContents;
    size_t annotatedTags = 0;
    size_t reflogOnly = 0;
};

// How the judge asks.
struct JudgeRules {
    // The real path of the folder the repositories are in: a remote whose
    // address leads into it, or to a repository that borrows its objects
    // from it, holds nothing.
    std::string ownReal;
    bool offline = false;  // the remote-tracking branches are trusted
    uint64_t deadlineMs = 0;  // for each git child; a remote's too
    int64_t stallSeconds = 0;
    size_t fetchJobs = 1;  // remotes asked at once
};

struct Judged {
    std::vector<Reason> reasons;  // with the repository's place
    LocalOnly goes;
};

// The local addresses of remotes, each looked up once for the
// repositories of one run that share it: the real path it leads to, and
// the stores that repository borrows objects from.
class LocalAddresses {
public:
    // Whether the path leads into `ownReal` or to a repository that borrows
    // its objects from there.
    bool leadsInto(System& sys, const std::string& path, const std::string& ownReal);

private:
    struct Stores {
        std::optional<std::string> real;
        std::vector<std::string> borrowed;
    };
    std::map<std::string, Stores> known_;
};

// Offline, the remotes whose remote-tracking branches hold nothing: those
// whose fetch address leads into `ownReal` (the real path of the folder
// the repository is in), or to a repository that borrows its objects from
// it. `dir`: where git runs, which a relative address starts from.
std::vector<std::string> untrustedRemotes(System& sys, const std::string& ownReal, const std::string& dir,
                                          const std::vector<RemoteUrls>& remotes, LocalAddresses& known);

// Judges each repository; their first questions run at once, and every
// remote of every one is asked once. In the repositories' order.
std::vector<Judged> judgeLocalWork(System& sys, const GitRunner& git, const JudgeRules& rules,
                                   const std::vector<InnerRepository>& repositories);

// The same for one repository.
Judged judgeLocalWork(System& sys, const GitRunner& git, const JudgeRules& rules,
                      const InnerRepository& repository);

// The files and folders of the work tree in `dir` that git ignores and
// does not track, a folder whole ("build/"); none when git cannot say.
std::vector<std::string> ignoredEntries(const GitRunner& git, const std::string& dir,
                                        uint64_t deadlineMs);

// The status whose text a repository and its copy must both give: it
// writes nothing (no refreshed index), with branch, HEAD and stashes.
std::vector<std::string> comparedStatusArgs();

}  // namespace zv::app
