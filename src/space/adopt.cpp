// zv adopt <folder>... [--tag <tag>]... [--yes] [--dry-run]: the git work
// trees already on the disk move into `_home` under their folders' names,
// each with its shortcut at the top of the space and the tags named.
// Nothing inside a repository changes: on one volume a move is a rename;
// across volumes the repository is copied, the copy checked against it,
// and only then is it removed. Linked worktrees of a repository that moved
// are pointed at it again by `git worktree repair`.
#include "space/adopt.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "core/handlers.h"
#include "core/system.h"
#include "core/texts.h"
#include "git/git_refs.h"
#include "git/git_runner.h"
#include "git/git_config_file.h"
#include "git/git_layout.h"
#include "git/git_local_work.h"
#include "git/git_status.h"
#include "space/names.h"
#include "space/space.h"
#include "util/words.h"

namespace zv::app {
namespace {

constexpr std::string_view kTag = "--tag";
constexpr std::string_view kYes = "--yes";
constexpr std::string_view kDryRun = "--dry-run";
constexpr std::string_view kAs = "--as";
constexpr std::string_view kVerbose = "--verbose";
// The name beside a source that it has while its copy is checked a last
// time; the tool's own, so no listing takes it for a checkout.
constexpr std::string_view kAsideMark = "adopt-";
// Deep enough for any tree of checkouts; a loop the listing shows as
// folders ends here.
constexpr int kMaxDepth = 64;

// A name an adopt gives a source beside it until the source goes.
std::string asideName(std::string_view name) {
    return std::string(kTemporaryPrefix) + std::string(kAsideMark) + std::string(name);
}

bool isAside(std::string_view name) {
    return platform::nameKey(name).starts_with(platform::nameKey(asideName("")));
}

// Finds the work trees at the folder and below it.
class Finder {
public:
    // `first`: the walk ends at the first work tree found.
    Finder(System& system, std::string space, bool first = false)
        : system_(system), space_(std::move(space)), first_(first) {}

    void walk(const std::string& dir, int depth, AdoptPlan& plan, std::vector<std::string>& found) {
        const DirListing listing = system_.readDir(dir);
        if (listing.error) {
            if (depth == 0)
                plan.refused.push_back({dir, AdoptKind::unchecked, listing.error->text});
            else
                plan.unreadable.push_back(listing.error->text);
            return;
        }
        for (const auto e : listing)
            if (isAside(e.name)) plan.leftovers.push_back(joinedPath(dir, e.name));
        // A work tree: what is below it is part of it (submodules too).
        if (listing.find(".git")) {
            found.push_back(dir);
            return;
        }
        if (depth >= kMaxDepth) return;
        for (const auto e : listing) {
            if (first_ && !found.empty()) return;
            // Links are not followed; hidden folders (.cache, .vim) are
            // never entered, nor is the space.
            if (!e.isDir() || e.name.starts_with(".")) continue;
            const std::string child = joinedPath(dir, e.name);
            if (!space_.empty() && pathWithin(child, space_) && pathWithin(space_, child)) continue;
            walk(child, depth + 1, plan, found);
        }
    }

private:
    System& system_;
    std::string space_;
    bool first_;
};


// The git of the run: its runner, or why there is none (it is not found).
using Git = Result<GitRunner>;

// Runs one git command in the folder, ended `deadlineMs` after its start
// when that is not 0: how it ended, or why it could not start.
Result<ChildResult> runGitChild(const Git& git, const std::string& folder, std::vector<std::string> args,
                                uint64_t deadlineMs) {
    if (!git) return git.error();
    auto results = git->runAll(folder, {std::move(args)}, deadlineMs);
    if (results.empty()) return Error{std::string(text::adoptNoGit)};
    return std::move(results[0]);
}

// Runs one git command in the folder: its output, or its failure in words.
Result<std::string> runGit(const Git& git, const std::string& folder,
                           std::vector<std::string> args, uint64_t deadlineMs = 0) {
    auto result = runGitChild(git, folder, std::move(args), deadlineMs);
    if (!result) return result.error();
    if (childFailed(*result)) return Error{childFailureText(*result)};
    return std::move(result->out);
}

// Why a work tree stays where it is, in words.
struct Why {
    AdoptKind kind;
    std::string text;
    std::string detail = {};
};

// Why a work tree must stay where it is; none when it may move.
std::optional<Why> refusalOf(const SpaceModel& space, const Git& git, const std::string& tree, const std::string& spaceReal,
                      const std::string& homeReal) {
    System& system = space.system();
    if (pathWithin(tree, spaceReal)) return Why{AdoptKind::inSpace, std::string(text::adoptInSpace)};
    if (pathWithin(spaceReal, tree)) return Why{AdoptKind::holdsSpace, std::string(text::adoptHoldsSpace)};
    if (!homeReal.empty() && pathWithin(homeReal, tree))
        return Why{AdoptKind::holdsHome, std::string(text::adoptHoldsHome)};
    // Another file system mounted in the tree is no part of it: a copy
    // across volumes would take its files and then empty it.
    if (auto mount = system.mountBelow(tree); !mount) return Why{AdoptKind::unchecked, mount.error().text};
    else if (*mount && **mount == tree) return Why{AdoptKind::isMount, std::string(text::adoptIsMount)};
    else if (*mount)
        return Why{AdoptKind::holdsMount, text::adoptHoldsMount(std::string_view(**mount).substr(tree.size() + 1))};
    const std::string dotGit = joinedPath(tree, ".git");
    const DirListing top = system.readDir(tree);
    const auto entry = top.find(".git");
    if (!entry && top.error) return Why{AdoptKind::unchecked, top.error->text};
    if (!entry) return Why{AdoptKind::noRepository, std::string(text::adoptNoRepository)};
    if (entry->kind == EntryKind::link) return Why{AdoptKind::gitLink, std::string(text::adoptGitLink)};
    if (entry->kind != EntryKind::dir) return Why{AdoptKind::gitFile, std::string(text::adoptGitFile)};
    if (!system.statPath(joinedPath(dotGit, "HEAD")) || !system.statDir(joinedPath(dotGit, "objects")))
        return Why{AdoptKind::noRepository, std::string(text::adoptNoRepository)};
    auto config = readConfigFile(system, joinedPath(dotGit, "config"));
    if (!config && !config.error().notFound) return Why{AdoptKind::unchecked, config.error().text};
    ConfigFacts facts = config ? readConfig(*config) : ConfigFacts{};
    // With worktree settings on, the work tree's own file may set it too.
    auto own = readConfigFile(system, joinedPath(dotGit, "config.worktree"));
    if (!own && !own.error().notFound) return Why{AdoptKind::unchecked, own.error().text};
    if (own) {
        const ConfigFacts more = readConfig(*own);
        facts.setsWorktree = facts.setsWorktree || more.setsWorktree;
        facts.includes = facts.includes || more.includes;
    }
    if (facts.setsWorktree) return Why{AdoptKind::coreWorktree, std::string(text::adoptCoreWorktree)};
    if (facts.includes) {
        // An included file may set it: git itself is asked.
        auto set = runGit(git, tree, {"git", "config", "--get", "core.worktree"});
        if (set && !util::trimmed(*set).empty())
            return Why{AdoptKind::coreWorktree, std::string(text::adoptCoreWorktree)};
        if (!set && !git) return Why{AdoptKind::noGit, std::string(text::adoptNoGit)};
        // `git config --get` ends with 1 when the key is not set.
    }
    for (const auto& [file, what] : kOperationsInProgress) {
        auto there = space.exists(joinedPath(dotGit, file));
        if (!there) return Why{AdoptKind::unchecked, there.error().text};
        if (*there) return Why{AdoptKind::inProgress, text::adoptInProgress(what), std::string(what)};
    }
    auto locked = space.exists(joinedPath(dotGit, "index.lock"));
    if (!locked) return Why{AdoptKind::unchecked, locked.error().text};
    if (*locked) return Why{AdoptKind::indexLock, std::string(text::adoptIndexLock)};
    return std::nullopt;
}

// The folder a path names its entry in; the path itself at the top.
std::string parentOf(const std::string& path) {
    const std::string p(platform::withoutEndSeparators(path));
    size_t end = p.size();
    while (end > 0 && !platform::isSeparator(p[end - 1])) end--;
    if (end == 0) return p;
    while (end > 1 && platform::isSeparator(p[end - 1])) end--;
    // "/" and "C:\" keep their separator.
    if (end == 1 && platform::isSeparator(p[0])) return p.substr(0, 1);
    if (kFamily == Family::windows && end == 2 && p[1] == ':') return p.substr(0, 3);
    return p.substr(0, end);
}

// Where a path is inside the tree, with "/": "" for the tree itself. The
// path lies within the tree.
std::string placeIn(const std::string& tree, const std::string& path) {
    std::string place = path.size() > tree.size() ? path.substr(tree.size()) : std::string();
    while (!place.empty() && platform::isSeparator(place.front())) place.erase(0, 1);
    if (kFamily == Family::windows) std::replace(place.begin(), place.end(), '\\', '/');
    return place;
}

// The path of a place of the tree at `at`.
std::string atPlace(const std::string& at, const std::string& place) {
    if (place.empty()) return at;
    std::string native = place;
    if (kFamily == Family::windows) std::replace(native.begin(), native.end(), '/', '\\');
    return joinedPath(at, native);
}

// How git writes a link from the folder `from` to `to`, both places of one
// tree: relative, with "/".
std::string relativeLink(const std::string& from, const std::string& to) {
    auto steps = [](const std::string& place) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < place.size()) {
            size_t slash = place.find('/', start);
            if (slash == std::string::npos) slash = place.size();
            if (slash > start) out.push_back(place.substr(start, slash - start));
            start = slash + 1;
        }
        return out;
    };
    const auto a = steps(from), b = steps(to);
    size_t common = 0;
    while (common < a.size() && common < b.size() && platform::nameKey(a[common]) == platform::nameKey(b[common])) common++;
    std::string link;
    for (size_t i = common; i < a.size(); i++) link += "../";
    for (size_t i = common; i < b.size(); i++) link += b[i] + (i + 1 < b.size() ? "/" : "");
    if (link.empty()) return ".";
    if (link.ends_with("/")) link.pop_back();
    return link;
}

// Every entry below the folder by its place, with what the system keeps of
// it: a write to any file, or an entry made or removed, shows.
using TreeStamps = std::map<std::string, platform::EntryStamp>;

Status stampTree(System& system, const std::string& folder, const std::string& place, int depth,
                 TreeStamps& stamps) {
    const DirListing listing = system.readDir(folder);
    if (listing.error) return *listing.error;
    for (const auto e : listing) {
        const std::string name(e.name);
        const std::string at = place.empty() ? name : place + "/" + name;
        const std::string path = joinedPath(folder, name);
        auto stamp = system.entryStamp(path);
        if (!stamp) return stamp.error();
        stamps[at] = *stamp;
        if (stamp->kind != EntryKind::dir) continue;
        if (depth >= kMaxDepth) return Error{"too deep: " + path};
        if (auto inner = stampTree(system, path, at, depth + 1, stamps); !inner) return inner;
    }
    return okStatus();
}

// The first place at which two listings differ, an entry that only one
// has or whose stamp differs; none when they are the same. `sameAs` says
// which stamps count as the same.
template <class Same>
std::optional<std::string> firstDifference(const TreeStamps& a, const TreeStamps& b, Same sameAs) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() || j != b.end()) {
        if (j == b.end() || (i != a.end() && i->first < j->first)) return i->first;
        if (i == a.end() || j->first < i->first) return j->first;
        if (!sameAs(i->second, j->second)) return i->first;
        ++i;
        ++j;
    }
    return std::nullopt;
}

bool sameStamp(const platform::EntryStamp& x, const platform::EntryStamp& y) { return x == y; }
// A copy has its own times and inodes: its kinds and sizes tell.
bool sameShape(const platform::EntryStamp& x, const platform::EntryStamp& y) {
    return x.kind == y.kind && (x.kind == EntryKind::dir || x.size == y.size);
}

// Gives the links the repository keeps to places in its own tree the form
// git writes, relative, in the tree at `at`.
Status rewriteLinks(const SpaceModel& space, const Git& git, const Adoption& a, const std::string& at) {
    System& system = space.system();
    for (const auto& link : a.links) {
        const std::string file = atPlace(at, link.file);
        const std::string folder = link.file.find('/') == std::string::npos
                                       ? std::string()
                                       : link.file.substr(0, link.file.rfind('/'));
        const std::string value = relativeLink(folder, link.target);
        if (link.worktreeSetting) {
            auto set = runGit(git, at, {"git", "config", "--file", file, "core.worktree", value});
            if (!set) return set.error();
        } else if (auto written = system.writeFile(file, "gitdir: " + value + "\n"); !written) {
            return written;
        }
    }
    return okStatus();
}

// The moves done so far: each tree's old real path and its new one.
using Moved = std::vector<std::pair<std::string, std::string>>;

std::string movedPath(const Moved& moved, const std::string& path) {
    for (const auto& [from, to] : moved)
        if (pathWithin(path, from)) return to + path.substr(std::min(path.size(), from.size()));
    return path;
}

// The alternates file a repository needs now that the trees moved, with
// itself among them or not; none when the one it has still holds.
std::optional<std::string> alternatesNeeded(const Adoption& a, const Moved& moved, bool itMoved) {
    std::string lines;
    bool changed = false;
    for (const auto& alt : a.alternates) {
        const std::string now = movedPath(moved, alt.target);
        if (now == alt.target && !(itMoved && alt.relative)) {
            lines += alt.line + "\n";
            continue;
        }
        changed = true;
        lines += now + "\n";
    }
    if (!changed) return std::nullopt;
    return lines;
}

std::string alternatesFile(const std::string& tree) {
    return joinedPath(joinedPath(joinedPath(joinedPath(tree, ".git"), "objects"), "info"), "alternates");
}

// How a copy across volumes ended: refused (the source stays, no copy is
// left), in place with the source partly left, or whole.
enum class Copied { refused, sourceLeft, whole };

// A copy's files have other inodes and change times than its index holds,
// and git re-reads every one of them until the index is written again; the
// commands of many projects never write it (GIT_OPTIONAL_LOCKS=0), so it is
// written here, once, in each copied work tree (a project's, a submodule's),
// as many at once as there are processors. A refresh that fails leaves a
// slower status, nothing wrong: it is not said.
void refreshIndexes(System& system, const Git& git, const std::vector<std::string>& trees, uint64_t deadlineMs) {
    if (!git || trees.empty()) return;
    std::vector<GitRunner::Command> refreshes;
    for (const auto& tree : trees) refreshes.push_back({tree, {"git", "update-index", "-q", "--refresh"}});
    [[maybe_unused]] auto refreshed = git->runEach(std::move(refreshes), deadlineMs, system.processorCount());
}

// Whether git's status is the same in the source and in the copy, in each
// of their work trees (`places`), asked of both at once: why not, or none.
std::optional<std::string> statusDiffers(const Git& git, const std::string& from, const std::string& copy,
                                         const std::vector<std::string>& places) {
    if (!git) return std::string(text::adoptNoGit);
    std::vector<GitRunner::Command> asked;
    for (const auto& place : places) {
        asked.push_back({atPlace(from, place), comparedStatusArgs()});
        asked.push_back({atPlace(copy, place), comparedStatusArgs()});
    }
    const auto said = git->runEach(std::move(asked));
    for (const auto& r : said)
        if (childFailed(r)) return text::adoptGitFailed(childFailureText(r));
    for (size_t i = 0; i + 1 < said.size(); i += 2)
        if (said[i].out != said[i + 1].out) return text::adoptCheckFailed(text::adoptCheckStatus);
    return std::nullopt;
}

// Moves the work tree across volumes. The source's entries are stamped
// before and after the copy is made: an edit saved meanwhile shows. The
// copy must have every entry with its size, its links are made relative,
// and git's status (with branch, HEAD and stashes, and each submodule's)
// must be the same in both. The source is then renamed aside on its own
// volume, where a program that writes by its old path no longer reaches
// it, stamped once more (where the file system keeps coarse times, its
// files' contents compared with the copy's too), and only then does the
// copy get the project's name and the source go. At any difference the
// copy goes and the source stays (back under its own name), and the entry
// that changed is named. Prints what happened.
Copied copyAcross(const SpaceModel& space, const Git& git, const Adoption& a, const std::string& to,
                  const Moved& moved, bool verbose) {
    System& system = space.system();
    if (verbose) out::line(text::adoptCopying(a.from));
    auto refuse = [&](const std::string& why) {
        out::line(text::adoptRefused(a.from, why));
        return Copied::refused;
    };
    auto changed = [&](const std::string& place) { return text::adoptChanged(atPlace(a.from, place)); };
    const std::string copy = space.projectFolder(adoptCopyFolderName(a.name));
    if (auto cleared = system.removeTree(copy); !cleared) return refuse(cleared.error().text);
    auto dropCopy = [&](const std::string& why) {
        [[maybe_unused]] auto removed = system.removeTree(copy);
        return refuse(why);
    };
    TreeStamps before, after, made;
    if (auto read = stampTree(system, a.from, "", 0, before); !read)
        return refuse(text::adoptCopyFailed(read.error().text));
    // Waited for below, while git looks at both trees.
    if (auto copied = system.copyTree(a.from, copy, platform::Sync::later); !copied)
        return dropCopy(text::adoptCopyFailed(copied.error().text));
    if (auto read = stampTree(system, a.from, "", 0, after); !read)
        return dropCopy(text::adoptCopyFailed(read.error().text));
    if (auto place = firstDifference(before, after, sameStamp)) return dropCopy(changed(*place));
    if (auto read = stampTree(system, copy, "", 0, made); !read)
        return dropCopy(text::adoptCopyFailed(read.error().text));
    if (firstDifference(after, made, sameShape))
        return dropCopy(text::adoptCheckFailed(text::adoptCheckFiles));
    if (auto rewritten = rewriteLinks(space, git, a, copy); !rewritten)
        return dropCopy(text::adoptRewriteFailed(rewritten.error().text));
    if (auto needed = alternatesNeeded(a, moved, true))
        if (auto written = system.writeFile(alternatesFile(copy), *needed); !written)
            return dropCopy(text::adoptRewriteFailed(written.error().text));
    std::vector<std::string> trees{""};
    trees.insert(trees.end(), a.submodules.begin(), a.submodules.end());
    // The copy is on the disk before its source goes.
    std::optional<std::string> differs;
    const Status synced = system.syncTreeDuring(copy, [&] { differs = statusDiffers(git, a.from, copy, trees); });
    if (differs) {
        // Both are asked at once: an edit saved in the source meanwhile may
        // be what git saw, and is named as every other edit is.
        TreeStamps now;
        if (stampTree(system, a.from, "", 0, now))
            if (auto place = firstDifference(after, now, sameStamp)) return dropCopy(changed(*place));
        return dropCopy(*differs);
    }
    if (!synced) return dropCopy(text::adoptCopyFailed(synced.error().text));
    // Aside on its own volume: a rename, never a copy.
    const std::string aside = joinedPath(parentOf(a.from), asideName(platform::lastStep(a.from)));
    if (auto renamed = system.renameDir(a.from, aside); !renamed) return dropCopy(renamed.error().text);
    auto putBack = [&](const std::string& why) {
        if (auto back = system.renameDir(aside, a.from); !back)
            out::line(text::adoptNotPutBack(aside, back.error().text));
        return dropCopy(why);
    };
    TreeStamps last;
    if (auto read = stampTree(system, aside, "", 0, last); !read)
        return putBack(text::adoptCopyFailed(read.error().text));
    if (auto place = firstDifference(after, last, sameStamp)) return putBack(changed(*place));
    auto coarse = system.coarseTimes(aside);
    if (!coarse) return putBack(text::adoptCopyFailed(coarse.error().text));
    if (*coarse) {
        for (const auto& [place, stamp] : last) {
            if (stamp.kind != EntryKind::file) continue;
            // The copy's own links and alternates were rewritten.
            auto same = system.sameContents(atPlace(aside, place), atPlace(copy, place));
            if (!same) return putBack(text::adoptCopyFailed(same.error().text));
            const bool rewritten =
                place == ".git/objects/info/alternates" ||
                std::any_of(a.links.begin(), a.links.end(), [&](const auto& l) { return l.file == place; });
            if (!*same && !rewritten) return putBack(changed(place));
        }
    }
    if (auto renamed = system.renameDir(copy, to); !renamed) return putBack(renamed.error().text);
    // The copy's new name is on the disk before its source goes: after a
    // crash the only copy is never left under the temporary name, which
    // the next adopt of the name clears.
    system.syncWrites({space.home()});
    if (auto gone = system.removeTree(aside); !gone) {
        out::line(text::adoptSourceLeft(aside, gone.error().text));
        return Copied::sourceLeft;
    }
    return Copied::whole;
}

// What the link in a `.git` file says: where the repository is.
Result<std::string> gitdirOf(System& system, const std::string& file) {
    auto kind = system.entryKind(file);
    if (!kind) return kind.error();
    if (*kind == EntryKind::link) return Error{text::adoptLinkUnusable(file, text::adoptIsLink)};
    auto content = system.readFile(file, 64 * 1024);
    if (!content) return Error{text::adoptLinkUnusable(file, content.error().text)};
    const std::string_view line = util::trimmed(*content);
    if (!line.starts_with("gitdir:") || line.find('\n') != std::string_view::npos)
        return Error{text::adoptLinkUnusable(file, text::adoptNotGitdir)};
    return std::string(util::trimmed(line.substr(7)));
}

// The submodules whose repositories are in `modules` (a `modules` folder
// of `.git`), and the links among them that name a place of the tree by
// its absolute path.
Status findModules(System& system, const std::string& tree, const std::string& modules, Adoption& a) {
    for (const auto& m : moduleRepositories(system, modules)) {
        const std::string& module = m.dir;
        const std::string config = joinedPath(module, "config");
        auto settings = readConfigFile(system, config);
        if (!settings) {
            if (settings.error().notFound) continue;
            return Error{text::adoptLinkUnusable(config, settings.error().text)};
        }
        const std::string value = readConfig(*settings).worktree;
        if (value.empty()) continue;
        const std::string work = realOrText(system, isAbsolutePath(value) ? value : joinedPath(module, value));
        if (!pathWithin(work, tree)) continue;
        if (isAbsolutePath(value))
            a.links.push_back({placeIn(tree, config), placeIn(tree, work), true});
        const std::string dotGit = joinedPath(work, ".git");
        auto kind = system.entryKind(dotGit);
        if (!kind) continue;  // not checked out
        if (*kind == EntryKind::dir) continue;  // a repository of its own there
        auto gitdir = gitdirOf(system, dotGit);
        if (!gitdir) return gitdir.error();
        a.submodules.push_back(placeIn(tree, work));
        if (!isAbsolutePath(*gitdir)) continue;
        const std::string leads = realOrText(system, *gitdir);
        if (pathWithin(leads, tree)) a.links.push_back({placeIn(tree, dotGit), placeIn(tree, leads), false});
    }
    return okStatus();
}

// The object stores the repository at the tree borrows from. Its file may
// be written again after the move, and zv writes no quoted line: one is
// refused.
Result<std::vector<Alternate>> alternatesOf(System& system, const std::string& tree) {
    const std::string objects = joinedPath(joinedPath(tree, ".git"), "objects");
    auto alternates = readAlternates(system, objects);
    if (alternates)
        for (const auto& alt : *alternates)
            if (alt.line.front() == '"')
                return Error{text::adoptLinkUnusable(joinedPath(joinedPath(objects, "info"), "alternates"),
                                                     text::adoptQuoted)};
    return alternates;
}

// The work tree above the folder that tracks files in it or has it as a
// submodule: taking the folder out would delete them there. Empty when
// there is none.
Result<std::string> trackedAbove(const SpaceModel& space, const Git& git, const std::string& tree,
                                 uint64_t deadlineMs) {
    for (std::string above = parentOf(tree); !above.empty(); ) {
        auto there = space.exists(joinedPath(above, ".git"));
        if (!there) return there.error();
        if (*there) {
            std::string pathspec = ":(literal)" + placeIn(above, tree);
            auto listed =
                runGitChild(git, above, {"git", "ls-files", "-z", "--", pathspec}, deadlineMs);
            if (!listed && !git) return Error{std::string(text::adoptNoGit)};
            // A git that did not answer says nothing of what it tracks.
            if (listed && (listed->timedOut || listed->interrupted))
                return Error{text::adoptGitFailed(childFailureText(*listed))};
            // Something git does not take for a work tree tracks nothing.
            if (listed && !childFailed(*listed) && !listed->out.empty()) return above;
        }
        const std::string next = parentOf(above);
        if (next == above) break;
        above = next;
    }
    return std::string();
}

// A repository that one staying where it is borrows objects from cannot
// move: its borrower would lose them. Those that stay are the work trees of
// the run that were refused and the projects of `_home`; one refused here
// stays too, and so may hold back another. Submodules' repositories borrow
// as their superprojects do, and theirs are never rewritten.
void refuseBorrowed(const SpaceModel& space, AdoptPlan& plan) {
    System& system = space.system();
    struct Borrower {
        std::string tree;
        std::vector<std::string> targets;
    };
    std::vector<Borrower> staying;
    // Its submodules' repositories borrow too, and break as well. Its
    // `.git` may be a file that names its repository (a linked worktree, a
    // repository kept apart): the objects are where that repository keeps
    // them, and a linked worktree's submodules have theirs in its own.
    auto stays = [&](const std::string& tree) {
        Borrower b{tree, {}};
        for (const auto& alt : borrowedStores(system, tree)) b.targets.push_back(alt.target);
        if (!b.targets.empty()) staying.push_back(std::move(b));
    };
    for (const auto& r : plan.refused) stays(r.path);
    for (const auto e : system.readDir(space.home(), Entries::dirs))
        if (!isTemporary(e.name)) stays(joinedPath(space.home(), e.name));
    // A submodule's alternates are not rewritten by a move: what they name
    // stays where it is, also when the superproject itself goes.
    for (const auto& m : plan.moves) {
        Borrower b{m.from, {}};
        for (const auto& alt : borrowedStores(system, m.from, false)) b.targets.push_back(alt.target);
        if (!b.targets.empty()) staying.push_back(std::move(b));
    }
    for (bool again = true; again;) {
        again = false;
        for (auto it = plan.moves.begin(); it != plan.moves.end();) {
            const auto borrower = std::find_if(staying.begin(), staying.end(), [&](const Borrower& b) {
                return std::any_of(b.targets.begin(), b.targets.end(),
                                   [&](const std::string& t) { return pathWithin(t, it->from); });
            });
            if (borrower == staying.end()) {
                ++it;
                continue;
            }
            plan.refused.push_back({it->from, AdoptKind::borrowedBy, text::adoptBorrowedBy(borrower->tree), borrower->tree});
            Borrower b{it->from, {}};
            for (const auto& alt : it->alternates) b.targets.push_back(alt.target);
            for (const auto& alt : borrowedStores(system, it->from, false)) b.targets.push_back(alt.target);
            it = plan.moves.erase(it);
            if (!b.targets.empty()) staying.push_back(std::move(b));
            again = true;
        }
    }
}

// Points the repository's linked worktrees at it again after it moved from
// `from` to `to`: each that was inside it moved with it.
bool repairWorktrees(const SpaceModel& space, const Git& git, const std::string& from, const std::string& to) {
    System& system = space.system();
    const std::string admin = joinedPath(joinedPath(to, ".git"), "worktrees");
    std::vector<std::string> args{"git", "worktree", "repair"};
    for (const auto e : system.readDir(admin, Entries::dirs)) {
        const std::string entry = joinedPath(admin, e.name);
        auto text = system.readFile(joinedPath(entry, "gitdir"), 64 * 1024);
        if (!text) continue;
        std::string dotGit(util::trimmed(*text));
        if (!isAbsolutePath(dotGit)) dotGit = joinedPath(entry, dotGit);
        std::string tree = dotGit;
        if (platform::lastStep(tree) == ".git") tree.resize(tree.size() - 4);
        tree = std::string(platform::withoutEndSeparators(tree));
        if (pathWithin(tree, from)) tree = to + tree.substr(std::min(tree.size(), from.size()));
        if (system.statDir(tree)) args.push_back(tree);
    }
    if (args.size() == 3) return true;
    auto repaired = runGit(git, to, std::move(args));
    if (!repaired) out::line(text::adoptRepairFailed(repaired.error().text));
    return bool(repaired);
}

// Whether a repository that borrows objects has every object its refs
// reach; one with no commit yet has none to reach (its HEAD names a branch
// not made yet, and it has no ref at all: an orphan branch checked out in
// a repository with others is no such). Says what is missing.
bool checkBorrower(const Git& git, const std::string& tree, uint64_t deadlineMs) {
    auto checked =
        runGit(git, tree, {"git", "fsck", "--connectivity-only", "--no-dangling"}, deadlineMs);
    if (checked) return true;
    auto branch = runGit(git, tree, {"git", "symbolic-ref", "-q", "HEAD"}, deadlineMs);
    auto head = runGit(git, tree, {"git", "rev-parse", "-q", "--verify", "HEAD"}, deadlineMs);
    auto refs =
        runGit(git, tree, {"git", "for-each-ref", "--count=1", "--format=%(refname)"}, deadlineMs);
    if (branch && !head && refs && util::trimmed(*refs).empty()) return true;
    out::line(text::adoptFsckFailed(tree, checked.error().text));
    return false;
}

struct AdoptWords {
    std::vector<std::string> folders, tags;
    std::string as;
    bool yes = false, dryRun = false, verbose = false;
};

std::optional<AdoptWords> parse(const Words& args) {
    if (args.missingValue()) return std::nullopt;
    AdoptWords w;
    w.folders.assign(args.begin(), args.end());
    w.tags = args.values(kTag);
    w.yes = args.flag(kYes);
    w.dryRun = args.flag(kDryRun);
    w.verbose = args.flag(kVerbose);
    if (auto as = args.value(kAs)) w.as = *as;
    if (w.folders.empty()) return std::nullopt;
    return w;
}

// On a console the user answers; without one, `--yes` is the answer.
bool confirmed(System& system, size_t moves, bool yes) {
    if (yes) return true;
    if (!system.isConsole(Stream::in)) {
        out::line(text::adoptNeedsYes);
        return false;
    }
    out::text(text::adoptQuestion(moves));
    const auto answer = system.readLine();
    if (!answer) out::text("\n");
    const std::string a = answer ? util::lower(std::string(util::trimmed(*answer))) : "";
    if (a == "y" || a == "yes") return true;
    out::line(text::adoptNotConfirmed);
    return false;
}

// The names this run gives, by their keys, with the work trees that take them.
using RunNames = std::map<std::string, std::string>;

// Names a refusal may not offer, by their keys, since the command it
// offers would then fail: those the work trees still ahead in the run take
// as their own (a count each), and those offered already.
struct Offers {
    std::map<std::string, size_t> ahead;
    std::set<std::string> made;
};

// The name a work tree whose own is taken could have instead: its parent
// folder's name before it (bob/utils: bob-utils), when that one is free
// too; none otherwise.
std::optional<std::string> otherName(const SpaceModel& space, const std::string& tree,
                                     const std::string& name, const RunNames& names, Offers& offers) {
    const std::string parent(platform::lastStep(parentOf(tree)));
    if (parent.empty() || parent == parentOf(tree)) return std::nullopt;
    const std::string other = parent + "-" + name;
    const std::string key = platform::nameKey(other);
    if (!isNewProjectName(other) || names.count(key) || offers.ahead.count(key) ||
        offers.made.count(key))
        return std::nullopt;
    auto there = space.exists(space.projectFolder(other));
    if (!there || *there) return std::nullopt;
    offers.made.insert(key);
    return other;
}

// Why a work tree that may move by its own state must stay all the same:
// its name (taken by a project, or by another of this run in `names`; the
// name with its parent folder's is offered where the name was not given
// and `offers` allows it),
// a work tree above it that tracks it, links of its submodules or
// alternates that cannot be read. Fills in the submodules and alternates.
std::optional<Why> moveRefusal(const SpaceModel& space, const Git& git, Adoption& move, const RunNames& names,
                               Offers& offers, bool named, uint64_t deadlineMs) {
    System& system = space.system();
    const std::string& tree = move.from;
    const std::string& name = move.name;
    if (!isNewProjectName(name)) return Why{AdoptKind::badName, text::adoptBadName(name)};
    auto there = space.exists(space.projectFolder(name));
    if (!there) return Why{AdoptKind::unchecked, there.error().text};
    const auto inRun = names.find(platform::nameKey(name));
    if (*there || inRun != names.end()) {
        std::string why = *there ? text::adoptTaken(name) : text::adoptTakenInRun(name, inRun->second);
        if (auto other = named ? std::nullopt : otherName(space, tree, name, names, offers))
            why += text::adoptOtherName(tree, *other);
        return Why{AdoptKind::taken, std::move(why)};
    }
    auto above = trackedAbove(space, git, tree, deadlineMs);
    if (!above) return Why{AdoptKind::unchecked, above.error().text};
    if (!above->empty()) return Why{AdoptKind::trackedBy, text::adoptTrackedBy(*above)};
    const std::string modules = joinedPath(joinedPath(tree, ".git"), "modules");
    if (auto found = findModules(system, tree, modules, move); !found)
        return Why{AdoptKind::unusableLink, found.error().text};
    auto alternates = alternatesOf(system, tree);
    if (!alternates) return Why{AdoptKind::unusableLink, alternates.error().text};
    move.alternates = std::move(*alternates);
    return std::nullopt;
}

// Moving needs git wherever a linked worktree must be pointed at the new
// place, or a submodule's core.worktree set: without git those stay.
void refuseWithoutGit(const SpaceModel& space, AdoptPlan& plan) {
    std::erase_if(plan.moves, [&](const Adoption& a) {
        const bool needs = a.linked || std::any_of(a.links.begin(), a.links.end(), [](const auto& l) {
                               return l.worktreeSetting;
                           });
        if (needs) plan.refused.push_back({a.from, AdoptKind::noGit, std::string(text::adoptNoGit)});
        return needs;
    });
    // One that stays now may borrow from one that would go.
    refuseBorrowed(space, plan);
}

// Says what the plan finds and refuses, and what it moves where
// `listMoves`; failed where anything was refused or a folder given holds no
// work tree.
Outcome sayPlan(const SpaceModel& space, const AdoptPlan& plan, bool listMoves) {
    Outcome outcome = Outcome::done;
    for (const auto& line : plan.unreadable) out::line(text::adoptUnreadable(line));
    for (const auto& path : plan.leftovers) out::line(text::adoptLeftover(path));
    for (const auto& folder : plan.empty) {
        out::line(text::adoptNothingIn(folder));
        outcome = Outcome::failed;
    }
    for (const auto& r : plan.refused) {
        out::line(text::adoptRefused(r.path, r.why));
        outcome = Outcome::failed;
    }
    if (listMoves)
        for (const auto& a : plan.moves) out::line(text::adoptMove(a.from, space.projectFolder(a.name)));
    return outcome;
}

// The tags to give, as they are made; none when one is refused, which stops
// the run before anything moves: the refusal's last line, which says a tag
// is skipped as the other commands skip it, says so instead.
std::optional<std::vector<std::string>> checkedTags(const SpaceModel& space, const std::vector<std::string>& words) {
    std::vector<std::string> tags;
    bool badTag = false;
    for (const auto& word : words) {
        auto lines = space.tagRefusal(word, true);
        if (!lines.empty()) lines.back() = text::adoptBadTag(word);
        for (const auto& line : lines) out::line(line);
        badTag = badTag || !lines.empty();
        tags.emplace_back(withoutEndSeparators(word));
    }
    if (badTag) return std::nullopt;
    return tags;
}

}  // namespace

bool holdsWorkTrees(System& system, const std::string& folder) {
    AdoptPlan unused;
    std::vector<std::string> found;
    Finder(system, {}, true).walk(std::string(platform::withoutEndSeparators(folder)), 0, unused, found);
    return !found.empty();
}

AdoptPlan planAdoption(const SpaceModel& space, const Result<GitRunner>& git,
                       const std::vector<std::string>& folders,
                       uint64_t deadlineMs, const std::string& as) {
    System& system = space.system();
    AdoptPlan plan;
    const std::string spaceReal = realOrText(system, space.path());
    std::string homeReal;
    if (auto home = system.homeFolder()) homeReal = realOrText(system, *home);
    Finder finder(system, spaceReal);
    std::vector<std::string> trees;
    std::set<std::string> seen;
    std::string firstReal;  // of the first folder given
    for (const auto& folder : folders) {
        auto absolute = system.absolutePath(folder);
        if (!absolute) {
            plan.refused.push_back({folder, AdoptKind::unchecked, absolute.error().text});
            continue;
        }
        if (auto dir = system.statDir(*absolute); !dir) {
            if (dir.error().notFound)
                plan.refused.push_back({*absolute, AdoptKind::notFolder, std::string(text::adoptNotFolder)});
            else
                plan.refused.push_back({*absolute, AdoptKind::unchecked, dir.error().text});
            continue;
        }
        // A folder given through a link is found where it really is.
        const std::string real = realOrText(system, *absolute);
        if (firstReal.empty()) firstReal = real;
        // Where an adopt of this very folder would have left it.
        const std::string aside = joinedPath(parentOf(real), asideName(platform::lastStep(real)));
        if (auto there = space.exists(aside); there && *there) plan.leftovers.push_back(aside);
        std::vector<std::string> found;
        finder.walk(real, 0, plan, found);
        if (found.empty() && (plan.refused.empty() || plan.refused.back().path != real))
            plan.empty.push_back(real);
        for (auto& tree : found)
            if (seen.insert(platform::nameKey(tree)).second) trees.push_back(std::move(tree));
    }
    // A name given is for one repository alone.
    if (!as.empty() && trees.size() > 1) {
        plan.refused.push_back({firstReal, AdoptKind::manyForName, text::adoptAsMany(trees.size())});
        trees.clear();
    }
    RunNames names;
    Offers offers;
    for (const auto& tree : trees) offers.ahead[platform::nameKey(platform::lastStep(tree))]++;
    for (const auto& tree : trees) {
        const std::string own = platform::nameKey(platform::lastStep(tree));
        if (--offers.ahead[own] == 0) offers.ahead.erase(own);
        // A work tree found inside another one found (both folders named)
        // is part of it and goes with it.
        auto outer = std::find_if(trees.begin(), trees.end(), [&](const std::string& other) {
            return other != tree && pathWithin(tree, other);
        });
        if (outer != trees.end()) {
            plan.refused.push_back({tree, AdoptKind::partOf, text::adoptPartOf(*outer), *outer});
            continue;
        }
        const std::string name = as.empty() ? std::string(platform::lastStep(tree)) : as;
        Adoption move;
        move.from = tree;
        move.name = name;
        auto why = refusalOf(space, git, tree, spaceReal, homeReal);
        if (!why) why = moveRefusal(space, git, move, names, offers, !as.empty(), deadlineMs);
        if (why) {
            plan.refused.push_back({tree, why->kind, std::move(why->text), std::move(why->detail)});
            continue;
        }
        names.emplace(platform::nameKey(name), tree);
        const auto linked = system.readDir(joinedPath(joinedPath(tree, ".git"), "worktrees"), Entries::dirs);
        move.linked = !linked.empty();
        plan.moves.push_back(std::move(move));
    }
    refuseBorrowed(space, plan);
    std::sort(plan.leftovers.begin(), plan.leftovers.end());
    plan.leftovers.erase(std::unique(plan.leftovers.begin(), plan.leftovers.end()), plan.leftovers.end());
    return plan;
}

Outcome adoptCommand(State& s, const Words& args) {
    const auto words = parse(args);
    if (!words) {
        out::line(text::adoptUsage);
        return Outcome::failed;
    }
    const SpaceModel space = spaceOf(s);
    System& system = space.system();
    if (!words->as.empty() && words->folders.size() > 1) {
        out::line(text::adoptAsOneFolder);
        return Outcome::failed;
    }
    // A name given is refused as create refuses its `--as`.
    if (!words->as.empty() && !isNewProjectName(words->as)) {
        out::line(text::mfBadName(words->as));
        return Outcome::failed;
    }
    const auto tags = checkedTags(space, words->tags);
    if (!tags) return Outcome::failed;

    const auto settings = batchSettings(s, {cfg::Key::timeout});
    if (!settings) return Outcome::failed;
    const uint64_t deadlineMs = settings->timeoutMs();
    const Git git = gitRunner(s);
    AdoptPlan plan = planAdoption(space, git, words->folders, deadlineMs, words->as);
    if (!git) refuseWithoutGit(space, plan);
    // Each project moved is said in a line of its own: the list ahead is for
    // a dry run and for the question.
    Outcome outcome = sayPlan(space, plan, words->dryRun || !words->yes || words->verbose);
    if (words->dryRun) {
        out::line(text::dryRunDone);
        return outcome;
    }
    if (plan.moves.empty()) return outcome;
    if (!confirmed(system, plan.moves.size(), words->yes)) return Outcome::failed;

    if (auto made = system.makeDirs(space.home()); !made) {
        out::line(made.error().text);
        return Outcome::failed;
    }
    // Shortcuts by the thousand wait for the disk once, at the end.
    if (plan.moves.size() > 1) s.Shortcuter->Batch();
    if (!words->verbose) s.Shortcuter->Quiet();
    Moved moved;
    std::vector<std::string> copiedTrees;  // across volumes, with their submodules
    // What each borrower's alternates file says now, where it was written.
    std::map<std::string, std::string> alternatesNow;
    // A borrower is pointed at the stores that moved wherever it is now:
    // moved, or still at its old place.
    auto pointBorrowers = [&] {
        for (const auto& b : plan.moves) {
            if (b.alternates.empty()) continue;
            const bool itMoved = std::any_of(moved.begin(), moved.end(),
                                             [&](const auto& m) { return m.first == b.from; });
            auto needed = alternatesNeeded(b, moved, itMoved);
            if (!needed || alternatesNow[b.from] == *needed) continue;
            const std::string at = itMoved ? space.projectFolder(b.name) : b.from;
            if (auto written = system.writeFile(alternatesFile(at), *needed); !written) {
                out::line(text::adoptRefused(at, text::adoptRewriteFailed(written.error().text)));
                outcome = Outcome::failed;
                continue;
            }
            alternatesNow[b.from] = *needed;
        }
    };
    for (const auto& a : plan.moves) {
        const std::string to = space.projectFolder(a.name);
        auto renamed = system.renameDir(a.from, to);
        if (!renamed && !renamed.error().otherVolume) {
            out::line(text::adoptRefused(a.from, renamed.error().text));
            outcome = Outcome::failed;
            continue;
        }
        if (renamed) {
            if (auto rewritten = rewriteLinks(space, git, a, to); !rewritten) {
                out::line(text::adoptRewriteFailed(rewritten.error().text));
                outcome = Outcome::failed;
            }
        } else {
            const Copied copied = copyAcross(space, git, a, to, moved, words->verbose);
            if (copied == Copied::refused) {
                outcome = Outcome::failed;
                continue;
            }
            copiedTrees.push_back(to);
            for (const auto& place : a.submodules) copiedTrees.push_back(atPlace(to, place));
            // A copy that took its name is the project, though the source
            // could not all go.
            if (copied == Copied::sourceLeft) outcome = Outcome::failed;
            if (auto needed = alternatesNeeded(a, moved, true)) alternatesNow[a.from] = *needed;
        }
        moved.emplace_back(a.from, to);
        pointBorrowers();
        out::line(text::adoptDone(to, a.from, !renamed, *tags));
        if (a.linked && !repairWorktrees(space, git, a.from, to)) outcome = Outcome::failed;
        outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath({}, a.name), to));
        for (const auto& tag : *tags) {
            if (auto made = system.makeDirs(space.tagFolder(tag)); !made) {
                out::line(made.error().text);
                outcome = Outcome::failed;
            }
            outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath(tag, a.name), to));
        }
    }
    refreshIndexes(system, git, copiedTrees, deadlineMs);
    // The renames, and the copies' last steps, are on the disk before the
    // run ends, as the copies themselves are before their sources go.
    if (!moved.empty()) system.syncWrites({space.home()});
    // Every borrower that moved is asked whether it has what it needs.
    for (const auto& a : plan.moves) {
        const auto m = std::find_if(moved.begin(), moved.end(), [&](const auto& x) { return x.first == a.from; });
        if (a.alternates.empty() || m == moved.end()) continue;
        if (!checkBorrower(git, m->second, deadlineMs)) outcome = Outcome::failed;
    }
    return outcome;
}

}  // namespace zv::app
