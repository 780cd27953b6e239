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
#include <string_view>
#include <vector>

#include "space/remove.h"

#include "core/handlers.h"
#include "core/texts.h"
#include "git/git_layout.h"
#include "git/git_local_work.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "space/names.h"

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

// Other projects of `_home` (and their submodules) whose object store
// borrows from this one's: they break when it goes. Compared by real path.
std::vector<Reason> borrowers(const SpaceModel& space, const std::string& name,
                              const std::string& projectReal) {
    std::vector<Reason> out;
    for (const auto& other : space.projects()) {
        if (other == name) continue;
        const auto stores = borrowedStores(space.system(), space.projectFolder(other));
        if (std::any_of(stores.begin(), stores.end(), [&](const Alternate& a) {
                return a.found && pathWithin(a.target, projectReal);
            }))
            out.push_back({ReasonKind::borrowed, other});
    }
    return out;
}

// A repository of the project (the project itself first) and what goes
// with it that no remote may hold.
struct Listed {
    InnerRepository repository;
    LocalOnly goes;
};

// Every reason the project's folder must not be removed; none when it may.
// `listed`, when given, gets each repository's work that goes unrefused.
std::vector<Reason> refusals(const cfg::BatchSettings& settings, const Result<GitRunner>& git,
                             const SpaceModel& space, const std::string& name, bool offline,
                             std::vector<Listed>* listed = nullptr) {
    System& sys = space.system();
    const std::string folder = space.projectFolder(name);
    std::vector<Reason> why;
    if (!sys.statPath(joinedPath(folder, ".git")).ok()) why.push_back({ReasonKind::notWorkTree});
    if (!git) why.push_back({ReasonKind::noGit});
    if (!why.empty()) return why;
    const auto real = sys.realPath(folder);
    if (!real) return {{ReasonKind::gitFailed, real.error().text}};
    const JudgeRules rules{*real, offline, settings.timeoutMs(), settings.stallSeconds,
                           size_t(settings.fetchJobs)};
    // The project and every repository below it are judged together.
    std::vector<InnerRepository> repositories = {{folder, "", true, false}};
    for (auto& in : innerRepositories(sys, folder)) repositories.push_back(std::move(in));
    auto judged = judgeLocalWork(sys, *git, rules, repositories);
    for (size_t k = 0; k < repositories.size(); k++) {
        for (auto& r : judged[k].reasons) why.push_back(std::move(r));
        if (listed) listed->push_back({repositories[k], std::move(judged[k].goes)});
    }
    for (auto& r : borrowers(space, name, *real)) why.push_back(std::move(r));
    // Another file system mounted in the project is none of its work: it
    // is not the project's to remove.
    if (auto mount = sys.mountBelow(folder); !mount)
        why.push_back({ReasonKind::mountUnchecked, mount.error().text});
    else if (*mount)
        why.push_back({ReasonKind::mount, mount->value().size() > folder.size()
                                              ? mount->value().substr(folder.size() + 1)
                                              : mount->value()});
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
void sayIgnored(const SpaceModel& space, const Result<GitRunner>& found, const std::string& folder,
                uint64_t deadlineMs) {
    System& sys = space.system();
    if (!found) return;
    const GitRunner& git = *found;
    // The project's, then those of the work trees below it that git does
    // not look into for the project (submodules), each with its place.
    std::vector<std::string> entries;
    auto add = [&](const std::string& dir, const std::string& place) {
        for (auto& e : ignoredEntries(git, dir, deadlineMs)) entries.push_back(place + e);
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
    const InnerRepository& in = l.repository;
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
    auto shown = [&](const std::string& path) { return placeInside(folder, path).value_or(path); };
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
        const InnerRepository& in = listed[k].repository;
        if (k > 0) lines.push_back("  " + (in.submodule ? text::rmInSubmodule(in.place) : text::rmInNested(in.place)));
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
bool refused(const std::vector<Reason>& why) {
    if (why.empty()) return false;
    out::line(text::rmRefused);
    printLines(reasonLines(why));
    return true;
}

}  // namespace

std::vector<Reason> removalReasons(const cfg::BatchSettings& settings, const Result<GitRunner>& git,
                                   const SpaceModel& space, const std::string& name, bool offline) {
    return refusals(settings, git, space, name, offline);
}

Outcome removeCommand(State& s, const Words& words) {
    const bool yes = words.flag(kYes), offline = words.flag(kOffline);
    const auto settings =
        batchSettings(s, {cfg::Key::timeout, cfg::Key::stalltime, cfg::Key::fetchjobs});
    if (!settings) return Outcome::failed;
    const SpaceModel space = spaceOf(s);
    System& sys = space.system();
    const auto git = gitRunner(s);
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
        if (refused(refusals(*settings, git, space, name, offline, &listed))) return Outcome::failed;
        if (offline) out::line(text::rmOffline);
        sayIgnored(space, git, folder, settings->timeoutMs());
        sayLocalOnly(sys, folder, listed, offline);
    }
    const bool asked = sys.isConsole(Stream::in);
    if (!confirmed(sys, name, yes)) return Outcome::failed;
    // The checks are made again: a file may have been written while the
    // question waited.
    if (asked && present && !*link && refused(refusals(*settings, git, space, name, offline)))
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
