// zv rm <name> [--yes] [--offline]: removes a project's folder from
// `_home` and its shortcuts at the top of the space and in every tag
// folder. Work that exists nowhere else stops it before anything changes:
// changes in the work tree (edits that status hides too), an operation in
// progress, stashes, commits that no remote holds now, linked worktrees,
// the same in every submodule and every repository below the project, and
// other projects that borrow its objects. The remembered editor stays in
// the space file.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "git/git_held.h"
#include "core/running_line.h"
#include "git/git_refs.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "space/git_dirs.h"
#include "space/names.h"
#include "space/space.h"
#include "core/texts.h"
#include "cfg/config.h"

namespace zv::app {
namespace {

constexpr std::string_view kYes = "--yes";
constexpr std::string_view kOffline = "--offline";
// The longest list of names a reason or the ignored files show.
constexpr size_t kMaxListed = 20;
const std::string kSepText(kSep);

// Deep enough for any project; a loop of links that the listing shows as
// folders (Wine) ends here.
constexpr int kMaxDepth = 64;

// At most this many of the first questions of the repositories at once:
// short local commands.
constexpr size_t kParallelQuestions = 16;

// The path's text without "." steps and with each ".." step taking away
// the step before it, with "/" between steps: for names shown to the user.
std::string plainSteps(std::string_view path) {
    std::vector<std::string_view> steps;
    while (!path.empty()) {
        const size_t sep = path.find_first_of(kFamily == Family::windows ? "/\\" : "/");
        const std::string_view step = path.substr(0, sep);
        path.remove_prefix(sep == std::string_view::npos ? path.size() : sep + 1);
        if (step.empty() || step == ".") continue;
        if (step == ".." && !steps.empty() && steps.back() != "..") steps.pop_back();
        else steps.push_back(step);
    }
    std::string out;
    for (const auto step : steps) {
        if (!out.empty()) out += '/';
        out += step;
    }
    return out;
}

bool isGitDir(System& sys, const std::string& dir) {
    return sys.statPath(joinedPath(dir, "HEAD")).ok() && sys.statDir(joinedPath(dir, "objects")).ok();
}

// A repository below the project that goes with it.
struct Inner {
    std::string dir;    // where git runs: its work tree, or its repository folder
    std::string place;  // relative to the project, with "/"
    bool workTree = true;
    bool submodule = false;
};

// Every `.git` below the project (not followed through links, not inside
// a `.git`): git does not look into ignored folders, so the folders are
// walked.
void findWorkTrees(System& sys, const std::string& dir, const std::string& place, int depth,
                   std::vector<Inner>& out) {
    const auto listing = sys.readDir(dir, Entries::all);
    if (!place.empty() && listing.find(".git")) {
        Inner in{dir, place, true, false};
        const std::string dotGit = joinedPath(dir, ".git");
        in.submodule = !sys.statDir(dotGit).ok();
        out.push_back(std::move(in));
    }
    if (depth >= kMaxDepth) return;
    for (const auto e : listing) {
        if (!e.isDir() || e.name == ".git") continue;
        const std::string name(e.name);
        findWorkTrees(sys, joinedPath(dir, name), place.empty() ? name : place + "/" + name, depth + 1,
                      out);
    }
}

// The repositories in a `modules` folder (a submodule's name may hold
// "/"), and in theirs, that no work tree found uses.
void findModules(System& sys, const std::string& modules, const std::string& place,
                 const std::vector<std::string>& claimed, int depth, std::vector<Inner>& out) {
    if (depth >= kMaxDepth) return;
    for (const auto e : sys.readDir(modules, Entries::dirs)) {
        const std::string name(e.name);
        const std::string dir = joinedPath(modules, name);
        const std::string here = place + "/" + name;
        if (!isGitDir(sys, dir)) {
            findModules(sys, dir, here, claimed, depth + 1, out);
            continue;
        }
        const auto real = sys.realPath(dir);
        bool used = false;
        for (const auto& c : claimed)
            used = used || (real && pathWithin(*real, c) && pathWithin(c, *real));
        if (!used) out.push_back({dir, here, false, true});
        findModules(sys, joinedPath(dir, "modules"), here + "/modules", claimed, depth + 1, out);
    }
}

// The project's submodules (checked out or only in `.git/modules`) and
// the other repositories below it, each once.
std::vector<Inner> innerRepositories(System& sys, const std::string& folder) {
    std::vector<Inner> work;
    findWorkTrees(sys, folder, "", 0, work);
    std::vector<std::string> claimed;
    std::vector<std::pair<std::string, std::string>> modules;  // folder, place
    auto note = [&](const std::string& dir, const std::string& place) {
        const auto gitDir = gitDirOf(sys, joinedPath(dir, ".git"));
        if (!gitDir) return;
        if (auto real = sys.realPath(*gitDir)) claimed.push_back(*real);
        const std::string common = commonDirOf(sys, *gitDir);
        std::string rel = place.empty() ? ".git" : place + "/.git";
        // A submodule's repository lives in the project's own `.git/modules`.
        if (common.size() > folder.size() && common.compare(0, folder.size(), folder) == 0)
            rel = plainSteps(std::string_view(common).substr(folder.size()));
        modules.emplace_back(joinedPath(common, "modules"), rel + "/modules");
    };
    note(folder, "");
    for (const auto& w : work) note(w.dir, w.place);
    std::vector<Inner> out = work;
    for (const auto& [dir, place] : modules) findModules(sys, dir, place, claimed, 0, out);
    return out;
}

// What one repository's checks need from the run.
struct Checks {
    System& sys;
    const GitRunner& git;
    std::string projectReal;  // the project's real path
    bool offline = false;
    uint64_t deadlineMs = 0;
    // How remotes are asked: the stall time in seconds, and how many at once.
    int64_t stallSeconds = 0;
    size_t fetchJobs = 1;
};

// Whether the objects of the repository at the local path (a work tree or
// a bare repository) are borrowed from the project's, by its alternates or
// theirs: what it seems to hold is then the project's own.
bool borrowsFromProject(const Checks& c, const std::string& path) {
    std::vector<std::string> stores;
    if (auto dotGit = gitDirOf(c.sys, joinedPath(path, ".git"))) stores.push_back(*dotGit);
    else if (isGitDir(c.sys, path)) stores.push_back(path);
    // A chain of borrowers, to a depth no real one has.
    for (size_t i = 0; i < stores.size() && i < 64; i++) {
        const std::string objects = joinedPath(commonDirOf(c.sys, stores[i]), "objects");
        auto alternates = c.sys.readFile(joinedPath(objects, "info/alternates"), 1 << 20);
        if (!alternates) continue;
        for (const auto& a : parseAlternates(*alternates)) {
            auto real = c.sys.realPath(isAbsolutePath(a) ? a : joinedPath(objects, a));
            if (!real) continue;
            if (pathWithin(*real, c.projectReal)) return true;
            // The repository whose object store that is.
            const size_t sep = real->find_last_of(kFamily == Family::windows ? "/\\" : "/");
            if (sep != std::string::npos && sep > 0) stores.push_back(real->substr(0, sep));
        }
    }
    return false;
}

// Whether a remote's address leads into the project itself, or to a
// repository that borrows its objects from the project (a `--shared` or
// `--reference` clone of it): what it holds goes with the project.
bool intoProject(const Checks& c, const std::string& dir, const std::string& url) {
    auto local = localPathOfUrl(url, kFamily == Family::windows);
    if (!local) return false;
    const std::string path = isAbsolutePath(*local) ? *local : joinedPath(dir, *local);
    auto real = c.sys.realPath(path);
    return real && (pathWithin(*real, c.projectReal) || borrowsFromProject(c, *real));
}

// An address of a remote that is asked what it holds now.
struct Asked {
    std::string remote;  // the name git fetches by, or an address
    std::string label;
    std::string url;  // the address itself
    EnvVars env;      // how git reaches it (quietGitEnv)
};

// The addresses to ask: each remote's fetch and push address, but one that
// leads into the project, which counts for nothing.
std::vector<Asked> remotesToAsk(const Checks& c, const std::string& dir, std::string_view remoteV) {
    std::vector<Asked> asked;
    for (const auto& r : parseRemotes(remoteV)) {
        if (!intoProject(c, dir, r.fetch)) asked.push_back({r.name, r.name, r.fetch, {}});
        if (r.push != r.fetch && !intoProject(c, dir, r.push))
            asked.push_back({r.push, r.name + " (push)", r.push, {}});
    }
    return asked;
}

// What goes with a repository that no remote may hold, found by the judge
// of its commits: listed before the name is asked for, no reason to refuse.
struct LocalOnly {
    std::vector<std::string> unadvertisedTags;
    std::vector<std::string> uncheckedContents;
    size_t annotatedTags = 0;
    size_t reflogOnly = 0;
};

// One repository's checks between git's rounds of questions.
struct Judgement {
    std::vector<std::string> why;    // the reasons found so far
    std::vector<std::string> later;  // the reasons told after those of its commits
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

// Commits of the repository's branches, tags, detached head and other refs
// that no remote holds now. `answers`: those of `git ls-remote` at each
// address asked. Adds the reasons to the judgement, and what goes with it
// (tags, commits of the reflog) to what is listed.
void unheldCommits(const Checks& c, const std::string& dir, Judgement& j,
                   const std::vector<ChildResult>& answers) {
    std::vector<std::string>& why = j.why;
    const std::vector<Asked>& asked = j.asked;
    HeldQuestion q;
    q.refs = parseLocalRefs(j.refs);
    q.detachedHead = j.detachedHead;
    q.offline = c.offline;
    q.stallSeconds = c.stallSeconds;
    const auto remotes = parseRemotes(j.remoteV);
    std::vector<std::string> unasked;  // reasons: remotes that could not be asked
    const int64_t timeoutSeconds = int64_t(c.deadlineMs / 1000);
    if (c.offline) {
        for (const auto& r : remotes)
            if (intoProject(c, dir, r.fetch)) q.untrusted.push_back(r.name);
    } else {
        for (size_t i = 0; i < asked.size(); i++) {
            q.remotes.push_back({asked[i].remote, std::nullopt, asked[i].env});
            if (childFailed(answers[i])) {
                unasked.push_back(text::rmRemoteUnasked(
                    asked[i].label, childFailureText(answers[i], timeoutSeconds, c.stallSeconds)));
                // git shows a remote's refs only when all of them came.
                if (answers[i].stalled) unasked.emplace_back(text::rmStallHint);
                continue;
            }
            q.remotes.back().answer = answers[i].out;
        }
    }
    const HeldVerdict v = judgeHeld(c.git, dir, q, c.deadlineMs);
    if (v.failure) {
        why.push_back(text::rmGitFailed(*v.failure));
        return;
    }
    j.goes.unadvertisedTags = v.unadvertisedTags;
    j.goes.annotatedTags = v.annotatedTags;
    j.goes.reflogOnly = v.reflogOnly;
    j.goes.uncheckedContents = v.uncheckedContents;
    if (v.unheld && (!v.branchesAndTags.empty() || v.otherRefs.empty())) {
        why.emplace_back(text::rmUnpushed);
        for (const std::string& name : v.branchesAndTags)
            why.push_back("    " + (j.detachedHead && name == "HEAD" ? std::string(text::rmDetachedHead)
                                                                       : name));
    }
    if (!v.otherRefs.empty()) {
        why.emplace_back(text::rmUnpushedRefs);
        for (const std::string& name : v.otherRefs) why.push_back("    " + name);
    }
    if (!v.unheldContents.empty()) {
        why.emplace_back(text::rmUnheldContents);
        for (const std::string& name : v.unheldContents) why.push_back("    " + name);
    }
    if (!v.unheld && v.unheldContents.empty()) return;
    for (auto& line : unasked) why.push_back(std::move(line));
    if (!unasked.empty()) why.emplace_back(text::rmTryOffline);
}


// Tracked files whose edits `git status` does not show: marked
// skip-worktree or assume-unchanged, and on disk with other content than
// the index has, or as something else than a file (a FIFO, a device, a
// link, or a file behind a link on its way), which is never read: reading
// a FIFO waits for a writer for ever, a link to /dev/zero never ends. A
// skip-worktree file that is absent (a sparse checkout) is no edit.
void hiddenEdits(const Checks& c, const std::string& dir, std::string_view lsFiles,
                 std::vector<std::string>& why) {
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
    std::vector<std::string> ids;
    for (auto& r : c.git.runAll(dir, std::move(commands), c.deadlineMs)) {
        if (childFailed(r)) {
            why.push_back(text::rmGitFailed(childFailureText(r)));
            return;
        }
        for (const auto line : gitLines(r.out)) ids.emplace_back(line);
    }
    std::vector<std::string> edited;
    for (size_t i = 0, k = 0; i < present.size(); i++)
        if (!readable[i] || k >= ids.size() || ids[k++] != present[i].id)
            edited.push_back(present[i].path);
    if (edited.empty()) return;
    why.emplace_back(text::rmHiddenEdits);
    for (size_t i = 0; i < edited.size() && i < kMaxListed; i++) why.push_back("    " + edited[i]);
    if (edited.size() > kMaxListed) why.push_back(text::rmAndMore(edited.size() - kMaxListed, 4));
}

// What git is asked first in one repository, all at once. `workTree`
// false: a repository folder without a work tree (a submodule that is not
// checked out), of which only its refs are judged.
std::vector<std::vector<std::string>> firstQuestions(bool workTree) {
    std::vector<std::string> revParse = {"git", "rev-parse", "--is-inside-work-tree",
                                         "--git-dir", "--git-common-dir", "--show-toplevel"};
    std::vector<std::vector<std::string>> commands = {
        {"git", "for-each-ref", std::string(kLocalRefFormat)},
        {"git", "rev-list", "--walk-reflogs", "--count", "refs/stash"},
        {"git", "remote", "-v"},
        {"git", "worktree", "list", "--porcelain"},
    };
    if (workTree) {
        commands.push_back(std::move(revParse));
        commands.push_back({"git", "status", "--porcelain=v2", "--branch", "--untracked-files=normal",
                            "--ignore-submodules=none"});
        commands.push_back({"git", "ls-files", "-v", "-s", "-z"});
    } else {
        commands.push_back({"git", "rev-parse", "--verify", "-q", "HEAD"});
    }
    return commands;
}

// The reasons that one repository's folder must not be removed, but those
// of its commits, which need its remotes asked. `results`: git's answers
// to firstQuestions(workTree) there.
Judgement firstJudgement(const Checks& c, const std::string& folder, bool workTree,
                         std::vector<ChildResult> results) {
    Judgement j;
    std::vector<std::string>& why = j.why;
    const GitRunner& git = c.git;
    auto& refsOut = results[0];
    auto& reflog = results[1];
    auto& remoteV = results[2];
    auto& worktrees = results[3];

    std::optional<std::string> detachedHead;
    std::optional<GitStatus> st;
    bool linked = false;
    if (workTree) {
        auto& paths0 = results[4];
        if (childFailed(paths0)) {
            why.emplace_back(text::rmNotWorkTree);
            why.push_back(text::rmGitFailed(childFailureText(paths0)));
            return j;
        }
        const auto paths = gitLines(paths0.out);
        const size_t top = 3;
        // Its own work tree only: not one above it, not another folder
        // that its configuration names.
        const Result<std::string> topReal = paths.size() > top
                                                ? c.sys.realPath(std::string(paths[top]))
                                                : Result<std::string>(Error{});
        const auto here = c.sys.realPath(folder);
        if (paths.size() < 4 || paths[0] != "true" ||
            !topReal || !here || !sameFolderText(*topReal, *here, kFamily == Family::windows)) {
            why.emplace_back(text::rmNotWorkTree);
            return j;
        }
        linked = paths[1] != paths[2];

        // Changes, then what is in progress.
        if (childFailed(results[5])) {
            why.push_back(text::rmGitFailed(childFailureText(results[5])));
        } else {
            st = parseGitStatus(results[5].out);
            if (st->dirty()) {
                why.emplace_back(text::rmChanges);
                if (st->staged) why.push_back(text::rmStaged(st->staged));
                if (st->changed) why.push_back(text::rmChanged(st->changed));
                if (st->untracked) why.push_back(text::rmUntracked(st->untracked));
                if (st->conflicts) why.push_back(text::rmConflicts(st->conflicts));
            }
            if (!st->branch && st->head) detachedHead = st->head;
        }
        // What is in progress, from the state files in the repository
        // folder (a linked work tree's own).
        const std::string gitDir(paths[1]);
        const std::string stateDir = isAbsolutePath(gitDir) ? gitDir : joinedPath(folder, gitDir);
        std::string_view said;
        for (const auto& [file, what] : kOperationsInProgress) {
            if (what != said && c.sys.statPath(joinedPath(stateDir, file)).ok()) {
                why.push_back(text::rmInProgress(what));
                said = what;
            }
        }
        if (childFailed(results[6])) why.push_back(text::rmGitFailed(childFailureText(results[6])));
        else hiddenEdits(c, folder, results[6].out, why);
    } else if (!childFailed(results[4])) {
        // A repository without a work tree may still have a detached head.
        auto head = gitLines(results[4].out);
        auto sym = git.runAll(folder, {{"git", "symbolic-ref", "-q", "HEAD"}}, c.deadlineMs);
        if (!head.empty() && childFailed(sym[0])) detachedHead = std::string(head[0]);
    }

    // Stashes, from refs/stash itself.
    if (childFailed(refsOut)) {
        why.push_back(text::rmGitFailed(childFailureText(refsOut)));
    } else {
        const auto n = stashCount(refsOut.out, childFailed(reflog)
                                                   ? std::nullopt
                                                   : std::optional<std::string_view>(reflog.out));
        if (n) why.push_back(text::rmStashes(n));
    }

    // Commits that no remote holds, from every local branch and tag, and
    // from a detached head, which no branch may hold.
    if (childFailed(remoteV)) {
        why.push_back(text::rmGitFailed(childFailureText(remoteV)));
    } else if (!childFailed(refsOut) && (st || !workTree)) {
        j.commits = true;
        j.refs = refsOut.out;
        j.detachedHead = detachedHead;
        j.remoteV = remoteV.out;
        if (!c.offline) j.asked = remotesToAsk(c, folder, j.remoteV);
    }

    // Linked worktrees: their work lives in this repository.
    if (linked) {
        j.later.emplace_back(text::rmIsWorktree);
    } else if (childFailed(worktrees)) {
        j.later.push_back(text::rmGitFailed(childFailureText(worktrees)));
    } else if (worktreeCount(worktrees.out) > 1) {
        j.later.emplace_back(text::rmHasWorktrees);
    }
    return j;
}

// Other projects of `_home` (and their submodules) whose object store
// borrows from this one's: they break when it goes. Compared by real path.
std::vector<std::string> borrowers(const SpaceModel& space, const std::string& name,
                                   const std::string& projectReal) {
    System& sys = space.system();
    std::vector<std::string> out;
    for (const auto& other : space.projects()) {
        if (other == name) continue;
        const auto gitDir = gitDirOf(sys, joinedPath(space.projectFolder(other), ".git"));
        if (!gitDir) continue;
        std::vector<std::string> stores = {commonDirOf(sys, *gitDir)};
        bool borrows = false;
        for (size_t i = 0; i < stores.size() && i < 10000 && !borrows; i++) {
            const std::string objects = joinedPath(stores[i], "objects");
            auto alternates = sys.readFile(joinedPath(objects, "info/alternates"), 1 << 20);
            if (alternates) {
                for (const auto& a : parseAlternates(*alternates)) {
                    auto real = sys.realPath(isAbsolutePath(a) ? a : joinedPath(objects, a));
                    if (real && pathWithin(*real, projectReal)) borrows = true;
                }
            }
            // Submodules' repositories, at any depth of names.
            std::vector<std::string> todo = {joinedPath(stores[i], "modules")};
            while (!todo.empty()) {
                const std::string m = todo.back();
                todo.pop_back();
                for (const auto d : sys.readDir(m, Entries::dirs)) {
                    const std::string sub = joinedPath(m, std::string(d.name));
                    if (isGitDir(sys, sub)) stores.push_back(sub);
                    else if (todo.size() < 10000) todo.push_back(sub);
                }
            }
        }
        if (borrows) out.push_back(text::rmBorrowedBy(other));
    }
    return out;
}

// A repository of the project (the project itself first) and what goes
// with it that no remote may hold.
struct Listed {
    Inner repository;
    LocalOnly goes;
};

// What tells two addresses apart: a local folder by its real path, any
// other by its text.
std::string addressKey(const Checks& c, const std::string& dir, const std::string& url) {
    auto local = localPathOfUrl(url, kFamily == Family::windows);
    if (!local) return "url " + url;
    const std::string path = isAbsolutePath(*local) ? *local : joinedPath(dir, *local);
    auto real = c.sys.realPath(path);
    return "path " + (real ? *real : path);
}

// Asks every remote of the repositories what it holds now: one question
// per address (the remotes of a project and its submodules, or a remote's
// fetch and push address, often share one), at most `fetchjobs` at once,
// each under the runner's rule for remotes. On a console a line names the
// remotes being asked. Gives each repository's answers in the order of
// its `asked`, whose `env` then holds how git reaches each remote.
std::vector<std::vector<ChildResult>> askRemotes(const Checks& c,
                                                 const std::vector<Inner>& repositories,
                                                 std::vector<Judgement>& judged) {
    std::vector<std::vector<ChildResult>> answers(repositories.size());
    // The user's own ssh command or low-speed limit first: git reaches the
    // remotes with those.
    std::vector<GitRunner::Command> settings;
    std::vector<size_t> settingsOf;
    for (size_t k = 0; k < repositories.size(); k++) {
        if (!judged[k].commits || judged[k].asked.empty()) continue;
        settings.push_back({repositories[k].dir, quietSettingsArgs()});
        settingsOf.push_back(k);
    }
    auto said = c.git.runEach(std::move(settings), c.deadlineMs, kParallelQuestions);
    for (size_t i = 0; i < said.size(); i++) {
        const ChildResult& r = said[i];
        const bool none = r.startError || r.interrupted || r.timedOut || r.status != 0;
        const EnvVars env = quietGitEnv(none ? std::string_view() : r.out, c.stallSeconds);
        for (auto& a : judged[settingsOf[i]].asked) a.env = env;
    }
    std::vector<ChildSpec> specs;
    std::vector<std::string> names;
    std::map<std::string, size_t> byAddress;
    std::vector<std::vector<size_t>> questionOf(repositories.size());
    const GitRunner::RemoteLimits limits{int64_t(c.deadlineMs / 1000), c.stallSeconds};
    for (size_t k : settingsOf) {
        const Inner& in = repositories[k];
        for (const auto& a : judged[k].asked) {
            auto [at, added] = byAddress.emplace(addressKey(c, in.dir, a.url), specs.size());
            questionOf[k].push_back(at->second);
            if (!added) continue;
            specs.push_back(c.git.remoteSpec(in.dir, {"git", "ls-remote", a.remote}, a.env, limits));
            names.push_back(in.place.empty() ? a.label : in.place + ":" + a.label);
        }
    }
    std::vector<ChildResult> results(specs.size());
    for (auto& r : results) r.interrupted = true;  // until it ends
    const size_t total = specs.size();
    RunningLine line(std::move(names));
    c.git.run(
        std::move(specs), c.fetchJobs,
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

// Every reason the project's folder must not be removed; none when it may.
// `listed`, when given, gets each repository's work that goes unrefused.
std::vector<std::string> refusals(const cfg::BatchSettings& settings, const SpaceModel& space,
                                  const std::string& name, bool offline,
                                  std::vector<Listed>* listed = nullptr) {
    System& sys = space.system();
    const std::string folder = space.projectFolder(name);
    std::vector<std::string> why;
    const bool hasGitDir = sys.statPath(joinedPath(folder, ".git")).ok();
    if (!hasGitDir) why.emplace_back(text::rmNotWorkTree);
    const auto gitPath = sys.findOnPath("git");
    if (!gitPath) why.emplace_back(text::rmNoGit);
    if (!why.empty()) return why;
    const auto real = sys.realPath(folder);
    if (!real) {
        why.push_back(text::rmGitFailed(real.error().text));
        return why;
    }
    const GitRunner git(sys, *gitPath, space.home());
    const Checks c{sys, git, *real, offline, settings.timeoutMs(), settings.stallSeconds,
                   size_t(settings.fetchJobs)};
    // The project and every repository below it are asked their first
    // questions at once; the rest of each one's checks follow one by one.
    std::vector<Inner> repositories = {{folder, "", true, false}};
    for (auto& in : innerRepositories(sys, folder)) repositories.push_back(std::move(in));
    std::vector<GitRunner::Command> first;
    std::vector<size_t> firstOf;  // where each one's questions begin
    for (const auto& in : repositories) {
        firstOf.push_back(first.size());
        for (auto& args : firstQuestions(in.workTree)) first.push_back({in.dir, std::move(args)});
    }
    firstOf.push_back(first.size());
    auto answers = git.runEach(std::move(first), c.deadlineMs, kParallelQuestions);
    auto answersOf = [&](size_t k) {
        return std::vector<ChildResult>(std::make_move_iterator(answers.begin() + firstOf[k]),
                                        std::make_move_iterator(answers.begin() + firstOf[k + 1]));
    };
    std::vector<Judgement> judged;
    for (size_t k = 0; k < repositories.size(); k++)
        judged.push_back(firstJudgement(c, repositories[k].dir, repositories[k].workTree,
                                        answersOf(k)));
    // Every remote of every one of them is asked what it holds.
    auto held = askRemotes(c, repositories, judged);
    std::vector<std::vector<std::string>> reasons;
    for (size_t k = 0; k < repositories.size(); k++) {
        Judgement& j = judged[k];
        if (j.commits)
            unheldCommits(c, repositories[k].dir, j, held[k]);
        for (auto& line : j.later) j.why.push_back(std::move(line));
        reasons.push_back(std::move(j.why));
        if (listed) listed->push_back({repositories[k], std::move(j.goes)});
    }
    why = std::move(reasons[0]);
    for (size_t k = 1; k < repositories.size(); k++) {
        const Inner& in = repositories[k];
        auto& inner = reasons[k];
        if (inner.empty()) continue;
        why.push_back(in.submodule ? text::rmInSubmodule(in.place) : text::rmInNested(in.place));
        for (auto& line : inner) why.push_back("  " + line);
    }
    for (auto& line : borrowers(space, name, *real)) why.push_back(std::move(line));
    // Another file system mounted in the project is none of its work: it
    // is not the project's to remove.
    if (auto mount = sys.mountBelow(folder); !mount)
        why.push_back(text::rmMountUnchecked(mount.error().text));
    else if (*mount)
        why.push_back(text::rmMount(mount->value().size() > folder.size()
                                        ? mount->value().substr(folder.size() + 1)
                                        : mount->value()));
    return why;
}

// How many entries are at the path and below it, links not followed.
size_t entriesLeft(System& sys, const std::string& path, int depth = 0) {
    const auto listing = sys.readDir(path, Entries::all);
    size_t n = 0;
    for (const auto e : listing) {
        n++;
        if (e.isDir() && depth < kMaxDepth)
            n += entriesLeft(sys, joinedPath(path, e.name), depth + 1);
    }
    return n;
}

// Asks on a console for the project's name; without one, `--yes` stands
// for the answer.
bool confirmed(System& sys, const std::string& name, bool yes) {
    if (sys.isConsole(Stream::in)) {
        out::text(text::rmTypeName(name));
        const auto typed = sys.readLine();
        if (typed && *typed == name) return true;
        if (!typed) out::text("\n");
        out::line(text::rmNotConfirmed);
        return false;
    }
    if (yes) return true;
    out::line(text::rmNeedsYes);
    return false;
}

// The project's shortcuts: at the top of the space and in every tag folder
// (a folder of the space but `_home`), nested ones too. A tag folder that
// leads elsewhere is no tag of this space and is left alone. The lines it
// prints are added to `lines`.
Outcome removeShortcuts(const SpaceModel& space, const std::string& name,
                        std::vector<std::string>& lines) {
    System& sys = space.system();
    Outcome outcome = Outcome::done;
    auto removeOne = [&](const std::string& path) {
        auto removed = sys.removePath(path);
        if (removed) {
            lines.push_back(text::rmRemovedShortcut(path));
        } else if (!removed.error().notFound) {
            lines.push_back(text::rmShortcutFailed(removed.error().text));
            outcome = Outcome::failed;
        }
    };
    removeOne(space.shortcutPath("", name));
    const auto top = sys.readDir(space.path(), Entries::dirs);
    if (top.error) {
        lines.push_back(top.error->text);
        outcome = Outcome::failed;
    }
    // Tags, at any depth below the space; a link on the way ends the walk.
    std::vector<std::string> todo;
    for (const auto e : top) {
        if (isHomeName(e.name) || isTemporary(e.name)) continue;
        todo.emplace_back(e.name);
    }
    std::reverse(todo.begin(), todo.end());
    while (!todo.empty()) {
        const std::string tag = todo.back();
        todo.pop_back();
        if (auto link = sys.linkBelow(space.path(), tag); !link || *link) continue;
        removeOne(space.shortcutPath(tag, name));
        if (size_t(std::count(tag.begin(), tag.end(), kSep[0])) >= size_t(kMaxDepth)) continue;
        const auto inner = sys.readDir(space.tagFolder(tag), Entries::dirs);
        for (size_t i = inner.size(); i-- > 0;) {
            if (isTemporary(inner[i].name)) continue;
            todo.push_back(tag + kSepText + std::string(inner[i].name));
        }
    }
    return outcome;
}

void printLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) out::line(line);
}

// How many files are in the folder and below it, links not followed.
size_t filesBelow(System& sys, const std::string& path, int depth = 0) {
    size_t n = 0;
    for (const auto e : sys.readDir(path, Entries::all)) {
        if (e.isDir()) {
            if (depth < kMaxDepth) n += filesBelow(sys, joinedPath(path, e.name), depth + 1);
        } else {
            n++;
        }
    }
    return n;
}

// What is ignored and goes with the project: the entries git lists (a
// folder whole), a folder with how many files are in it. Said before the
// name is asked for, and with `--yes`.
void sayIgnored(const SpaceModel& space, const std::string& folder, uint64_t deadlineMs) {
    System& sys = space.system();
    const auto gitPath = sys.findOnPath("git");
    if (!gitPath) return;
    const GitRunner git(sys, *gitPath, space.home());
    // The project's, then those of the work trees below it that git does
    // not look into for the project (submodules), each with its place.
    std::vector<std::string> entries;
    auto add = [&](const std::string& dir, const std::string& place) {
        auto r = git.runAll(dir, {{"git", "ls-files", "-z", "-o", "-i", "--exclude-standard",
                                   "--directory"}}, deadlineMs);
        if (childFailed(r[0])) return;
        for (auto& e : parseNulList(r[0].out)) entries.push_back(place + e);
    };
    add(folder, "");
    const size_t own = entries.size();
    for (const auto& in : innerRepositories(sys, folder)) {
        if (!in.workTree) continue;
        bool listed = false;  // inside a folder listed already
        for (size_t k = 0; k < own && !listed; k++)
            listed = entries[k].back() == '/' && (in.place + "/").starts_with(entries[k]);
        if (!listed) add(in.dir, in.place + "/");
    }
    if (entries.empty()) return;
    out::line(text::rmIgnoredHeader);
    for (size_t i = 0; i < entries.size() && i < kMaxListed; i++) {
        const std::string& e = entries[i];
        if (!e.empty() && e.back() == '/')
            out::line(text::rmIgnoredFolder(e, filesBelow(sys, joinedPath(folder, e))));
        else
            out::line("  " + e);
    }
    if (entries.size() > kMaxListed) out::line(text::rmAndMore(entries.size() - kMaxListed, 2));
}

// The files below the folder, links not followed, and their bytes.
void filesAndBytes(System& sys, const std::string& path, size_t& files, uint64_t& bytes,
                   int depth = 0) {
    for (const auto e : sys.readDir(path, Entries::all)) {
        const std::string at = joinedPath(path, e.name);
        if (e.isDir()) {
            if (depth < kMaxDepth) filesAndBytes(sys, at, files, bytes, depth + 1);
            continue;
        }
        files++;
        if (auto size = sys.entrySize(at)) bytes += *size;
    }
}

// How many rules an exclude file holds: its lines but blank ones and
// comments (git's template writes only comments there).
size_t excludeRules(std::string_view text) {
    size_t n = 0;
    for (auto line : gitLines(text)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (!line.empty() && line[0] != '#') n++;
    }
    return n;
}

// What of one repository goes that no remote may hold, besides its
// commits: its own files in its repository folder, and what the judge of
// its commits found.
std::vector<std::string> localOnlyLines(System& sys, const std::string& folder, const Listed& l,
                                        bool offline) {
    std::vector<std::string> lines;
    const Inner& in = l.repository;
    std::optional<std::string> gitDir =
        in.workTree ? gitDirOf(sys, joinedPath(in.dir, ".git")) : std::optional<std::string>(in.dir);
    if (offline && l.goes.annotatedTags) lines.emplace_back(text::rmOfflineTags);
    if (!l.goes.unadvertisedTags.empty()) {
        lines.emplace_back(text::rmUnadvertisedTags);
        const auto& tags = l.goes.unadvertisedTags;
        for (size_t i = 0; i < tags.size() && i < kMaxListed; i++) lines.push_back("    " + tags[i]);
        if (tags.size() > kMaxListed) lines.push_back(text::rmAndMore(tags.size() - kMaxListed, 4));
    }
    if (!l.goes.uncheckedContents.empty()) {
        lines.emplace_back(text::rmUncheckedContents);
        const auto& refs = l.goes.uncheckedContents;
        for (size_t i = 0; i < refs.size() && i < kMaxListed; i++) lines.push_back("    " + refs[i]);
        if (refs.size() > kMaxListed) lines.push_back(text::rmAndMore(refs.size() - kMaxListed, 4));
    }
    if (l.goes.reflogOnly) lines.push_back(text::rmReflogOnly(l.goes.reflogOnly));
    if (!gitDir) return lines;
    const std::string common = commonDirOf(sys, *gitDir);
    // Shown relative to the project where it lies inside it.
    auto shown = [&](const std::string& path) {
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
            return plainSteps(std::string_view(path).substr(folder.size()));
        return path;
    };
    size_t files = 0;
    uint64_t bytes = 0;
    // A store shared through a link is not removed (removal never follows
    // a link): only the link goes, so what is behind it is not counted.
    const std::string lfsRoot = joinedPath(common, "lfs");
    const std::string lfs = joinedPath(lfsRoot, "objects");
    auto linked = [&](const std::string& path) {
        const auto kind = sys.entryKind(path);
        return kind && *kind == EntryKind::link;
    };
    if (linked(lfsRoot) || linked(lfs)) {
        lines.push_back(text::rmLfsLinkStays(shown(linked(lfsRoot) ? lfsRoot : lfs)));
    } else {
        filesAndBytes(sys, lfs, files, bytes);
        if (files) {
            lines.push_back(text::rmLfsObjects(files, bytes, shown(lfs)));
            lines.emplace_back(text::rmLfsUnasked);
        }
    }
    const std::string hooksDir = joinedPath(common, "hooks");
    std::vector<std::string> hooks;
    for (const auto e : sys.readDir(hooksDir, Entries::all))
        if (!e.name.ends_with(".sample")) hooks.push_back(shown(joinedPath(hooksDir, e.name)));
    if (!hooks.empty()) {
        lines.emplace_back(text::rmOwnHooks);
        for (size_t i = 0; i < hooks.size() && i < kMaxListed; i++) lines.push_back("    " + hooks[i]);
        if (hooks.size() > kMaxListed) lines.push_back(text::rmAndMore(hooks.size() - kMaxListed, 4));
    }
    const std::string exclude = joinedPath(common, "info/exclude");
    if (auto content = sys.readFile(exclude, 16 << 20))
        if (const size_t n = excludeRules(*content))
            lines.push_back(text::rmExcludeRules(shown(exclude), n));
    return lines;
}

// What goes with the project that no remote may hold and no reason
// refuses: tags whose messages live only here, Git LFS objects, commits
// only a reflog reaches, the user's own hooks, their exclude rules; the
// project's, then those of each repository below it under its place. Said
// after the ignored files.
void sayLocalOnly(System& sys, const std::string& folder, const std::vector<Listed>& listed,
                  bool offline) {
    std::vector<std::string> lines;
    for (size_t k = 0; k < listed.size(); k++) {
        auto these = localOnlyLines(sys, folder, listed[k], offline);
        if (these.empty()) continue;
        const Inner& in = listed[k].repository;
        if (k > 0) lines.push_back(in.submodule ? text::rmInSubmodule(in.place) : text::rmInNested(in.place));
        for (auto& line : these) lines.push_back(k > 0 ? "  " + line : std::move(line));
    }
    if (lines.empty()) return;
    out::line(text::rmLocalOnlyHeader);
    printLines(lines);
}

// Removes the folder, or says how far it got and what is left: the next
// `zv rm <name>` finishes it. Gives whether all of it went.
bool removeWhole(System& sys, const std::string& leftover, const std::string& name,
                 const std::vector<std::string>& lines = {}) {
    size_t removed = 0;
    if (auto gone = sys.removeTree(leftover, &removed); !gone) {
        out::line(text::rmStopped(gone.error().text));
        const size_t left = sys.statPath(leftover).ok() ? 1 + entriesLeft(sys, leftover) : 0;
        out::line(text::rmLeftover(removed, leftover, left, name));
        printLines(lines);
        return false;
    }
    return true;
}

// Says why the project stays, when anything keeps it.
bool refused(const std::vector<std::string>& why) {
    if (why.empty()) return false;
    out::line(text::rmRefused);
    printLines(why);
    return true;
}

}  // namespace

Outcome removeCommand(State& s, const Words& words) {
    const bool yes = words.flag(kYes), offline = words.flag(kOffline);
    const auto settings =
        batchSettings(s, {cfg::Key::timeout, cfg::Key::stalltime, cfg::Key::fetchjobs});
    if (!settings) return Outcome::failed;
    const SpaceModel space = spaceOf(s);
    System& sys = space.system();
    const std::string name = normalizedName(words[0]);
    // The tool's own temporary folders (a clone under way, a removal left
    // unfinished) are no projects: the removal of a project finishes them.
    if (!isProjectName(name) || isTemporary(name)) {
        out::line(text::noProjectRemoved);
        return Outcome::failed;
    }
    const std::string folder = space.projectFolder(name);
    // The folder a project is renamed to while it is removed: one name per
    // project, so that the next `zv rm` of it finds what an interrupted
    // one left, and a name no listing takes.
    const std::string leftover = space.home() + removalFolderName(name);
    const bool hasLeftover = sys.statPath(leftover).ok();
    // A project folder that is a link goes as a link: the work it leads to
    // stays where it is, so there is nothing of git's to look at.
    const auto link = sys.linkBelow(space.home(), name);
    if (!link) {
        out::line(link.error().text);
        return Outcome::failed;
    }
    const auto exists = space.projectExists(name);
    const bool present = *link || (exists && *exists);
    if (!present && !hasLeftover) {
        out::line(text::noProjectRemoved);
        return Outcome::failed;
    }
    // What an interrupted removal left was checked and confirmed then; it
    // goes with this one, or alone.
    if (hasLeftover) out::line(text::rmUnfinished(leftover));
    if (*link) {
        out::line(text::rmIsLink(folder));
    } else if (present) {
        std::vector<Listed> listed;
        if (refused(refusals(*settings, space, name, offline, &listed))) return Outcome::failed;
        if (offline) out::line(text::rmOffline);
        sayIgnored(space, folder, settings->timeoutMs());
        sayLocalOnly(sys, folder, listed, offline);
    }
    const bool asked = sys.isConsole(Stream::in);
    if (!confirmed(sys, name, yes)) return Outcome::failed;
    // The checks are made again: a file may have been written while the
    // question waited.
    if (asked && present && !*link && refused(refusals(*settings, space, name, offline)))
        return Outcome::failed;
    if (hasLeftover && !removeWhole(sys, leftover, name)) return Outcome::failed;

    std::vector<std::string> lines;
    if (*link) {
        if (auto gone = sys.removeTree(folder); !gone) {
            out::line(text::rmStopped(gone.error().text));
            return Outcome::failed;
        }
        out::line(text::rmRemoved(folder));
        const Outcome outcome = removeShortcuts(space, name, lines);
        printLines(lines);
        return outcome;
    }
    if (present) {
        // The whole folder first takes a name no listing shows: whatever
        // stops the removal from here on, what is left is no project that
        // looks whole, and the next `zv rm` of it finishes the removal.
        if (auto renamed = sys.renameDir(folder, leftover); !renamed) {
            const auto held = sys.heldEntry(folder);
            out::line(held ? text::rmHeld(*held) : text::rmNotRenamed(renamed.error().text));
            return Outcome::failed;
        }
    }
    Outcome outcome = removeShortcuts(space, name, lines);
    if (present && !removeWhole(sys, leftover, name, lines)) return Outcome::failed;
    out::line(text::rmRemoved(folder));
    printLines(lines);
    return outcome;
}

}  // namespace zv::app
