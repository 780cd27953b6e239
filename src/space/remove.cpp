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
#include <set>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "git/git_refs.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "space/names.h"
#include "space/space.h"
#include "core/texts.h"
#include "cfg/config.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zv::app {
namespace {

constexpr std::string_view kYes = "--yes";
constexpr std::string_view kOffline = "--offline";
// The longest list of names a reason or the ignored files show.
constexpr size_t kMaxListed = 20;
constexpr int64_t kTimeoutSeconds = 300;
constexpr std::string_view kLnk = ".lnk";
const std::string kSep(platform::kSep);

// Deep enough for any project; a loop of links that the listing shows as
// folders (Wine) ends here.
constexpr int kMaxDepth = 64;

std::vector<std::string> outputLines(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string line(text.substr(0, lf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
    }
    return out;
}

bool isAbsolute(std::string_view path) {
    if (kFamily == Family::windows)
        return (path.size() >= 2 && path[1] == ':') ||
               (!path.empty() && (path[0] == '\\' || path[0] == '/'));
    return !path.empty() && path[0] == '/';
}

// What git's state files say is in progress, in the order asked for.
constexpr std::pair<std::string_view, std::string_view> kInProgress[] = {
    {"MERGE_HEAD", "merge"},
    {"rebase-merge", "rebase"},
    {"rebase-apply", "rebase"},
    {"CHERRY_PICK_HEAD", "cherry-pick"},
    {"BISECT_LOG", "bisect"},
};

// At most this many characters of ids or paths on one command line:
// Windows takes 32767 in all.
constexpr size_t kCharsPerCommand = 24000;
// At most this many of such commands at once.
constexpr size_t kParallel = 4;

// The items in runs that each fit on one command line.
std::vector<std::vector<std::string>> inChunks(const std::vector<std::string>& items) {
    std::vector<std::vector<std::string>> out;
    size_t used = kCharsPerCommand;
    for (const auto& item : items) {
        if (used + item.size() + 3 > kCharsPerCommand) {
            out.emplace_back();
            used = 0;
        }
        out.back().push_back(item);
        used += item.size() + 3;
    }
    return out;
}

std::string joined(const std::string& folder, std::string_view rel) {
    std::string out = folder;
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += kSep;
    out += rel;
    return out;
}

// The repository folder that a `.git` entry names: the folder itself, or
// the one a "gitdir: " file points to (relative to the file's folder).
std::optional<std::string> gitDirOf(const std::string& dotGit) {
    if (platform::statDir(dotGit)) return dotGit;
    auto text = platform::readFile(dotGit, 64 * 1024);
    if (!text) return std::nullopt;
    std::string_view t = *text;
    constexpr std::string_view kGitDir = "gitdir: ";
    if (t.substr(0, kGitDir.size()) != kGitDir) return std::nullopt;
    t.remove_prefix(kGitDir.size());
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
    const std::string target(t);
    if (isAbsolute(target)) return target;
    const size_t sep = dotGit.find_last_of(kFamily == Family::windows ? "/\\" : "/");
    return joined(dotGit.substr(0, sep), target);
}

// The folder a repository shares with its linked worktrees.
std::string commonDirOf(const std::string& gitDir) {
    auto text = platform::readFile(joined(gitDir, "commondir"), 64 * 1024);
    if (!text) return gitDir;
    std::string t = *text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return isAbsolute(t) ? t : joined(gitDir, t);
}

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

bool isGitDir(const std::string& dir) {
    return platform::statPath(joined(dir, "HEAD")).ok() &&
           platform::statDir(joined(dir, "objects")).ok();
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
void findWorkTrees(const std::string& dir, const std::string& place, int depth,
                   std::vector<Inner>& out) {
    const auto listing = platform::readDir(dir);
    if (!place.empty() && listing.find(".git")) {
        Inner in{dir, place, true, false};
        const std::string dotGit = joined(dir, ".git");
        in.submodule = !platform::statDir(dotGit).ok();
        out.push_back(std::move(in));
    }
    if (depth >= kMaxDepth) return;
    for (const auto e : listing) {
        if (!e.isDir() || e.name == ".git") continue;
        const std::string name(e.name);
        findWorkTrees(joined(dir, name), place.empty() ? name : place + "/" + name, depth + 1, out);
    }
}

// The repositories in a `modules` folder (a submodule's name may hold
// "/"), and in theirs, that no work tree found uses.
void findModules(const std::string& modules, const std::string& place,
                 const std::vector<std::string>& claimed, int depth, std::vector<Inner>& out) {
    if (depth >= kMaxDepth) return;
    for (const auto e : platform::readDir(modules, platform::Entries::dirs)) {
        const std::string name(e.name);
        const std::string dir = joined(modules, name);
        const std::string here = place + "/" + name;
        if (!isGitDir(dir)) {
            findModules(dir, here, claimed, depth + 1, out);
            continue;
        }
        const auto real = platform::realPath(dir);
        bool used = false;
        for (const auto& c : claimed) used = used || (real && platform::pathWithin(*real, c) &&
                                                      platform::pathWithin(c, *real));
        if (!used) out.push_back({dir, here, false, true});
        findModules(joined(dir, "modules"), here + "/modules", claimed, depth + 1, out);
    }
}

// The project's submodules (checked out or only in `.git/modules`) and
// the other repositories below it, each once.
std::vector<Inner> innerRepositories(const std::string& folder) {
    std::vector<Inner> work;
    findWorkTrees(folder, "", 0, work);
    std::vector<std::string> claimed;
    std::vector<std::pair<std::string, std::string>> modules;  // folder, place
    auto note = [&](const std::string& dir, const std::string& place) {
        const auto gitDir = gitDirOf(joined(dir, ".git"));
        if (!gitDir) return;
        if (auto real = platform::realPath(*gitDir)) claimed.push_back(*real);
        const std::string common = commonDirOf(*gitDir);
        std::string rel = place.empty() ? ".git" : place + "/.git";
        // A submodule's repository lives in the project's own `.git/modules`.
        if (common.size() > folder.size() && common.compare(0, folder.size(), folder) == 0)
            rel = plainSteps(std::string_view(common).substr(folder.size()));
        modules.emplace_back(joined(common, "modules"), rel + "/modules");
    };
    note(folder, "");
    for (const auto& w : work) note(w.dir, w.place);
    std::vector<Inner> out = work;
    for (const auto& [dir, place] : modules) findModules(dir, place, claimed, 0, out);
    return out;
}

// What one repository's checks need from the run.
struct Checks {
    const GitRunner& git;
    std::string projectReal;  // the project's real path
    bool offline = false;
    uint64_t deadlineMs = 0;
};

// Whether a remote's address leads into the project itself: what it holds
// goes with the project.
bool intoProject(const Checks& c, const std::string& dir, const std::string& url) {
    auto local = localPathOfUrl(url, kFamily == Family::windows);
    if (!local) return false;
    const std::string path = isAbsolute(*local) ? *local : joined(dir, *local);
    auto real = platform::realPath(path);
    return real && platform::pathWithin(*real, c.projectReal);
}

// The commits that the rev-list commands print, all of them: each gives
// the local commits that its share of the remotes' tips does not reach, so
// a commit is unheld when every one prints it. None when one failed (its
// failure is added to `why`).
std::optional<std::set<std::string>> commonCommits(const Checks& c, const std::string& dir,
                                                   std::vector<std::vector<std::string>> judges,
                                                   std::vector<std::string>& why) {
    auto results = c.git.runAll(dir, std::move(judges), 0, kParallel);
    std::set<std::string> unheld;
    for (size_t i = 0; i < results.size(); i++) {
        if (childFailed(results[i])) {
            why.push_back(text::rmGitFailed(childFailureText(results[i])));
            return std::nullopt;
        }
        std::set<std::string> these;
        for (auto& line : outputLines(results[i].out))
            if (!line.empty()) these.insert(line);
        if (i == 0) {
            unheld = std::move(these);
        } else {
            std::set<std::string> both;
            for (const auto& id : unheld)
                if (these.count(id)) both.insert(id);
            unheld = std::move(both);
        }
    }
    return unheld;
}

// rev-list commands over the local refs, not reaching any of the ids.
std::vector<std::vector<std::string>> judgesOf(const std::vector<std::string>& locals,
                                               const std::vector<std::string>& ids) {
    std::vector<std::vector<std::string>> judges;
    for (auto& chunk : inChunks(ids)) {
        std::vector<std::string> revList = {"git", "rev-list", "--ignore-missing"};
        revList.insert(revList.end(), locals.begin(), locals.end());
        revList.emplace_back("--not");
        revList.insert(revList.end(), chunk.begin(), chunk.end());
        judges.push_back(std::move(revList));
    }
    if (judges.empty()) {
        std::vector<std::string> revList = {"git", "rev-list"};
        revList.insert(revList.end(), locals.begin(), locals.end());
        judges.push_back(std::move(revList));
    }
    return judges;
}

// Commits of the repository's branches, tags and detached head that no
// remote holds now. Adds the reasons to `why`.
void unheldCommits(const Checks& c, const std::string& dir, std::string refs,
                   const std::optional<std::string>& detachedHead, std::string_view remoteV,
                   std::vector<std::string>& why) {
    std::vector<std::string> locals = {"--branches", "--tags"};
    if (detachedHead) {
        locals.push_back(*detachedHead);
        if (!refs.empty() && refs.back() != '\n') refs += '\n';
        refs += *detachedHead + "  HEAD\n";
    }
    const auto remotes = parseRemotes(remoteV);
    std::vector<std::string> unasked;  // reasons: remotes that could not be asked
    std::optional<std::set<std::string>> unheld;
    if (c.offline) {
        std::vector<std::string> revList = {"git", "rev-list"};
        revList.insert(revList.end(), locals.begin(), locals.end());
        revList.emplace_back("--not");
        for (const auto& r : remotes)
            if (intoProject(c, dir, r.fetch)) revList.push_back("--exclude=" + r.name + "/*");
        revList.emplace_back("--remotes");
        unheld = commonCommits(c, dir, {std::move(revList)}, why);
    } else {
        // Each remote is asked what it holds now, at its fetch and its push
        // address; one that leads into the project counts for nothing.
        struct Asked {
            std::string remote;  // the name git fetches by, or an address
            std::string label;
        };
        std::vector<Asked> asked;
        std::vector<std::vector<std::string>> lsRemote;
        for (const auto& r : remotes) {
            if (!intoProject(c, dir, r.fetch)) {
                asked.push_back({r.name, r.name});
                lsRemote.push_back({"git", "ls-remote", r.name});
            }
            if (r.push != r.fetch && !intoProject(c, dir, r.push)) {
                asked.push_back({r.push, r.name + " (push)"});
                lsRemote.push_back({"git", "ls-remote", r.push});
            }
        }
        auto answers = c.git.runAll(dir, std::move(lsRemote), c.deadlineMs);
        std::vector<std::vector<RemoteRef>> held(asked.size());
        std::vector<std::string> ids;
        for (size_t i = 0; i < asked.size(); i++) {
            if (childFailed(answers[i])) {
                unasked.push_back(text::rmRemoteUnasked(asked[i].label, childFailureText(answers[i])));
                continue;
            }
            held[i] = parseLsRemote(answers[i].out);
            for (const auto& r : held[i]) ids.push_back(r.id);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // The tips known here judge first; the others cannot reach a local
        // commit without being fetched.
        std::string knownText;
        std::vector<std::vector<std::string>> probes;
        for (auto& chunk : inChunks(ids)) {
            std::vector<std::string> probe = {"git", "rev-list", "--no-walk", "--ignore-missing"};
            probe.insert(probe.end(), chunk.begin(), chunk.end());
            probes.push_back(std::move(probe));
        }
        for (auto& r : c.git.runAll(dir, std::move(probes), 0, kParallel)) knownText += r.out;
        std::vector<std::string> known;
        for (auto& line : outputLines(knownText))
            if (!line.empty()) known.push_back(std::move(line));
        unheld = commonCommits(c, dir, judgesOf(locals, known), why);
        if (unheld && !unheld->empty()) {
            // Tips not known here may hold the rest: those branches and
            // tags are fetched (their objects only: no ref of the
            // repository changes, nothing is pruned), then judged again.
            bool fetched = false;
            for (size_t i = 0; i < asked.size(); i++) {
                std::vector<std::string> names;
                for (const auto& m : missingRefs(held[i], knownText)) {
                    if (!m.name.starts_with("refs/heads/") && !m.name.starts_with("refs/tags/"))
                        continue;
                    names.push_back(m.name);
                    known.push_back(m.id);
                }
                for (auto& chunk : inChunks(names)) {
                    std::vector<std::string> fetch = {"git", "fetch", "--quiet", "--no-tags",
                                                      "--no-prune", "--no-prune-tags", "--refmap=",
                                                      asked[i].remote};
                    fetch.insert(fetch.end(), chunk.begin(), chunk.end());
                    // A fetch that fails leaves those tips unknown: they hold nothing.
                    (void)c.git.runAll(dir, {std::move(fetch)}, c.deadlineMs);
                    fetched = true;
                }
            }
            if (fetched) {
                std::sort(known.begin(), known.end());
                known.erase(std::unique(known.begin(), known.end()), known.end());
                unheld = commonCommits(c, dir, judgesOf(locals, known), why);
            }
        }
    }
    if (!unheld || unheld->empty()) return;
    std::string list;
    for (const auto& id : *unheld) list += id + "\n";
    why.emplace_back(text::rmUnpushed);
    for (const std::string& name : unpushedRefs(list, refs))
        why.push_back("    " + (detachedHead && name == "HEAD" ? std::string(text::rmDetachedHead)
                                                                : name));
    for (auto& line : unasked) why.push_back(std::move(line));
    if (!unasked.empty()) why.emplace_back(text::rmTryOffline);
}

// Tracked files whose edits `git status` does not show: marked
// skip-worktree or assume-unchanged, and on disk with other content than
// the index has. A skip-worktree file that is absent (a sparse checkout)
// is no edit.
void hiddenEdits(const Checks& c, const std::string& dir, std::string_view lsFiles,
                 std::vector<std::string>& why) {
    std::vector<HiddenEntry> present;
    for (auto& e : parseHiddenEntries(lsFiles))
        if (e.file && platform::statPath(joined(dir, e.path)).ok()) present.push_back(std::move(e));
    if (present.empty()) return;
    std::vector<std::string> paths;
    for (const auto& e : present) paths.push_back(e.path);
    std::vector<std::vector<std::string>> commands;
    for (auto& chunk : inChunks(paths)) {
        std::vector<std::string> hash = {"git", "hash-object", "--"};
        hash.insert(hash.end(), chunk.begin(), chunk.end());
        commands.push_back(std::move(hash));
    }
    std::vector<std::string> ids;
    for (auto& r : c.git.runAll(dir, std::move(commands))) {
        if (childFailed(r)) {
            why.push_back(text::rmGitFailed(childFailureText(r)));
            return;
        }
        for (auto& line : outputLines(r.out)) ids.push_back(std::move(line));
    }
    std::vector<std::string> edited;
    for (size_t i = 0; i < present.size(); i++)
        if (i >= ids.size() || ids[i] != present[i].id) edited.push_back(present[i].path);
    if (edited.empty()) return;
    why.emplace_back(text::rmHiddenEdits);
    for (size_t i = 0; i < edited.size() && i < kMaxListed; i++) why.push_back("    " + edited[i]);
    if (edited.size() > kMaxListed) why.push_back(text::rmAndMore(edited.size() - kMaxListed, 4));
}

// Every reason one repository's folder must not be removed; none when it
// may. `workTree` false: a repository folder without a work tree (a
// submodule that is not checked out), of which only its refs are judged.
std::vector<std::string> repositoryRefusals(const Checks& c, const std::string& folder,
                                            bool workTree) {
    std::vector<std::string> why;
    const GitRunner& git = c.git;
    std::vector<std::string> revParse = {"git", "rev-parse", "--is-inside-work-tree",
                                         "--git-dir", "--git-common-dir", "--show-toplevel"};
    for (const auto& [file, what] : kInProgress) {
        revParse.emplace_back("--git-path");
        revParse.emplace_back(file);
    }
    std::vector<std::vector<std::string>> commands = {
        {"git", "for-each-ref", "--format=%(objectname) %(*objectname) %(refname)", "refs/heads",
         "refs/tags", "refs/stash"},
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
    auto results = git.runAll(folder, std::move(commands));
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
            return why;
        }
        const auto paths = outputLines(paths0.out);
        const size_t top = 3;
        const Result<std::string> topReal =
            paths.size() > top ? platform::realPath(paths[top]) : Result<std::string>(Error{});
        const auto here = platform::realPath(folder);
        if (paths.size() < 4 + std::size(kInProgress) || paths[0] != "true" || !topReal || !here ||
            !platform::pathWithin(*topReal, *here) || !platform::pathWithin(*here, *topReal)) {
            why.emplace_back(text::rmNotWorkTree);
            return why;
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
        std::string_view said;
        for (size_t i = 0; i < std::size(kInProgress); i++) {
            const std::string& p = paths[4 + i];
            const std::string full = isAbsolute(p) ? p : folder + kSep + p;
            const std::string_view what = kInProgress[i].second;
            if (what != said && platform::statPath(full).ok()) {
                why.push_back(text::rmInProgress(what));
                said = what;
            }
        }
        if (childFailed(results[6])) why.push_back(text::rmGitFailed(childFailureText(results[6])));
        else hiddenEdits(c, folder, results[6].out, why);
    } else if (!childFailed(results[4])) {
        // A repository without a work tree may still have a detached head.
        auto head = outputLines(results[4].out);
        auto sym = git.runAll(folder, {{"git", "symbolic-ref", "-q", "HEAD"}});
        if (!head.empty() && childFailed(sym[0])) detachedHead = head[0];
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
        unheldCommits(c, folder, refsOut.out, detachedHead, remoteV.out, why);
    }

    // Linked worktrees: their work lives in this repository.
    if (linked) {
        why.emplace_back(text::rmIsWorktree);
    } else if (childFailed(worktrees)) {
        why.push_back(text::rmGitFailed(childFailureText(worktrees)));
    } else if (worktreeCount(worktrees.out) > 1) {
        why.emplace_back(text::rmHasWorktrees);
    }
    return why;
}

// Other projects of `_home` (and their submodules) whose object store
// borrows from this one's: they break when it goes. Compared by real path.
std::vector<std::string> borrowers(const std::string& home, const std::string& name,
                                   const std::string& projectReal) {
    std::vector<std::string> out;
    for (const auto e : platform::readDir(home, platform::Entries::dirs)) {
        if (e.name == name || isTemporary(e.name)) continue;
        const std::string other(e.name);
        const auto gitDir = gitDirOf(joined(home + other, ".git"));
        if (!gitDir) continue;
        std::vector<std::string> stores = {commonDirOf(*gitDir)};
        bool borrows = false;
        for (size_t i = 0; i < stores.size() && i < 10000 && !borrows; i++) {
            const std::string objects = joined(stores[i], "objects");
            auto alternates = platform::readFile(joined(objects, "info/alternates"), 1 << 20);
            if (alternates) {
                for (const auto& a : parseAlternates(*alternates)) {
                    auto real = platform::realPath(isAbsolute(a) ? a : joined(objects, a));
                    if (real && platform::pathWithin(*real, projectReal)) borrows = true;
                }
            }
            // Submodules' repositories, at any depth of names.
            std::vector<std::string> todo = {joined(stores[i], "modules")};
            while (!todo.empty()) {
                const std::string m = todo.back();
                todo.pop_back();
                for (const auto d : platform::readDir(m, platform::Entries::dirs)) {
                    const std::string sub = joined(m, std::string(d.name));
                    if (isGitDir(sub)) stores.push_back(sub);
                    else if (todo.size() < 10000) todo.push_back(sub);
                }
            }
        }
        if (borrows) out.push_back(text::rmBorrowedBy(other));
    }
    return out;
}

// Every reason the project's folder must not be removed; none when it may.
std::vector<std::string> refusals(const State& s, const std::string& name,
                                  const std::string& folder, bool offline) {
    std::vector<std::string> why;
    const bool hasGitDir = platform::statPath(folder + kSep + ".git").ok();
    if (!hasGitDir) why.emplace_back(text::rmNotWorkTree);
    const auto gitPath = platform::findOnPath("git");
    if (!gitPath) why.emplace_back(text::rmNoGit);
    if (!why.empty()) return why;
    const auto real = platform::realPath(folder);
    if (!real) {
        why.push_back(text::rmGitFailed(real.error().text));
        return why;
    }
    const GitRunner git(*gitPath, s.spaceHomePath);
    const auto timeout = cfg::positiveSetting("timeout", s.config.many.timeout, kTimeoutSeconds);
    Checks c{git, *real, offline, uint64_t(timeout ? *timeout : kTimeoutSeconds) * 1000};
    why = repositoryRefusals(c, folder, true);
    for (const auto& in : innerRepositories(folder)) {
        auto inner = repositoryRefusals(c, in.dir, in.workTree);
        if (inner.empty()) continue;
        why.push_back(in.submodule ? text::rmInSubmodule(in.place) : text::rmInNested(in.place));
        for (auto& line : inner) why.push_back("  " + line);
    }
    for (auto& line : borrowers(s.spaceHomePath, name, *real)) why.push_back(std::move(line));
    return why;
}

// How many entries are at the path and below it, links not followed.
size_t entriesLeft(const std::string& path, int depth = 0) {
    const auto listing = platform::readDir(path);
    size_t n = 0;
    for (const auto e : listing) {
        n++;
        if (e.isDir() && depth < kMaxDepth) n += entriesLeft(path + kSep + std::string(e.name), depth + 1);
    }
    return n;
}

// Asks on a console for the project's name; without one, `--yes` stands
// for the answer.
bool confirmed(const std::string& name, bool yes) {
    if (platform::isConsole(platform::Stream::in)) {
        platform::writeOut(text::rmTypeName(name));
        const auto typed = platform::readLine();
        if (typed && *typed == name) return true;
        if (!typed) platform::writeOut("\n");
        platform::printLine(text::rmNotConfirmed);
        return false;
    }
    if (yes) return true;
    platform::printLine(text::rmNeedsYes);
    return false;
}

// The project's shortcuts: at the top of the space and in every tag folder
// (a folder of the space but `_home`), nested ones too. A tag folder that
// leads elsewhere is no tag of this space and is left alone. The lines it
// prints are added to `lines`.
Outcome removeShortcuts(const State& s, const std::string& name, std::vector<std::string>& lines) {
    Outcome outcome = Outcome::done;
    const std::string file = name + std::string(kLnk);
    auto removeOne = [&](const std::string& path) {
        auto removed = platform::removePath(path);
        if (removed) {
            lines.push_back(text::rmRemovedShortcut(path));
        } else if (!removed.error().notFound) {
            lines.push_back(text::rmShortcutFailed(removed.error().text));
            outcome = Outcome::failed;
        }
    };
    removeOne(s.spacePath + file);
    const auto space = platform::readDir(s.spacePath, platform::Entries::dirs);
    if (space.error) {
        lines.push_back(space.error->text);
        outcome = Outcome::failed;
    }
    // Tags, at any depth below the space; a link on the way ends the walk.
    std::vector<std::string> todo;
    for (const auto e : space) {
        if (isHomeName(e.name) || isTemporary(e.name)) continue;
        todo.emplace_back(e.name);
    }
    std::reverse(todo.begin(), todo.end());
    while (!todo.empty()) {
        const std::string tag = todo.back();
        todo.pop_back();
        if (auto link = platform::linkBelow(s.spacePath, tag); !link || *link) continue;
        removeOne(s.spacePath + tag + kSep + file);
        if (size_t(std::count(tag.begin(), tag.end(), kSep[0])) >= size_t(kMaxDepth)) continue;
        const auto inner = platform::readDir(s.spacePath + tag, platform::Entries::dirs);
        for (size_t i = inner.size(); i-- > 0;) {
            if (isTemporary(inner[i].name)) continue;
            todo.push_back(tag + kSep + std::string(inner[i].name));
        }
    }
    return outcome;
}

void printLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines) platform::printLine(line);
}

// How many files are in the folder and below it, links not followed.
size_t filesBelow(const std::string& path, int depth = 0) {
    size_t n = 0;
    for (const auto e : platform::readDir(path)) {
        if (e.isDir()) {
            if (depth < kMaxDepth) n += filesBelow(path + kSep + std::string(e.name), depth + 1);
        } else {
            n++;
        }
    }
    return n;
}

// What is ignored and goes with the project: the entries git lists (a
// folder whole), a folder with how many files are in it. Said before the
// name is asked for, and with `--yes`.
void sayIgnored(const State& s, const std::string& folder) {
    const auto gitPath = platform::findOnPath("git");
    if (!gitPath) return;
    const GitRunner git(*gitPath, s.spaceHomePath);
    // The project's, then those of the work trees below it that git does
    // not look into for the project (submodules), each with its place.
    std::vector<std::string> entries;
    auto add = [&](const std::string& dir, const std::string& place) {
        auto r = git.runAll(dir, {{"git", "ls-files", "-z", "-o", "-i", "--exclude-standard",
                                   "--directory"}});
        if (childFailed(r[0])) return;
        for (auto& e : parseNulList(r[0].out)) entries.push_back(place + e);
    };
    add(folder, "");
    const size_t own = entries.size();
    for (const auto& in : innerRepositories(folder)) {
        if (!in.workTree) continue;
        bool listed = false;  // inside a folder listed already
        for (size_t k = 0; k < own && !listed; k++)
            listed = entries[k].back() == '/' && (in.place + "/").starts_with(entries[k]);
        if (!listed) add(in.dir, in.place + "/");
    }
    if (entries.empty()) return;
    platform::printLine(text::rmIgnoredHeader);
    for (size_t i = 0; i < entries.size() && i < kMaxListed; i++) {
        const std::string& e = entries[i];
        if (!e.empty() && e.back() == '/')
            platform::printLine(text::rmIgnoredFolder(e, filesBelow(joined(folder, e))));
        else
            platform::printLine("  " + e);
    }
    if (entries.size() > kMaxListed)
        platform::printLine(text::rmAndMore(entries.size() - kMaxListed, 2));
}

// The folder a project is renamed to while it is removed: inside `_home`,
// one name per project (so that the next `zv rm` of the project finds
// what an interrupted one left), and a name no listing takes.
std::string removalFolderOf(const State& s, std::string_view project) {
    return s.spaceHomePath + removalFolderName(project);
}

// Removes what an interrupted removal left. Prints the lines and gives
// whether all of it went.
bool removeLeftover(const std::string& leftover, const std::string& name) {
    size_t removed = 0;
    if (auto gone = platform::removeTree(leftover, &removed); !gone) {
        platform::printLine(text::rmStopped(gone.error().text));
        const size_t left = platform::statPath(leftover).ok() ? 1 + entriesLeft(leftover) : 0;
        platform::printLine(text::rmLeftover(removed, leftover, left, name));
        return false;
    }
    return true;
}

}  // namespace

Outcome removeCommand(State& s, const Words& words) {
    const bool yes = words.flag(kYes), offline = words.flag(kOffline);
    const std::string name = normalizedName(words[0]);
    if (!isProjectName(name)) {
        platform::printLine(text::noProjectRemoved);
        return Outcome::failed;
    }
    const std::string folder = s.spaceHomePath + name;
    const std::string leftover = removalFolderOf(s, name);
    const bool hasLeftover = platform::statPath(leftover).ok();
    // A project folder that is a link goes as a link: the work it leads to
    // stays where it is, so there is nothing of git's to look at.
    const auto link = platform::linkBelow(s.spaceHomePath, name);
    if (!link) {
        platform::printLine(link.error().text);
        return Outcome::failed;
    }
    const bool present = *link || platform::statDir(folder).ok();
    if (!present && !hasLeftover) {
        platform::printLine(text::noProjectRemoved);
        return Outcome::failed;
    }
    // What an interrupted removal left was checked and confirmed then; it
    // goes with this one, or alone.
    if (hasLeftover) platform::printLine(text::rmUnfinished(leftover));
    if (*link) {
        platform::printLine(text::rmIsLink(folder));
    } else if (present) {
        auto why = refusals(s, name, folder, offline);
        if (!why.empty()) {
            platform::printLine(text::rmRefused);
            printLines(why);
            return Outcome::failed;
        }
        if (offline) platform::printLine(text::rmOffline);
        sayIgnored(s, folder);
    }
    const bool asked = platform::isConsole(platform::Stream::in);
    if (!confirmed(name, yes)) return Outcome::failed;
    // The checks are made again: a file may have been written while the
    // question waited.
    if (asked && present && !*link) {
        auto why = refusals(s, name, folder, offline);
        if (!why.empty()) {
            platform::printLine(text::rmRefused);
            printLines(why);
            return Outcome::failed;
        }
    }
    if (hasLeftover && !removeLeftover(leftover, name)) return Outcome::failed;

    std::vector<std::string> lines;
    if (*link) {
        size_t removed = 0;
        if (auto gone = platform::removeTree(folder, &removed); !gone) {
            platform::printLine(text::rmStopped(gone.error().text));
            return Outcome::failed;
        }
        platform::printLine(text::rmRemoved(folder));
        const Outcome outcome = removeShortcuts(s, name, lines);
        printLines(lines);
        return outcome;
    }
    if (present) {
        // The whole folder first takes a name no listing shows: whatever
        // stops the removal from here on, what is left is no project that
        // looks whole, and the next `zv rm` of it finishes the removal.
        if (auto renamed = platform::renameDir(folder, leftover); !renamed) {
            const auto held = platform::heldEntry(folder);
            platform::printLine(held ? text::rmHeld(*held) : text::rmNotRenamed(renamed.error().text));
            return Outcome::failed;
        }
    }
    Outcome outcome = removeShortcuts(s, name, lines);
    if (present) {
        size_t removed = 0;
        if (auto gone = platform::removeTree(leftover, &removed); !gone) {
            platform::printLine(text::rmStopped(gone.error().text));
            const size_t left = platform::statPath(leftover).ok() ? 1 + entriesLeft(leftover) : 0;
            platform::printLine(text::rmLeftover(removed, leftover, left, name));
            printLines(lines);
            return Outcome::failed;
        }
    }
    platform::printLine(text::rmRemoved(folder));
    printLines(lines);
    return outcome;
}

}  // namespace zv::app
