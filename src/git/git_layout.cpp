/*
 * Finds where repositories keep their files by reading the disk through System, without running
 * git. The way goes from a work tree's `.git` to its repository folder, and from there to the
 * folder it may share with linked worktrees; the searches for inner repositories and borrowed
 * stores and the check of a work tree build on these two steps. No state is kept between calls, so
 * each call reads the disk anew. The configuration reader works on text alone and leans to
 * caution: what it can't settle makes the work tree check answer false.
 */
#include "git/git_layout.h"

#include "git/git_ref_files.h"
#include "git/git_refs.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Deep enough for any project; a loop of links that the listing shows as
// folders (Wine) ends here.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxFile = 1 << 20;

// The path's text without "." steps and with each ".." step taking away
// the step before it, with "/" between steps.
std::string plainSteps(std::string_view path) {
    std::vector<std::string_view> steps;
    while (!path.empty()) {
        const size_t sep = platform::firstSeparatorAt(path);
        const std::string_view step = path.substr(0, sep);
        path.remove_prefix(sep == std::string_view::npos ? path.size() : sep + 1);
        // Empty steps come from doubled or leading separators: "/modules//lib" gives
        // "modules/lib". placeInside counts on this, as the rest it passes usually starts with a
        // separator.
        if (step.empty() || step == ".") continue;
        // A ".." with nothing before it to take away is kept, so "../../x" stays as it is while
        // "a/../b" becomes "b". This works on the text only and does not resolve links.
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

void walkModules(System& sys, const std::string& dir, const std::string& place, int depth,
                 std::vector<ModuleRepository>& out) {
    if (depth >= kMaxDepth) return;
    for (const auto e : sys.readDir(dir, Entries::dirs)) {
        const std::string name(e.name);
        const std::string at = joinedPath(dir, name);
        const std::string here = place.empty() ? name : place + "/" + name;
        // A folder with a HEAD is a repository's: the test older git's
        // hand-written modules pass too.
        if (!sys.statPath(joinedPath(at, "HEAD")).ok()) {
            // No HEAD here, so this may be the first part of a name with "/": for "a/b", "a" is
            // walked with the place "a", and "b" is then found as "a/b".
            walkModules(sys, at, here, depth + 1, out);
            continue;
        }
        out.push_back({at, here});
        // Inside a repository only its `modules` is walked, not its objects or refs. The
        // repository was added just before, which keeps each one ahead of those nested in it.
        walkModules(sys, joinedPath(at, "modules"), here + "/modules", depth + 1, out);
    }
}

// Every `.git` below the folder, not followed through links, not inside a
// `.git`.
void findWorkTrees(System& sys, const std::string& dir, const std::string& place, int depth,
                   std::vector<InnerRepository>& out) {
    const auto listing = sys.readDir(dir, Entries::all);
    // An empty place is the folder the search began at; it is not listed, and innerRepositories
    // notes it separately.
    if (!place.empty() && listing.find(".git")) {
        const bool submodule = !sys.statDir(joinedPath(dir, ".git")).ok();
        out.push_back({dir, place, true, submodule});
    }
    // Checked after the listing, so a repository at the deepest level is still found and only its
    // subfolders are left out.
    if (depth >= kMaxDepth) return;
    for (const auto e : listing) {
        if (!e.isDir() || e.name == ".git") continue;
        const std::string name(e.name);
        findWorkTrees(sys, joinedPath(dir, name), place.empty() ? name : place + "/" + name, depth + 1,
                      out);
    }
}

void addAlternates(System& sys, const std::string& objects, std::vector<Alternate>& out) {
    // A store whose file can't be read adds nothing, and the stores already gathered stay.
    if (auto read = readAlternates(sys, objects))
        for (auto& alt : *read) out.push_back(std::move(alt));
}

// A value git reads as false (a key with no value is true).
bool isFalse(std::string_view v) { return v == "false" || v == "no" || v == "off" || v == "0"; }

// A HEAD git takes: a branch's name, or a commit's id.
bool validHead(std::string_view head) {
    head = util::trimmed(head);
    return head.starts_with("ref: refs/") || isObjectId(head);
}

// Under sudo, git compares root's files with the user sudo stands in for.
bool owned(System& sys, const std::string& path) {
    // False for every path here makes ownWorkTreeOnDisk answer false, which leaves the judgement
    // to git.
    if (sys.environmentVariable("SUDO_UID")) return false;
    const auto mine = sys.ownedByUser(path);
    // An owner that could not be found out counts as not the user's.
    return mine && *mine;
}

}  // namespace

std::optional<std::string> gitDirOf(System& sys, const std::string& dotGit) {
    if (sys.statDir(dotGit)) return dotGit;
    auto text = sys.readFile(dotGit, 64 * 1024);
    if (!text) return std::nullopt;
    std::string_view t = *text;
    constexpr std::string_view kGitDir = "gitdir: ";
    // A file shorter than the prefix fails this test too, as substr then gives only what there is.
    if (t.substr(0, kGitDir.size()) != kGitDir) return std::nullopt;
    t.remove_prefix(kGitDir.size());
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
    const std::string target(t);
    if (isAbsolutePath(target)) return target;
    // A relative target counts from the folder that holds the `.git` file, not from the current
    // folder.
    return joinedPath(dotGit.substr(0, platform::lastSeparatorAt(dotGit)), target);
}

std::string commonDirOf(System& sys, const std::string& gitDir) {
    auto text = sys.readFile(joinedPath(gitDir, "commondir"), 64 * 1024);
    // Without a `commondir` file the repository shares with none, and the same text comes back.
    // borrowedStores compares the two texts to tell a linked worktree.
    if (!text) return gitDir;
    std::string t = *text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    // In a linked worktree's `.git/worktrees/w`, a text of "../.." leads back to `.git`.
    return isAbsolutePath(t) ? t : joinedPath(gitDir, t);
}

std::optional<std::string> commonDirOfTree(System& sys, const std::string& tree) {
    const auto gitDir = gitDirOf(sys, joinedPath(tree, ".git"));
    if (!gitDir) return std::nullopt;
    return commonDirOf(sys, *gitDir);
}

std::string realOrText(System& sys, const std::string& path) {
    auto real = sys.realPath(path);
    // The end must be bare: storesBorrowedBy cuts a target at its last separator to get from
    // "/s/objects" to "/s", and a separator at the end would spoil that.
    return std::string(platform::withoutEndSeparators(real ? *real : path));
}

bool isRepositoryFolder(System& sys, const std::string& dir) {
    return sys.statPath(joinedPath(dir, "HEAD")).ok() && sys.statDir(joinedPath(dir, "objects")).ok();
}

std::optional<std::string> placeInside(const std::string& folder, const std::string& path) {
    // A path equal to the folder gives none as well, since it has no steps of its own.
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return std::nullopt;
    // With the folder "/p", the path "/p/lib/../.git/modules/lib" leaves
    // "/lib/../.git/modules/lib", which becomes ".git/modules/lib".
    return plainSteps(std::string_view(path).substr(folder.size()));
}

std::vector<ModuleRepository> moduleRepositories(System& sys, const std::string& modules) {
    std::vector<ModuleRepository> out;
    walkModules(sys, modules, "", 0, out);
    return out;
}

std::vector<InnerRepository> innerRepositories(System& sys, const std::string& folder) {
    std::vector<InnerRepository> work;
    findWorkTrees(sys, folder, "", 0, work);
    std::vector<std::string> claimed;
    std::vector<std::pair<std::string, std::string>> modules;  // folder, place
    auto note = [&](const std::string& dir, const std::string& place) {
        const auto gitDir = gitDirOf(sys, joinedPath(dir, ".git"));
        if (!gitDir) return;
        // Real paths, because the same repository may be reached by a text with ".." in it or
        // through a link.
        if (auto real = sys.realPath(*gitDir)) claimed.push_back(*real);
        const std::string common = commonDirOf(sys, *gitDir);
        // A submodule's repository lives in the project's own `.git/modules`.
        const auto inside = placeInside(folder, common);
        // When the shared folder lies elsewhere, the place is built from the work tree's own:
        // "sub" gives "sub/.git", and so "sub/.git/modules".
        const std::string rel = inside ? *inside : place.empty() ? ".git" : place + "/.git";
        modules.emplace_back(joinedPath(common, "modules"), rel + "/modules");
    };
    note(folder, "");
    for (const auto& w : work) note(w.dir, w.place);
    std::vector<InnerRepository> out = work;
    for (const auto& [dir, place] : modules) {
        for (auto& m : moduleRepositories(sys, dir)) {
            const auto real = sys.realPath(m.dir);
            // Two folders that each lie within the other are the same folder. A test in one
            // direction would also drop a repository nested in a claimed one. One without a real
            // path stays listed.
            bool used = false;
            for (const auto& c : claimed)
                used = used || (real && pathWithin(*real, c) && pathWithin(c, *real));
            if (!used) out.push_back({std::move(m.dir), place + "/" + m.place, false, true});
        }
    }
    return out;
}

Result<std::vector<Alternate>> readAlternates(System& sys, const std::string& objects) {
    std::vector<Alternate> out;
    auto content = sys.readFile(joinedPath(joinedPath(objects, "info"), "alternates"), kMaxFile);
    if (!content) {
        // A missing file is the usual case and means nothing is borrowed; other failures go to the
        // caller, who must not take them for an empty list.
        if (content.error().notFound) return out;
        return content.error();
    }
    std::string_view rest = *content;
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        const std::string_view line = util::trimmed(rest.substr(0, lf));
        // The last line may lack its line feed; taking all that is left then ends the loop.
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        const auto read = parseAlternates(line);
        if (read.empty()) continue;
        const std::string& path = read.front();
        Alternate alt{std::string(line), {}, !isAbsolutePath(path), false};
        const std::string at = alt.relative ? joinedPath(objects, path) : path;
        // Kept apart from the target, because realOrText falls back to the text and so hides that
        // the path leads nowhere.
        alt.found = sys.realPath(at).ok();
        alt.target = realOrText(sys, at);
        out.push_back(std::move(alt));
    }
    return out;
}

std::vector<Alternate> borrowedStores(System& sys, const std::string& tree, bool own) {
    std::vector<Alternate> out;
    const auto gitDir = gitDirOf(sys, joinedPath(tree, ".git"));
    if (!gitDir) return out;
    const std::string common = commonDirOf(sys, *gitDir);
    if (own) addAlternates(sys, joinedPath(common, "objects"), out);
    std::vector<ModuleRepository> modules = moduleRepositories(sys, joinedPath(common, "modules"));
    // Only a linked worktree has a folder of its own besides the shared one. For others this would
    // list the same modules twice.
    if (common != *gitDir)
        for (auto& m : moduleRepositories(sys, joinedPath(*gitDir, "modules"))) modules.push_back(std::move(m));
    for (const auto& m : modules) addAlternates(sys, joinedPath(m.dir, "objects"), out);
    return out;
}

ConfigFacts readConfig(std::string_view text) {
    ConfigFacts facts;
    const auto entries = configEntries(text);
    // Text that configEntries can't read is treated like an include: its settings are unknown, so
    // ownWorkTreeOnDisk gives up on it.
    facts.includes = !entries;
    for (const ConfigEntry& e : entries.value_or(std::vector<ConfigEntry>{})) {
        if (e.includes()) facts.includes = true;
        if (e.section() == "extensions") facts.extensions = true;
        // The first, the one git fetches from and `git remote get-url` gives.
        if (e.key == "remote.origin.url" && e.hasValue && facts.originUrl.empty())
            facts.originUrl = e.value;
        // git refuses a format it does not know.
        if (e.key == "core.repositoryformatversion" && !(e.hasValue && (e.value == "0" || e.value == "1")))
            facts.unknownFormat = true;
        // `bare` without a value counts as true, and "False" as false because of the lowering. A
        // later false does not clear the flag.
        if (e.key == "core.bare" && !(e.hasValue && isFalse(util::lower(e.value)))) facts.bare = true;
        if (e.key != "core.worktree") continue;
        facts.setsWorktree = true;
        // A key without a value still marks the work tree as set, but leaves the text from an
        // earlier key.
        if (e.hasValue) facts.worktree = e.value;
    }
    return facts;
}

bool ownWorkTreeOnDisk(System& sys, const std::string& folder, std::string* gitDir) {
    const std::string dotGit = joinedPath(folder, ".git");
    const auto kind = sys.entryKind(dotGit);
    // A `.git` that is itself a link is turned down before gitDirOf, which would only see where it
    // leads.
    if (!kind || *kind == EntryKind::link) return false;
    const bool file = *kind == EntryKind::file;
    const auto dir = gitDirOf(sys, dotGit);
    // With a `.git` file the repository folder is a third place whose owner counts; otherwise it
    // is `.git` itself, already checked.
    if (!dir || !owned(sys, folder) || !owned(sys, dotGit) || (file && !owned(sys, *dir)))
        return false;
    const auto head = sys.readFile(joinedPath(*dir, "HEAD"), 4096);
    if (!head || !validHead(*head)) return false;
    const std::string common = commonDirOf(sys, *dir);
    // HEAD was read from the work tree's own repository folder, but objects and refs are looked
    // for in the shared one.
    if (!sys.statDir(joinedPath(common, "objects")) || !sys.statDir(joinedPath(common, "refs")))
        return false;
    // A linked worktree may carry its own settings only through the
    // extension, which sends this to git.
    const auto config = readConfigFile(sys, joinedPath(common, "config"));
    if (!config) return false;
    const ConfigFacts facts = readConfig(*config);
    if (facts.setsWorktree || facts.includes || facts.bare || facts.extensions || facts.unknownFormat)
        return false;
    // Written only on success, so on false the caller's string keeps its former value. A `.git`
    // folder is given as the relative ".git", a repository named by a file as the path found.
    if (gitDir) *gitDir = file ? *dir : ".git";
    return true;
}

}  // namespace zv::app
