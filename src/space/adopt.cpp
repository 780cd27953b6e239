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
#include "git/git_runner.h"
#include "git/git_status.h"
#include "space/names.h"
#include "space/space.h"
#include "util/words.h"

namespace zv::app {
namespace {

constexpr std::string_view kTag = "--tag";
constexpr std::string_view kYes = "--yes";
constexpr std::string_view kDryRun = "--dry-run";
// Set (to anything) by tests that have no second volume: every move then
// takes the way of a move across volumes.
constexpr std::string_view kForceCopy = "ZV_TEST_ADOPT_COPY";
// Deep enough for any tree of checkouts; a loop the listing shows as
// folders ends here.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxConfig = 1 << 20;

bool isSeparator(char c) { return c == '/' || (kFamily == Family::windows && c == '\\'); }

std::string withoutEndSeparator(std::string path) {
    while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
    return path;
}

// The last step of a path: the folder's name.
std::string lastStep(std::string_view path) {
    size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) end--;
    size_t start = end;
    while (start > 0 && !isSeparator(path[start - 1])) start--;
    return std::string(path.substr(start, end - start));
}

// A name as the system compares it: on Windows letter case aside.
std::string nameKey(std::string_view name) {
    std::string key(name);
    if (kFamily == Family::windows) key = util::lower(key);
    return key;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// What a repository's own configuration file says of its work tree.
struct ConfigFacts {
    bool setsWorktree = false;  // a `worktree` key in a `[core]` section
    bool includes = false;      // it includes other files, which may set it
};

ConfigFacts readConfig(std::string_view text) {
    ConfigFacts facts;
    bool inCore = false;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = trimmed(text.substr(0, lf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.front() == '[') {
            line.remove_prefix(1);
            line = trimmed(line);
            size_t n = 0;
            while (n < line.size() && (isKeyChar(line[n]) || line[n] == '.')) n++;
            const std::string section = util::lower(std::string(line.substr(0, n)));
            std::string_view rest = trimmed(line.substr(n));
            inCore = section == "core" && rest.starts_with("]");
            if (section == "include" || section == "includeif") facts.includes = true;
            const size_t close = rest.find(']');
            // A key may follow the header on its line.
            line = close == std::string_view::npos ? std::string_view() : trimmed(rest.substr(close + 1));
        }
        if (!inCore || line.empty()) continue;
        size_t n = 0;
        while (n < line.size() && isKeyChar(line[n])) n++;
        const std::string_view after = trimmed(line.substr(n));
        if (util::lower(std::string(line.substr(0, n))) == "worktree" &&
            (after.empty() || after.front() == '=' || after.front() == '#' || after.front() == ';'))
            facts.setsWorktree = true;
    }
    return facts;
}

// Finds the work trees at the folder and below it.
class Finder {
public:
    Finder(System& system, std::string space) : system_(system), space_(std::move(space)) {}

    void walk(const std::string& dir, int depth, AdoptPlan& plan, std::vector<std::string>& found) {
        const DirListing listing = system_.readDir(dir);
        if (listing.error) {
            if (depth == 0)
                plan.refused.push_back({dir, listing.error->text});
            else
                plan.unreadable.push_back(listing.error->text);
            return;
        }
        // A work tree: what is below it is part of it (submodules too).
        if (listing.find(".git")) {
            found.push_back(dir);
            return;
        }
        if (depth >= kMaxDepth) return;
        for (const auto e : listing) {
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
};

// The real path of a folder of the run, or its text when it has none (it
// does not exist).
std::string realOrText(System& system, const std::string& path) {
    auto real = system.realPath(path);
    return withoutEndSeparator(real ? *real : path);
}

std::optional<std::string> gitProgram(System& system) {
    auto git = system.programPath("git");
    if (!git) return std::nullopt;
    return *git;
}

// Runs one git command in the folder: its output, or its failure in words.
Result<std::string> runGit(const SpaceModel& space, const std::string& folder,
                           std::vector<std::string> args) {
    System& system = space.system();
    auto git = system.programPath("git");
    if (!git) return git.error();
    const GitRunner runner(system, *git, space.home());
    auto results = runner.runAll(folder, {std::move(args)});
    if (results.empty() || childFailed(results[0]))
        return Error{results.empty() ? std::string(text::adoptNoGit) : childFailureText(results[0])};
    return std::move(results[0].out);
}

// Why a work tree must stay where it is; empty when it may move.
std::string refusalOf(const SpaceModel& space, const std::string& tree, const std::string& spaceReal,
                      const std::string& homeReal) {
    System& system = space.system();
    if (pathWithin(tree, spaceReal)) return std::string(text::adoptInSpace);
    if (pathWithin(spaceReal, tree)) return std::string(text::adoptHoldsSpace);
    if (!homeReal.empty() && pathWithin(homeReal, tree)) return std::string(text::adoptHoldsHome);
    // Another file system mounted in the tree is no part of it: a copy
    // across volumes would take its files and then empty it.
    if (auto mount = system.mountBelow(tree); !mount) return mount.error().text;
    else if (*mount && **mount == tree) return std::string(text::adoptIsMount);
    else if (*mount) return text::adoptHoldsMount(std::string_view(**mount).substr(tree.size() + 1));
    const std::string dotGit = joinedPath(tree, ".git");
    const DirListing top = system.readDir(tree);
    const auto entry = top.find(".git");
    if (!entry) return top.error ? top.error->text : std::string(text::adoptNoRepository);
    if (entry->kind == EntryKind::link) return std::string(text::adoptGitLink);
    if (entry->kind != EntryKind::dir) return std::string(text::adoptGitFile);
    if (!system.statPath(joinedPath(dotGit, "HEAD")) || !system.statDir(joinedPath(dotGit, "objects")))
        return std::string(text::adoptNoRepository);
    auto config = system.readFile(joinedPath(dotGit, "config"), kMaxConfig);
    if (!config && !config.error().notFound) return config.error().text;
    ConfigFacts facts = config ? readConfig(*config) : ConfigFacts{};
    // With worktree settings on, the work tree's own file may set it too.
    auto own = system.readFile(joinedPath(dotGit, "config.worktree"), kMaxConfig);
    if (!own && !own.error().notFound) return own.error().text;
    if (own) {
        const ConfigFacts more = readConfig(*own);
        facts.setsWorktree = facts.setsWorktree || more.setsWorktree;
        facts.includes = facts.includes || more.includes;
    }
    if (facts.setsWorktree) return std::string(text::adoptCoreWorktree);
    if (facts.includes) {
        // An included file may set it: git itself is asked.
        auto set = runGit(space, tree, {"git", "config", "--get", "core.worktree"});
        if (set && !trimmed(*set).empty()) return std::string(text::adoptCoreWorktree);
        if (!set && !gitProgram(system)) return std::string(text::adoptNoGit);
        // `git config --get` ends with 1 when the key is not set.
    }
    for (const auto& [file, what] : kOperationsInProgress) {
        auto there = space.exists(joinedPath(dotGit, file));
        if (!there) return there.error().text;
        if (*there) return text::adoptInProgress(what);
    }
    auto locked = space.exists(joinedPath(dotGit, "index.lock"));
    if (!locked) return locked.error().text;
    if (*locked) return std::string(text::adoptIndexLock);
    return {};
}

// Every file below the folder with its size, every folder and link by its
// place: what a copy must have.
using TreeFacts = std::map<std::string, int64_t>;

Status treeFacts(System& system, const std::string& folder, const std::string& place, int depth,
                 TreeFacts& facts) {
    const DirListing listing = system.readDir(folder);
    if (listing.error) return *listing.error;
    for (const auto e : listing) {
        const std::string name(e.name);
        const std::string at = place.empty() ? name : place + "/" + name;
        const std::string path = joinedPath(folder, name);
        if (e.kind == EntryKind::dir) {
            facts[at + "/"] = -1;
            if (depth >= kMaxDepth) return Error{"too deep: " + path};
            if (auto inner = treeFacts(system, path, at, depth + 1, facts); !inner) return inner;
            continue;
        }
        auto size = system.entrySize(path);
        if (!size) return size.error();
        facts[at] = e.kind == EntryKind::link ? -2 - int64_t(*size) : int64_t(*size);
    }
    return okStatus();
}

// What the source and its copy must both say.
const std::vector<std::string>& statusWords() {
    static const std::vector<std::string> words{"git", "status", "--porcelain=v2", "--branch",
                                                "--show-stash"};
    return words;
}

// Moves the work tree across volumes: a copy into a temporary folder of
// `_home`, checked against the source (every file with its size, and git's
// status with its branch, HEAD and stashes the same), then given the
// project's name; only then does the source go. When anything fails before
// that, the copy goes and the source stays. Prints what happened.
// How a copy across volumes ended: refused (the source stays, no copy is
// left), in place with the source partly left, or whole.
enum class Copied { refused, sourceLeft, whole };

Copied copyAcross(const SpaceModel& space, const Adoption& a, const std::string& to) {
    System& system = space.system();
    out::line(text::adoptCopying(a.from));
    auto refuse = [&](const std::string& why) {
        out::line(text::adoptRefused(a.from, why));
        return Copied::refused;
    };
    auto before = runGit(space, a.from, statusWords());
    if (!before) return refuse(gitProgram(system) ? text::adoptGitFailed(before.error().text)
                                                  : std::string(text::adoptNoGit));
    const std::string copy = space.projectFolder(temporaryFolderName("adopt-", a.name));
    if (auto cleared = system.removeTree(copy); !cleared) return refuse(cleared.error().text);
    auto dropCopy = [&](const std::string& why) {
        [[maybe_unused]] auto removed = system.removeTree(copy);
        return refuse(why);
    };
    if (auto copied = system.copyTree(a.from, copy); !copied)
        return dropCopy(text::adoptCopyFailed(copied.error().text));
    TreeFacts source, target;
    if (auto read = treeFacts(system, a.from, "", 0, source); !read)
        return dropCopy(text::adoptCopyFailed(read.error().text));
    if (auto read = treeFacts(system, copy, "", 0, target); !read)
        return dropCopy(text::adoptCopyFailed(read.error().text));
    if (source != target) return dropCopy(text::adoptCheckFailed(text::adoptCheckFiles));
    auto after = runGit(space, copy, statusWords());
    if (!after) return dropCopy(text::adoptGitFailed(after.error().text));
    if (*after != *before) return dropCopy(text::adoptCheckFailed(text::adoptCheckStatus));
    if (auto renamed = system.renameDir(copy, to); !renamed) return dropCopy(renamed.error().text);
    if (auto gone = system.removeTree(a.from); !gone) {
        out::line(text::adoptSourceLeft(a.from, gone.error().text));
        return Copied::sourceLeft;
    }
    return Copied::whole;
}

// Points the repository's linked worktrees at it again after it moved from
// `from` to `to`: each that was inside it moved with it.
bool repairWorktrees(const SpaceModel& space, const std::string& from, const std::string& to) {
    System& system = space.system();
    const std::string admin = joinedPath(joinedPath(to, ".git"), "worktrees");
    std::vector<std::string> args{"git", "worktree", "repair"};
    for (const auto e : system.readDir(admin, Entries::dirs)) {
        const std::string entry = joinedPath(admin, e.name);
        auto text = system.readFile(joinedPath(entry, "gitdir"), 64 * 1024);
        if (!text) continue;
        std::string dotGit(trimmed(*text));
        const bool absolute = kFamily == Family::windows
                                  ? dotGit.size() >= 2 && (dotGit[1] == ':' || isSeparator(dotGit[0]))
                                  : dotGit.starts_with("/");
        if (!absolute) dotGit = joinedPath(entry, dotGit);
        std::string tree = dotGit;
        if (lastStep(tree) == ".git") tree.resize(tree.size() - 4);
        tree = withoutEndSeparator(tree);
        if (pathWithin(tree, from)) tree = to + tree.substr(std::min(tree.size(), from.size()));
        if (system.statDir(tree)) args.push_back(tree);
    }
    if (args.size() == 3) return true;
    auto repaired = runGit(space, to, std::move(args));
    if (!repaired) out::line(text::adoptRepairFailed(repaired.error().text));
    return bool(repaired);
}

struct AdoptWords {
    std::vector<std::string> folders, tags;
    bool yes = false, dryRun = false;
};

std::optional<AdoptWords> parse(const Words& args) {
    AdoptWords w;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == kTag) {
            if (++i >= args.size()) return std::nullopt;
            w.tags.push_back(args[i]);
        } else if (a.starts_with(std::string(kTag) + "=")) {
            w.tags.push_back(a.substr(kTag.size() + 1));
        } else if (a == kYes) {
            w.yes = true;
        } else if (a == kDryRun) {
            w.dryRun = true;
        } else if (a.starts_with("-")) {
            return std::nullopt;
        } else {
            w.folders.push_back(a);
        }
    }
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
    const std::string a = answer ? util::lower(std::string(trimmed(*answer))) : "";
    if (a == "y" || a == "yes") return true;
    out::line(text::adoptNotConfirmed);
    return false;
}

}  // namespace

AdoptPlan planAdoption(const SpaceModel& space, const std::vector<std::string>& folders) {
    System& system = space.system();
    AdoptPlan plan;
    const std::string spaceReal = realOrText(system, space.path());
    std::string homeReal;
    if (auto home = system.homeFolder()) homeReal = realOrText(system, *home);
    Finder finder(system, spaceReal);
    std::vector<std::string> trees;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        auto absolute = system.absolutePath(folder);
        if (!absolute) {
            plan.refused.push_back({folder, absolute.error().text});
            continue;
        }
        if (auto dir = system.statDir(*absolute); !dir) {
            plan.refused.push_back({*absolute, dir.error().notFound ? std::string(text::adoptNotFolder)
                                                                   : dir.error().text});
            continue;
        }
        // A folder given through a link is found where it really is.
        const std::string real = realOrText(system, *absolute);
        std::vector<std::string> found;
        finder.walk(real, 0, plan, found);
        if (found.empty() && (plan.refused.empty() || plan.refused.back().path != real))
            plan.empty.push_back(real);
        for (auto& tree : found)
            if (seen.insert(nameKey(tree)).second) trees.push_back(std::move(tree));
    }
    std::set<std::string> names;  // taken in this run
    for (const auto& tree : trees) {
        // A work tree found inside another one found (both folders named)
        // is part of it and goes with it.
        auto outer = std::find_if(trees.begin(), trees.end(), [&](const std::string& other) {
            return other != tree && pathWithin(tree, other);
        });
        if (outer != trees.end()) {
            plan.refused.push_back({tree, text::adoptPartOf(*outer)});
            continue;
        }
        std::string why = refusalOf(space, tree, spaceReal, homeReal);
        const std::string name = lastStep(tree);
        if (why.empty() && !isProjectName(name)) why = text::adoptBadName(name);
        if (why.empty()) {
            auto there = space.exists(space.projectFolder(name));
            if (!there) why = there.error().text;
            else if (*there || names.count(nameKey(name))) why = text::adoptTaken(name);
        }
        if (!why.empty()) {
            plan.refused.push_back({tree, std::move(why)});
            continue;
        }
        names.insert(nameKey(name));
        const auto linked = system.readDir(joinedPath(joinedPath(tree, ".git"), "worktrees"), Entries::dirs);
        plan.moves.push_back({tree, name, !linked.empty()});
    }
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
    // A refused tag stops the run before anything moves.
    std::vector<std::string> tags;
    bool badTag = false;
    for (const auto& word : words->tags) {
        const auto lines = space.tagRefusal(word, true);
        for (const auto& line : lines) out::line(line);
        badTag = badTag || !lines.empty();
        tags.emplace_back(withoutEndSeparators(word));
    }
    if (badTag) return Outcome::failed;

    AdoptPlan plan = planAdoption(space, words->folders);
    // Moving needs git wherever a linked worktree must be pointed at the
    // new place.
    if (!gitProgram(system)) {
        std::erase_if(plan.moves, [&](const Adoption& a) {
            if (a.linked) plan.refused.push_back({a.from, std::string(text::adoptNoGit)});
            return a.linked;
        });
    }
    Outcome outcome = Outcome::done;
    for (const auto& line : plan.unreadable) out::line(text::adoptUnreadable(line));
    for (const auto& folder : plan.empty) {
        out::line(text::adoptNothingIn(folder));
        outcome = Outcome::failed;
    }
    for (const auto& r : plan.refused) {
        out::line(text::adoptRefused(r.path, r.why));
        outcome = Outcome::failed;
    }
    for (const auto& a : plan.moves) out::line(text::adoptMove(a.from, space.projectFolder(a.name)));
    if (words->dryRun) {
        out::line(text::adoptDryRun);
        return outcome;
    }
    if (plan.moves.empty()) return outcome;
    if (!confirmed(system, plan.moves.size(), words->yes)) return Outcome::failed;

    if (auto made = system.makeDirs(space.home()); !made) {
        out::line(made.error().text);
        return Outcome::failed;
    }
    const bool forceCopy = system.environmentVariable(std::string(kForceCopy)).has_value();
    // Shortcuts by the thousand wait for the disk once, at the end.
    if (plan.moves.size() > 1) s.Shortcuter->Batch();
    for (const auto& a : plan.moves) {
        const std::string to = space.projectFolder(a.name);
        bool moved = false;
        if (!forceCopy) {
            auto renamed = system.renameDir(a.from, to);
            if (renamed) {
                moved = true;
            } else if (!renamed.error().otherVolume) {
                out::line(text::adoptRefused(a.from, renamed.error().text));
                outcome = Outcome::failed;
                continue;
            }
        }
        if (!moved) {
            const Copied copied = copyAcross(space, a, to);
            if (copied == Copied::refused) {
                outcome = Outcome::failed;
                continue;
            }
            // A copy that took its name is the project, though the source
            // could not all go.
            if (copied == Copied::sourceLeft) outcome = Outcome::failed;
        }
        out::line(text::adoptDone(to));
        if (a.linked && !repairWorktrees(space, a.from, to)) outcome = Outcome::failed;
        outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath({}, a.name), to));
        for (const auto& tag : tags) {
            if (auto made = system.makeDirs(space.tagFolder(tag)); !made) {
                out::line(made.error().text);
                outcome = Outcome::failed;
            }
            outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath(tag, a.name), to));
        }
    }
    return outcome;
}

}  // namespace zv::app
