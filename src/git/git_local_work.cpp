#include "git/git_local_work.h"

#include <map>
#include <optional>
#include <string_view>

#include "core/running_line.h"
#include "core/texts.h"
#include "git/git_held.h"
#include "git/git_refs.h"
#include "git/git_status.h"
#include "git/git_urls.h"

namespace zv::app {
namespace {

constexpr bool kWindows = platform::kPathFamily == util::PathFamily::windows;

// The longest list of names a reason shows.
constexpr size_t kMaxListed = 20;
// At most this many of the first questions of the repositories at once:
// short local commands.
constexpr size_t kParallelQuestions = 16;
// A chain of borrowers, to a depth no real one has.
constexpr size_t kMaxChain = 64;

// ---- the printer ----

// Reasons of one group share one heading: it is said before the first.
enum class Group : uint8_t { none, changes, hiddenEdits, unpushed, unpushedRefs, contents, remotes };

Group groupOf(ReasonKind k) {
    switch (k) {
    case ReasonKind::staged:
    case ReasonKind::changed:
    case ReasonKind::untracked:
    case ReasonKind::conflicts: return Group::changes;
    case ReasonKind::hiddenEdit: return Group::hiddenEdits;
    case ReasonKind::unpushedBranch:
    case ReasonKind::unpushedTag:
    case ReasonKind::unpushedHead: return Group::unpushed;
    case ReasonKind::unpushedRef: return Group::unpushedRefs;
    case ReasonKind::unheldContents: return Group::contents;
    case ReasonKind::remoteUnreachable:
    case ReasonKind::remoteStalled: return Group::remotes;
    default: return Group::none;
    }
}

std::string_view headingOf(Group g) {
    switch (g) {
    case Group::changes: return text::rmChanges;
    case Group::hiddenEdits: return text::rmHiddenEdits;
    case Group::unpushed: return text::rmUnpushed;
    case Group::unpushedRefs: return text::rmUnpushedRefs;
    case Group::contents: return text::rmUnheldContents;
    default: return {};
    }
}

// The words of one reason, without indentation: its line, or its item of
// a group's list (`item`).
std::string wordsOf(const Reason& r, bool& item) {
    item = false;
    const auto n = int64_t(r.count);
    switch (r.kind) {
    case ReasonKind::noGit: return std::string(text::rmNoGit);
    case ReasonKind::notWorkTree: return std::string(text::rmNotWorkTree);
    case ReasonKind::gitFailed: return text::rmGitFailed(r.detail);
    case ReasonKind::staged: item = true; return text::rmStaged(n);
    case ReasonKind::changed: item = true; return text::rmChanged(n);
    case ReasonKind::untracked: item = true; return text::rmUntracked(n);
    case ReasonKind::conflicts: item = true; return text::rmConflicts(n);
    case ReasonKind::inProgress: return text::rmInProgress(r.detail);
    case ReasonKind::stash: return text::rmStashes(n);
    case ReasonKind::unpushedHead: item = true; return std::string(text::rmDetachedHead);
    case ReasonKind::hiddenEdit:
    case ReasonKind::unpushedBranch:
    case ReasonKind::unpushedTag:
    case ReasonKind::unpushedRef:
    case ReasonKind::unheldContents: item = true; return r.detail;
    case ReasonKind::remoteUnreachable:
    case ReasonKind::remoteStalled: return text::rmRemoteUnasked(r.detail, r.why);
    case ReasonKind::isLinkedWorktree: return std::string(text::rmIsWorktree);
    case ReasonKind::hasLinkedWorktrees: return std::string(text::rmHasWorktrees);
    case ReasonKind::borrowed: return text::rmBorrowedBy(r.detail);
    case ReasonKind::mount: return text::rmMount(r.detail);
    case ReasonKind::mountUnchecked: return text::rmMountUnchecked(r.detail);
    }
    return {};
}

}  // namespace

std::vector<std::string> reasonLines(const std::vector<Reason>& reasons) {
    std::vector<std::string> lines;
    size_t listed = 0;  // items of the group's list so far
    for (size_t i = 0; i < reasons.size(); i++) {
        const Reason& r = reasons[i];
        const bool newPlace = i == 0 || reasons[i - 1].place != r.place;
        const Group g = groupOf(r.kind);
        const bool first = newPlace || groupOf(reasons[i - 1].kind) != g;
        const bool last = i + 1 == reasons.size() || reasons[i + 1].place != r.place ||
                          groupOf(reasons[i + 1].kind) != g;
        const std::string indent = r.place.empty() ? "  " : "    ";
        if (newPlace && !r.place.empty())
            lines.push_back("  " + (r.submodule ? text::rmInSubmodule(r.place) : text::rmInNested(r.place)));
        if (first) {
            listed = 0;
            if (g != Group::none && g != Group::remotes) lines.push_back(indent + std::string(headingOf(g)));
        }
        bool item = false;
        std::string words = wordsOf(r, item);
        // A heading alone stands for commits that no ref names.
        if (!(item && words.empty())) {
            // Only the files' list is capped: it may be as long as the index.
            if (!item || g != Group::hiddenEdits || listed < kMaxListed)
                lines.push_back(indent + (item ? "  " : "") + words);
            listed++;
        }
        if (r.kind == ReasonKind::remoteStalled) lines.push_back(indent + std::string(text::rmStallHint));
        if (last && g == Group::hiddenEdits && listed > kMaxListed)
            lines.push_back((r.place.empty() ? "" : "  ") + text::rmAndMore(listed - kMaxListed, 4));
        if (last && g == Group::remotes) lines.push_back(indent + std::string(text::rmTryOffline));
    }
    return lines;
}

std::vector<std::string> ignoredEntries(const GitRunner& git, const std::string& dir,
                                        uint64_t deadlineMs) {
    auto r = git.runAll(dir, {{"git", "ls-files", "-z", "-o", "-i", "--exclude-standard", "--directory"}},
                        deadlineMs);
    if (childFailed(r[0])) return {};
    return parseNulList(r[0].out);
}

std::vector<std::string> comparedStatusArgs() {
    auto args = statusArgs();
    args.insert(args.begin() + 1, "--no-optional-locks");
    return args;
}

namespace {

// ---- the judge ----

struct Checks {
    System& sys;
    const GitRunner& git;
    const JudgeRules& rules;
};

// The stores whose objects the repository at the local path (a work tree
// or a bare repository) borrows, by its alternates or theirs: what it
// seems to hold is theirs.
std::vector<std::string> storesBorrowedBy(System& sys, const std::string& path) {
    std::vector<std::string> stores, borrowed;
    if (auto dotGit = gitDirOf(sys, joinedPath(path, ".git"))) stores.push_back(*dotGit);
    else if (isRepositoryFolder(sys, path)) stores.push_back(path);
    for (size_t i = 0; i < stores.size() && i < kMaxChain; i++) {
        auto alternates = readAlternates(sys, joinedPath(commonDirOf(sys, stores[i]), "objects"));
        if (!alternates) continue;
        for (const auto& a : *alternates) {
            if (!a.found) continue;
            borrowed.push_back(a.target);
            // The repository whose object store that is.
            const size_t sep = platform::lastSeparatorAt(a.target);
            if (sep != std::string::npos && sep > 0) stores.push_back(a.target.substr(0, sep));
        }
    }
    return borrowed;
}

// Whether a remote's address leads into the folder itself, or to a
// repository that borrows its objects from it (a `--shared` or
// `--reference` clone of it): what it holds goes with the folder.
bool intoOwn(System& sys, const std::string& ownReal, const std::string& dir, const std::string& url,
             LocalAddresses& known) {
    auto local = localPathOfUrl(url, kWindows);
    if (!local) return false;
    return known.leadsInto(sys, isAbsolutePath(*local) ? *local : joinedPath(dir, *local), ownReal);
}
bool intoOwn(const Checks& c, const std::string& dir, const std::string& url) {
    LocalAddresses known;
    return intoOwn(c.sys, c.rules.ownReal, dir, url, known);
}

// An address of a remote that is asked what it holds now.
struct Asked {
    std::string remote;  // the name git fetches by, or an address
    std::string label;
    std::string url;  // the address itself
    EnvVars env;      // how git reaches it (quietGitEnv)
};

// The addresses to ask: each remote's fetch and push address, but one that
// leads into the folder, which counts for nothing.
std::vector<Asked> remotesToAsk(const Checks& c, const std::string& dir, std::string_view remoteV) {
    std::vector<Asked> asked;
    for (const auto& r : parseRemotes(remoteV)) {
        if (!intoOwn(c, dir, r.fetch)) asked.push_back({r.name, r.name, r.fetch, {}});
        if (r.push != r.fetch && !intoOwn(c, dir, r.push))
            asked.push_back({r.push, r.name + " (push)", r.push, {}});
    }
    return asked;
}

// What tells two addresses apart: a local folder by its real path, any
// other by its text.
std::string addressKey(const Checks& c, const std::string& dir, const std::string& url) {
    auto local = localPathOfUrl(url, kWindows);
    if (!local) return "url " + url;
    const std::string path = isAbsolutePath(*local) ? *local : joinedPath(dir, *local);
    auto real = c.sys.realPath(path);
    return "path " + (real ? *real : path);
}

// One repository's checks between git's rounds of questions.
struct Judgement {
    std::vector<Reason> why;    // the reasons found so far
    std::vector<Reason> later;  // the reasons told after those of its commits
    // Whether its commits are to be judged, and what that needs: its refs
    // as for-each-ref gives them, its detached head, its remotes as
    // `remote -v` gives them, and the addresses to ask (not offline).
    bool commits = false;
    std::string refs;
    std::optional<std::string> detachedHead;
    std::string remoteV;
    std::vector<Asked> asked;
    LocalOnly goes;
};

Reason failedReason(const ChildResult& r) { return {ReasonKind::gitFailed, childFailureText(r)}; }

// git's answers to the first questions asked of one repository, all at once.
struct FirstAnswers {
    ChildResult refs;       // every ref, for parseLocalRefs
    ChildResult stashes;    // how many entries refs/stash's reflog has
    ChildResult remotes;    // `remote -v`
    ChildResult worktrees;  // `worktree list --porcelain`
    // A work tree's: whether it is one, its repository folders and its top.
    ChildResult paths;
    ChildResult status;  // its changes, submodules' too
    ChildResult index;   // `ls-files -v -s -z`, for parseHiddenEntries
    // A repository folder without a work tree's: what HEAD names.
    ChildResult head;
};

// A question and the answer it fills.
struct Question {
    std::vector<std::string> args;
    ChildResult FirstAnswers::*answer;
};

// What git is asked first in one repository. `workTree` false: a
// repository folder without a work tree (a submodule that is not checked
// out), of which only its refs are judged.
std::vector<Question> firstQuestions(bool workTree) {
    std::vector<Question> q = {
        {localRefsArgs(), &FirstAnswers::refs},
        {{"git", "rev-list", "--walk-reflogs", "--count", "refs/stash"}, &FirstAnswers::stashes},
        {{"git", "remote", "-v"}, &FirstAnswers::remotes},
        {{"git", "worktree", "list", "--porcelain"}, &FirstAnswers::worktrees},
    };
    if (workTree) {
        q.push_back({{"git", "rev-parse", "--is-inside-work-tree", "--git-dir", "--git-common-dir",
                      "--show-toplevel"},
                     &FirstAnswers::paths});
        q.push_back({statusArgs({.stashes = false, .untracked = Untracked::normal, .everySubmodule = true}),
                     &FirstAnswers::status});
        q.push_back({{"git", "ls-files", "-v", "-s", "-z"}, &FirstAnswers::index});
    } else {
        q.push_back({{"git", "rev-parse", "--verify", "-q", "HEAD"}, &FirstAnswers::head});
    }
    return q;
}

// Tracked files whose edits `git status` does not show: marked
// skip-worktree or assume-unchanged, and on disk with other content than
// the index has, or as something else than a file (a FIFO, a device, a
// link, or a file behind a link on its way), which is never read: reading
// a FIFO waits for a writer for ever, a link to /dev/zero never ends. A
// skip-worktree file that is absent (a sparse checkout) is no edit.
void hiddenEdits(const Checks& c, const std::string& dir, std::string_view lsFiles,
                 std::vector<Reason>& why) {
    std::vector<HiddenEntry> present;
    std::vector<bool> readable;  // of each present one: a file to compare
    std::vector<std::string> paths;
    for (auto& e : parseHiddenEntries(lsFiles)) {
        if (!e.file) continue;
        const auto plain = c.sys.plainFile(joinedPath(dir, e.path));
        if (!plain && plain.error().notFound) continue;
        const auto link = c.sys.linkBelow(dir, e.path);
        readable.push_back(plain && *plain && link && !*link);
        if (readable.back()) paths.push_back(e.path);
        present.push_back(std::move(e));
    }
    if (present.empty()) return;
    std::vector<std::vector<std::string>> commands;
    for (auto& chunk : inCommandLines(paths)) {
        std::vector<std::string> hash = {"git", "hash-object", "--"};
        hash.insert(hash.end(), chunk.begin(), chunk.end());
        commands.push_back(std::move(hash));
    }
    // One id a line, in the order of the paths.
    std::vector<std::string> ids;
    for (auto& r : c.git.runAll(dir, std::move(commands), c.rules.deadlineMs)) {
        if (childFailed(r)) {
            why.push_back(failedReason(r));
            return;
        }
        for (const auto line : gitLines(r.out)) ids.emplace_back(line);
    }
    for (size_t i = 0, k = 0; i < present.size(); i++)
        if (!readable[i] || k >= ids.size() || ids[k++] != present[i].id)
            why.push_back({ReasonKind::hiddenEdit, present[i].path});
}

// A work tree's own checks: that it is one (its own, not one above it or
// another folder its configuration names), its changes, what is in
// progress, its hidden edits. Gives its status when that was read, and
// whether it is a linked worktree.
std::optional<GitStatus> workTreeJudgement(const Checks& c, const std::string& folder,
                                           FirstAnswers& a, Judgement& j, bool& linked,
                                           bool& ownTree) {
    std::vector<Reason>& why = j.why;
    ownTree = false;
    if (childFailed(a.paths)) {
        why.push_back({ReasonKind::notWorkTree});
        why.push_back(failedReason(a.paths));
        return std::nullopt;
    }
    const auto paths = gitLines(a.paths.out);
    const size_t top = 3;
    const Result<std::string> topReal =
        paths.size() > top ? c.sys.realPath(std::string(paths[top])) : Result<std::string>(Error{});
    const auto here = c.sys.realPath(folder);
    if (paths.size() < 4 || paths[0] != "true" || !topReal || !here ||
        !sameFolderText(*topReal, *here, kWindows)) {
        why.push_back({ReasonKind::notWorkTree});
        return std::nullopt;
    }
    ownTree = true;
    linked = paths[1] != paths[2];
    std::optional<GitStatus> st;
    if (childFailed(a.status)) {
        why.push_back(failedReason(a.status));
    } else {
        st = parseGitStatus(a.status.out);
        const std::pair<ReasonKind, int64_t> counts[] = {{ReasonKind::staged, st->staged},
                                                         {ReasonKind::changed, st->changed},
                                                         {ReasonKind::untracked, st->untracked},
                                                         {ReasonKind::conflicts, st->conflicts}};
        for (const auto& [kind, n] : counts)
            if (n) why.push_back({kind, size_t(n)});
        if (!st->branch && st->head) j.detachedHead = st->head;
    }
    // What is in progress, from the state files in the repository folder
    // (a linked work tree's own).
    const std::string gitDir(paths[1]);
    const std::string stateDir = isAbsolutePath(gitDir) ? gitDir : joinedPath(folder, gitDir);
    std::string_view said;
    for (const auto& [file, what] : kOperationsInProgress) {
        if (what != said && c.sys.statPath(joinedPath(stateDir, file)).ok()) {
            why.push_back({ReasonKind::inProgress, std::string(what)});
            said = what;
        }
    }
    if (childFailed(a.index)) why.push_back(failedReason(a.index));
    else hiddenEdits(c, folder, a.index.out, why);
    return st;
}

// The reasons that one repository's folder must not be removed, but those
// of its commits, which need its remotes asked.
Judgement firstJudgement(const Checks& c, const std::string& folder, bool workTree, FirstAnswers a) {
    Judgement j;
    std::optional<GitStatus> st;
    bool linked = false;
    if (workTree) {
        bool ownTree = false;
        st = workTreeJudgement(c, folder, a, j, linked, ownTree);
        if (!ownTree) return j;
    } else if (!childFailed(a.head)) {
        // A repository without a work tree may still have a detached head.
        auto head = gitLines(a.head.out);
        auto sym = c.git.runAll(folder, {{"git", "symbolic-ref", "-q", "HEAD"}}, c.rules.deadlineMs);
        if (!head.empty() && childFailed(sym[0])) j.detachedHead = std::string(head[0]);
    }
    // Stashes, from refs/stash itself.
    if (childFailed(a.refs)) {
        j.why.push_back(failedReason(a.refs));
    } else {
        const auto n = stashCount(a.refs.out, childFailed(a.stashes)
                                                  ? std::nullopt
                                                  : std::optional<std::string_view>(a.stashes.out));
        if (n) j.why.push_back({ReasonKind::stash, size_t(n)});
    }
    // Commits that no remote holds, from every local branch and tag, and
    // from a detached head, which no branch may hold.
    if (childFailed(a.remotes)) {
        j.why.push_back(failedReason(a.remotes));
    } else if (!childFailed(a.refs) && (st || !workTree)) {
        j.commits = true;
        j.refs = a.refs.out;
        j.remoteV = a.remotes.out;
        if (!c.rules.offline) j.asked = remotesToAsk(c, folder, j.remoteV);
    }
    // Linked worktrees: their work lives in this repository.
    if (linked) j.later.push_back({ReasonKind::isLinkedWorktree});
    else if (childFailed(a.worktrees)) j.later.push_back(failedReason(a.worktrees));
    else if (worktreeCount(a.worktrees.out) > 1) j.later.push_back({ReasonKind::hasLinkedWorktrees});
    return j;
}

// The reasons of the refs the verdict found unheld.
void unheldReasons(const HeldVerdict& v, std::vector<Reason>& why) {
    if (v.unheld && (!v.branchesAndTags.empty() || v.otherRefs.empty())) {
        if (v.branchesAndTags.empty()) why.push_back({ReasonKind::unpushedBranch});
        for (const auto& r : v.branchesAndTags) {
            const ReasonKind kind = r.name == "HEAD"                ? ReasonKind::unpushedHead
                                    : r.name.starts_with("refs/tags/") ? ReasonKind::unpushedTag
                                                                       : ReasonKind::unpushedBranch;
            why.push_back({kind, r.shown});
        }
    }
    for (const std::string& name : v.otherRefs) why.push_back({ReasonKind::unpushedRef, name});
    for (const std::string& name : v.unheldContents) why.push_back({ReasonKind::unheldContents, name});
}

// Commits of the repository's branches, tags, detached head and other refs
// that no remote holds now. `answers`: those of `git ls-remote` at each
// address asked. Adds the reasons to the judgement, and what goes with it
// (tags, commits of the reflog) to what is listed.
void unheldCommits(const Checks& c, const std::string& dir, Judgement& j,
                   const std::vector<ChildResult>& answers) {
    HeldQuestion q;
    q.refs = parseLocalRefs(j.refs);
    q.detachedHead = j.detachedHead;
    q.offline = c.rules.offline;
    q.stallSeconds = c.rules.stallSeconds;
    std::vector<Reason> unasked;  // remotes that could not be asked
    const int64_t timeoutSeconds = int64_t(c.rules.deadlineMs / 1000);
    if (c.rules.offline) {
        LocalAddresses known;
        q.untrusted = untrustedRemotes(c.sys, c.rules.ownReal, dir, parseRemotes(j.remoteV), known);
    } else {
        for (size_t i = 0; i < j.asked.size(); i++) {
            q.remotes.push_back({j.asked[i].remote, std::nullopt, j.asked[i].env});
            if (childFailed(answers[i])) {
                // git shows a remote's refs only when all of them came.
                const auto kind = answers[i].stalled ? ReasonKind::remoteStalled : ReasonKind::remoteUnreachable;
                Reason r{kind, j.asked[i].label};
                r.why = childFailureText(answers[i], timeoutSeconds, c.rules.stallSeconds);
                unasked.push_back(std::move(r));
                continue;
            }
            q.remotes.back().answer = answers[i].out;
        }
    }
    const HeldVerdict v = judgeHeld(c.git, dir, q, c.rules.deadlineMs);
    if (v.failure) {
        j.why.push_back({ReasonKind::gitFailed, *v.failure});
        return;
    }
    j.goes = {v.unadvertisedTags, v.uncheckedContents, v.annotatedTags, v.reflogOnly};
    unheldReasons(v, j.why);
    if (!v.unheld && v.unheldContents.empty()) return;
    for (auto& r : unasked) j.why.push_back(std::move(r));
}

// How git reaches each remote of the repositories whose commits are
// judged: the user's own ssh command or low-speed limit first.
std::vector<size_t> settleRemotes(const Checks& c, const std::vector<InnerRepository>& repositories,
                                  std::vector<Judgement>& judged) {
    std::vector<GitRunner::Command> settings;
    std::vector<size_t> settingsOf;
    for (size_t k = 0; k < repositories.size(); k++) {
        if (!judged[k].commits || judged[k].asked.empty()) continue;
        settings.push_back({repositories[k].dir, quietSettingsArgs()});
        settingsOf.push_back(k);
    }
    auto said = c.git.runEach(std::move(settings), c.rules.deadlineMs, kParallelQuestions);
    for (size_t i = 0; i < said.size(); i++) {
        const ChildResult& r = said[i];
        const bool none = r.startError || r.interrupted || r.timedOut || r.status != 0;
        const EnvVars env = quietGitEnv(c.sys, none ? std::string_view() : r.out, c.rules.stallSeconds);
        for (auto& a : judged[settingsOf[i]].asked) a.env = env;
    }
    return settingsOf;
}

// Asks every remote of the repositories what it holds now: one question
// per address (the remotes of a project and its submodules, or a remote's
// fetch and push address, often share one), at most `fetchJobs` at once,
// each under the runner's rule for remotes. On a console a line names the
// remotes being asked. Gives each repository's answers in the order of
// its `asked`, whose `env` then holds how git reaches each remote.
std::vector<std::vector<ChildResult>> askRemotes(const Checks& c,
                                                 const std::vector<InnerRepository>& repositories,
                                                 std::vector<Judgement>& judged) {
    std::vector<std::vector<ChildResult>> answers(repositories.size());
    const std::vector<size_t> asking = settleRemotes(c, repositories, judged);
    std::vector<ChildSpec> specs;
    std::vector<std::string> names;
    std::map<std::string, size_t> byAddress;
    std::vector<std::vector<size_t>> questionOf(repositories.size());
    const GitRunner::RemoteLimits limits{int64_t(c.rules.deadlineMs / 1000), c.rules.stallSeconds};
    for (size_t k : asking) {
        const InnerRepository& in = repositories[k];
        for (const auto& a : judged[k].asked) {
            auto [at, added] = byAddress.emplace(addressKey(c, in.dir, a.url), specs.size());
            questionOf[k].push_back(at->second);
            if (!added) continue;
            specs.push_back(c.git.remoteSpec(in.dir, lsRemoteArgs(a.remote), a.env, limits));
            names.push_back(in.place.empty() ? a.label : in.place + ":" + a.label);
        }
    }
    std::vector<ChildResult> results(specs.size());
    for (auto& r : results) r.interrupted = true;  // until it ends
    const size_t total = specs.size();
    RunningLine line(std::move(names));
    c.git.run(
        std::move(specs), c.rules.fetchJobs,
        [&](size_t i, ChildResult&& r) -> std::optional<ChildSpec> {
            results[i] = std::move(r);
            return std::nullopt;
        },
        [&](size_t finished, const std::vector<size_t>& running) {
            line.show("[" + std::to_string(finished) + "/" + std::to_string(total) + "] " +
                          std::string(text::rmAskingRemotes),
                      running);
        });
    line.clear();
    for (size_t k = 0; k < repositories.size(); k++)
        for (size_t q : questionOf[k]) answers[k].push_back(results[q]);
    return answers;
}

// Asks every repository its first questions at once.
std::vector<FirstAnswers> askFirst(const Checks& c, const std::vector<InnerRepository>& repositories) {
    std::vector<GitRunner::Command> first;
    std::vector<ChildResult FirstAnswers::*> into;
    std::vector<size_t> of;  // the repository of each question
    for (size_t k = 0; k < repositories.size(); k++) {
        for (auto& q : firstQuestions(repositories[k].workTree)) {
            first.push_back({repositories[k].dir, std::move(q.args)});
            into.push_back(q.answer);
            of.push_back(k);
        }
    }
    auto results = c.git.runEach(std::move(first), c.rules.deadlineMs, kParallelQuestions);
    std::vector<FirstAnswers> answers(repositories.size());
    for (size_t i = 0; i < results.size(); i++) answers[of[i]].*into[i] = std::move(results[i]);
    return answers;
}

}  // namespace

bool LocalAddresses::leadsInto(System& sys, const std::string& path, const std::string& ownReal) {
    auto [at, added] = known_.try_emplace(path);
    Stores& s = at->second;
    if (added) {
        if (auto real = sys.realPath(path)) {
            s.real = std::move(*real);
            s.borrowed = storesBorrowedBy(sys, *s.real);
        }
    }
    if (!s.real) return false;
    if (pathWithin(*s.real, ownReal)) return true;
    for (const auto& b : s.borrowed)
        if (pathWithin(b, ownReal)) return true;
    return false;
}

std::vector<std::string> untrustedRemotes(System& sys, const std::string& ownReal, const std::string& dir,
                                          const std::vector<RemoteUrls>& remotes, LocalAddresses& known) {
    std::vector<std::string> out;
    for (const auto& r : remotes)
        if (intoOwn(sys, ownReal, dir, r.fetch, known)) out.push_back(r.name);
    return out;
}

std::vector<Judged> judgeLocalWork(System& sys, const GitRunner& git, const JudgeRules& rules,
                                   const std::vector<InnerRepository>& repositories) {
    const Checks c{sys, git, rules};
    auto first = askFirst(c, repositories);
    std::vector<Judgement> judged;
    for (size_t k = 0; k < repositories.size(); k++)
        judged.push_back(firstJudgement(c, repositories[k].dir, repositories[k].workTree,
                                        std::move(first[k])));
    auto held = askRemotes(c, repositories, judged);
    std::vector<Judged> out;
    for (size_t k = 0; k < repositories.size(); k++) {
        Judgement& j = judged[k];
        if (j.commits) unheldCommits(c, repositories[k].dir, j, held[k]);
        for (auto& r : j.later) j.why.push_back(std::move(r));
        for (auto& r : j.why) {
            r.place = repositories[k].place;
            r.submodule = repositories[k].submodule;
        }
        out.push_back({std::move(j.why), std::move(j.goes)});
    }
    return out;
}

Judged judgeLocalWork(System& sys, const GitRunner& git, const JudgeRules& rules,
                      const InnerRepository& repository) {
    return std::move(judgeLocalWork(sys, git, rules, std::vector<InnerRepository>{repository})[0]);
}

}  // namespace zv::app
