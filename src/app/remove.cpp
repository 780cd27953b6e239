// zv rm <name> [--yes]: removes a project's folder from `_home`, then its
// shortcut at the top of the space and in every tag folder. Work that
// exists nowhere else stops it before anything changes: changes in the
// work tree, an operation in progress, stashes, commits that no remote
// holds and linked worktrees. The remembered editor stays in the space
// file.
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/git_runner.h"
#include "app/git_status.h"
#include "app/names.h"
#include "app/space.h"
#include "app/texts.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zv::app {
namespace {

constexpr std::string_view kYes = "--yes";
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

// Every reason the project's folder must not be removed; none when it may.
std::vector<std::string> refusals(const std::string& folder, const std::string& home) {
    std::vector<std::string> why;
    const bool hasGitDir = platform::statPath(folder + kSep + ".git").ok();
    if (!hasGitDir) why.emplace_back(text::rmNotWorkTree);
    const auto gitPath = platform::findOnPath("git");
    if (!gitPath) why.emplace_back(text::rmNoGit);
    if (!why.empty()) return why;

    const GitRunner git(*gitPath, home);
    std::vector<std::string> revParse = {"git", "rev-parse", "--is-inside-work-tree",
                                         "--git-dir", "--git-common-dir"};
    for (const auto& [file, what] : kInProgress) {
        revParse.emplace_back("--git-path");
        revParse.emplace_back(file);
    }
    auto results = git.runAll(folder, {
        std::move(revParse),
        {"git", "status", "--porcelain=v2", "--branch", "--show-stash", "--untracked-files=normal"},
        {"git", "for-each-ref", "--format=%(objectname) %(*objectname) %(refname)", "refs/heads",
         "refs/tags"},
        {"git", "worktree", "list", "--porcelain"},
    });
    if (childFailed(results[0])) {
        why.emplace_back(text::rmNotWorkTree);
        why.push_back(text::rmGitFailed(childFailureText(results[0])));
        return why;
    }
    const auto paths = outputLines(results[0].out);
    if (paths.size() < 3 + std::size(kInProgress) || paths[0] != "true") {
        why.emplace_back(text::rmNotWorkTree);
        return why;
    }
    const bool linked = paths[1] != paths[2];

    // Changes, then what is in progress.
    std::optional<GitStatus> st;
    if (childFailed(results[1])) {
        why.push_back(text::rmGitFailed(childFailureText(results[1])));
    } else {
        st = parseGitStatus(results[1].out);
        if (st->dirty()) {
            why.emplace_back(text::rmChanges);
            if (st->staged) why.push_back(text::rmStaged(st->staged));
            if (st->changed) why.push_back(text::rmChanged(st->changed));
            if (st->untracked) why.push_back(text::rmUntracked(st->untracked));
            if (st->conflicts) why.push_back(text::rmConflicts(st->conflicts));
        }
    }
    std::string_view said;
    for (size_t i = 0; i < std::size(kInProgress); i++) {
        const std::string& p = paths[3 + i];
        const std::string full = isAbsolute(p) ? p : folder + kSep + p;
        const std::string_view what = kInProgress[i].second;
        if (what != said && platform::statPath(full).ok()) {
            why.push_back(text::rmInProgress(what));
            said = what;
        }
    }
    if (st && st->stashes) why.push_back(text::rmStashes(st->stashes));

    // Commits that no remote-tracking branch holds, from every local
    // branch and tag, and from a detached head, which no branch may hold.
    if (childFailed(results[2])) {
        why.push_back(text::rmGitFailed(childFailureText(results[2])));
    } else if (st) {
        std::vector<std::string> revList = {"git", "rev-list", "--branches", "--tags"};
        std::string refs = results[2].out;
        const bool detached = !st->branch && st->head;
        if (detached) {
            revList.push_back(*st->head);
            if (!refs.empty() && refs.back() != '\n') refs += '\n';
            refs += *st->head + "  HEAD\n";
        }
        revList.emplace_back("--not");
        revList.emplace_back("--remotes");
        auto unpushed = git.runAll(folder, {std::move(revList)});
        if (childFailed(unpushed[0])) {
            why.push_back(text::rmGitFailed(childFailureText(unpushed[0])));
        } else if (unpushed[0].out.find_first_not_of("\r\n") != std::string::npos) {
            why.emplace_back(text::rmUnpushed);
            for (const std::string& name : unpushedRefs(unpushed[0].out, refs))
                why.push_back("    " + (detached && name == "HEAD" ? std::string(text::rmDetachedHead)
                                                                   : name));
        }
    }

    // Linked worktrees: their work lives in this repository.
    if (linked) {
        why.emplace_back(text::rmIsWorktree);
    } else if (childFailed(results[3])) {
        why.push_back(text::rmGitFailed(childFailureText(results[3])));
    } else if (worktreeCount(results[3].out) > 1) {
        why.emplace_back(text::rmHasWorktrees);
    }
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
// (a folder of the space but `_home`). A tag folder that leads elsewhere is
// no tag of this space and is left alone.
Outcome removeShortcuts(const State& s, const std::string& name) {
    Outcome outcome = Outcome::done;
    const std::string file = name + std::string(kLnk);
    auto removeOne = [&](const std::string& path) {
        auto removed = platform::removePath(path);
        if (removed) {
            platform::printLine(text::rmRemovedShortcut(path));
        } else if (!removed.error().notFound) {
            platform::printLine(text::rmShortcutFailed(removed.error().text));
            outcome = Outcome::failed;
        }
    };
    removeOne(s.spacePath + file);
    const auto space = platform::readDir(s.spacePath, platform::Entries::dirs);
    if (space.error) {
        platform::printLine(space.error->text);
        outcome = Outcome::failed;
    }
    for (const auto e : space) {
        if (isHomeName(e.name) || isTemporary(e.name)) continue;
        const std::string tag(e.name);
        if (auto link = platform::linkBelow(s.spacePath, tag); !link || *link) continue;
        removeOne(s.spacePath + tag + kSep + file);
    }
    return outcome;
}

}  // namespace

Outcome removeCommand(State& s, const Args& args) {
    if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != kYes)) {
        platform::printLine(text::rmUsage);
        return Outcome::failed;
    }
    const std::string name = normalizedName(args[2]);
    if (!isProjectName(name)) {
        platform::printLine(text::noProjectRemoved);
        return Outcome::failed;
    }
    const std::string folder = s.spaceHomePath + name;
    // A project folder that is a link goes as a link: the work it leads to
    // stays where it is, so there is nothing of git's to look at.
    const auto link = platform::linkBelow(s.spaceHomePath, name);
    if (!link) {
        platform::printLine(link.error().text);
        return Outcome::failed;
    }
    if (*link) {
        platform::printLine(text::rmIsLink(folder));
    } else {
        if (!platform::statDir(folder)) {
            platform::printLine(text::noProjectRemoved);
            return Outcome::failed;
        }
        const auto why = refusals(folder, s.spaceHomePath);
        if (!why.empty()) {
            platform::printLine(text::rmRefused);
            for (const std::string& line : why) platform::printLine(line);
            return Outcome::failed;
        }
    }
    if (!confirmed(name, args.size() == 4)) return Outcome::failed;

    size_t removed = 0;
    if (auto gone = platform::removeTree(folder, &removed); !gone) {
        platform::printLine(text::rmStopped(gone.error().text));
        const size_t left = *link                               ? 1
                            : platform::statPath(folder).ok() ? 1 + entriesLeft(folder)
                                                              : 0;
        platform::printLine(text::rmPartly(removed, folder, left));
        return Outcome::failed;
    }
    platform::printLine(text::rmRemoved(folder));
    return removeShortcuts(s, name);
}

}  // namespace zv::app
