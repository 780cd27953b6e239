// What of a repository's work no remote holds: the one judge of it, so
// that every command that asks (rm, and later others) asks it the same
// way. The remotes are asked elsewhere (`git ls-remote`, by whoever knows
// its deadlines and addresses); the judge takes their answers, or, offline,
// trusts the remote-tracking branches, and asks local git the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_refs.h"
#include "git/git_runner.h"

namespace zv::app {

// Whether the commits a ref reaches are judged: local branches and tags,
// and every ref outside the places git keeps for copies of remotes and for
// operations under way (refs/stash, refs/remotes/, refs/prefetch/,
// refs/bisect/, refs/rewritten/, refs/worktree/): notes, what filter-branch
// keeps in refs/original/, a user's own refs/backup/, refs/replace/.
bool isJudgedRef(std::string_view name);

// The for-each-ref that lists every ref for parseLocalRefs.
std::vector<std::string> localRefsArgs();

// One ref of `git for-each-ref --format="%(objectname) %(*objectname)
// %(refname) %(objecttype) %(*objecttype)"`.
struct LocalRef {
    std::string name;    // whole: "refs/heads/main"; "HEAD" for a detached head
    std::string object;  // what it names
    std::string peeled;  // for a ref to a tag object, what the tag names; else empty
    // The kind of object it stands for ("commit", "tree", "blob", a "tag"
    // under a tag); empty where not known, which counts as a commit.
    std::string type;
    // The commit it stands for: below it, every commit is held when it is.
    const std::string& commit() const { return peeled.empty() ? object : peeled; }
    bool annotatedTag() const { return !peeled.empty() && name.starts_with("refs/tags/"); }
    bool branchOrTag() const;  // a local branch, a tag, or a detached head
    // A ref to a tree or a file's contents (`git tag key <blob>`): no
    // commit holds it, so no walk of commits judges it.
    bool namesContents() const { return type == "tree" || type == "blob"; }
};
std::vector<LocalRef> parseLocalRefs(std::string_view out);

// How a ref is named to the user: a branch or tag by its short name
// ("main", "v1"), any other by its whole name ("refs/notes/commits").
std::string shownRefName(std::string_view name);

// The question of what a remote (a name git fetches by, or an address)
// holds now, for advertisedIds and parseLsRemote.
std::vector<std::string> lsRemoteArgs(const std::string& remote);

// Every object id `git ls-remote` printed: what each ref names, a tag
// object too, and what the "^{}" lines peel it to.
std::set<std::string> advertisedIds(std::string_view lsRemote);

// The judged refs (and the detached head) that reach a commit of
// `unheld`: a ref reaches one exactly when the commit it names is one of
// them, as anything below a held commit is held too. In the refs' order.
std::vector<LocalRef> refsReaching(const std::vector<LocalRef>& refs,
                                   const std::set<std::string>& unheld);

// The annotated tags whose tag object no answer advertises (their message
// and signature live only here), shown names in the refs' order.
std::vector<std::string> unadvertisedTags(const std::vector<LocalRef>& refs,
                                          const std::vector<std::string_view>& answers);

// The refs of one remote's answer to fetch before judging again: those
// whose commits are not known here (`known`: one id a line, as
// `rev-list --no-walk --ignore-missing` prints them), of its branches and
// tags and of the names the judged refs here have (its notes, say).
std::vector<RemoteRef> refsToFetch(const std::vector<RemoteRef>& advertised, std::string_view known,
                                   const std::vector<LocalRef>& local);

// The `git rev-list` words that start at every judged ref: all refs but
// those of the places isJudgedRef leaves out.
std::vector<std::string> judgedRevisions();

// The one walk of the offline judgment: the commits that the judged refs
// reach and no remote-tracking branch holds, one id a line; those of the
// `untrusted` remotes hold nothing.
std::vector<std::string> offlineUnheldArgs(const std::vector<std::string>& untrusted);

// Offline, what the tips alone tell of the local branches: none held when
// no trusted remote-tracking branch is there, every one held when each
// tip is a trusted remote-tracking branch's. Gives the commits no remote
// holds among the branches' tips, for refsReaching; none when only
// offlineUnheldArgs' walk can tell. `remoteTracking`: the refs below
// refs/remotes/; `more`: there are others whose tips were not read.
std::optional<std::set<std::string>> unheldByTips(const std::vector<LocalRef>& branches,
                                                  const std::vector<LocalRef>& remoteTracking,
                                                  const std::vector<std::string>& untrusted,
                                                  bool more = false);

// What the judge is given about one repository.
struct HeldQuestion {
    std::vector<LocalRef> refs;  // every ref (parseLocalRefs over all of them)
    std::optional<std::string> detachedHead;
    bool offline = false;
    // Online: each address asked, the name or address to fetch from, and
    // what it advertised; none where it did not answer.
    struct Remote {
        std::string fetchBy;
        std::optional<std::string> answer;
        EnvVars env;  // how git reaches it (quietGitEnv)
    };
    std::vector<Remote> remotes;
    // Offline: the remotes whose remote-tracking branches hold nothing
    // (their address leads into the repository itself).
    std::vector<std::string> untrusted;
    // A fetch of tips not known here is ended as stalled when it says
    // nothing this long, as the remotes' questions are.
    int64_t stallSeconds = 0;
};

struct HeldVerdict {
    // A local question failed: nothing else is known.
    std::optional<std::string> failure;
    // The refs reaching commits no remote holds: branches, tags and the
    // detached head, each by its whole name ("HEAD" for the detached head)
    // and as shown, and apart from them the other refs.
    struct Ref {
        std::string name, shown;
    };
    std::vector<Ref> branchesAndTags;
    std::vector<std::string> otherRefs;
    // Judged refs to a tree or a file's contents whose object no remote that
    // answered advertises (shown names): online a reason, as commits are.
    std::vector<std::string> unheldContents;
    // Offline, every judged ref to a tree or a file's contents: no
    // remote-tracking branch can hold one, so they are only listed.
    std::vector<std::string> uncheckedContents;
    // Annotated tags (shown names) whose tag object no remote that answered
    // advertises; always empty offline, where tags are judged by their
    // commits only.
    std::vector<std::string> unadvertisedTags;
    size_t annotatedTags = 0;
    // Commits that only a reflog reaches and no remote holds; counted only
    // when nothing is unheld.
    size_t reflogOnly = 0;
    // How many commits no remote holds.
    size_t unheld = 0;
};

// Judges the repository in `dir`; every git child it starts ends after
// `deadlineMs` (0: none). When commits are left unheld and a remote
// advertised tips not known here, those are fetched (objects only: no ref
// changes, nothing is pruned) and the commits judged again.
HeldVerdict judgeHeld(const GitRunner& git, const std::string& dir, const HeldQuestion& q,
                      uint64_t deadlineMs);

}  // namespace zv::app
