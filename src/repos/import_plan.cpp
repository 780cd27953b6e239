#include "repos/import_plan.h"

#include <set>
#include <string_view>

#include "core/texts.h"
#include "git/git_remotes.h"
#include "git/git_status.h"
#include "jb/jb.h"
#include "platform/paths.h"
#include "space/clone_guard.h"
#include "space/names.h"
#include "util/words.h"

namespace zv::app {
namespace {

// What runs in the clone's folder after the clone: the remotes but the
// first (the clone's own) and the push URLs.
std::vector<std::vector<std::string>> stepsAfterClone(const ManifestProject& p) {
    std::vector<std::vector<std::string>> steps;
    for (size_t k = 0; k < p.remotes.size(); k++) {
        const ManifestRemote& r = p.remotes[k];
        if (k > 0) steps.push_back({"git", "remote", "add", "--", r.name, r.url});
        if (!r.pushUrl.empty())
            steps.push_back({"git", "remote", "set-url", "--push", "--", r.name, r.pushUrl});
    }
    return steps;
}

// The submodules' URLs come from the repository cloned, outside input as
// the manifest's are: git may follow only the network transports a
// manifest's URL may name (urlRefusal). A folder of this machine is not
// among them: a clone's .gitmodules must not copy the user's other
// repositories into the project (git's own default for submodules refuses
// it too). Each transport's own setting outranks protocol.allow, so those
// that run a command or read this machine are refused by name, whatever
// the user's configuration allows. Given with -c, the settings reach the
// nested submodules' clones as well.
std::vector<std::string> submoduleCheckout() {
    std::vector<std::string> args{"git"};
    for (const char* setting :
         {"protocol.allow=never", "protocol.ext.allow=never", "protocol.fd.allow=never",
          "protocol.file.allow=never", "protocol.git.allow=always", "protocol.ssh.allow=always",
          "protocol.http.allow=always", "protocol.https.allow=always"}) {
        args.push_back("-c");
        args.push_back(setting);
    }
    for (const char* word : {"submodule", "update", "--init", "--recursive", "--progress"})
        args.push_back(word);
    return args;
}

// The remotes of the project in the space that the manifest gives
// elsewhere.
std::vector<ImportClash> clashesOf(const SpaceModel& space, const ManifestProject& p,
                                   std::string_view remoteV) {
    std::vector<ImportClash> out;
    const auto remotes = parseRemoteList(remoteV);
    for (const auto& wanted : p.remotes) {
        for (const auto& have : remotes) {
            // The first remote is the one a clone is made from, in the
            // current folder; the others are added as they are written.
            const bool cloned = &wanted == &p.remotes.front();
            if (have.name != wanted.name ||
                (cloned ? sameCloneSource(space.system(), space.projectFolder(p.name), have.url,
                                          wanted.url)
                        : sameRepositoryUrl(have.url, wanted.url)))
                continue;
            out.push_back({have.name, have.url, wanted.url});
        }
    }
    return out;
}

// The shortcuts the project lacks, with the tags that may not be made.
std::vector<ImportShortcut> shortcutsOf(const SpaceModel& space, const ImportEntry& e) {
    System& system = space.system();
    const std::string& name = e.project.name;
    std::vector<ImportShortcut> out;
    if (e.kind == ImportKind::clone || !system.statPath(space.shortcutPath("", name)).ok())
        out.push_back({"", {}});
    std::set<std::string> planned;
    for (const auto& tag : e.project.tags) {
        auto refusal = space.tagRefusal(tag, true);
        if (!refusal.empty()) {
            out.push_back({tag, std::move(refusal)});
            continue;
        }
        // One folder, however the manifest spells it ("web" and "web/",
        // on Windows "Web" too): its shortcut is made once.
        // The tag is made without them, as `tag add` makes it, so that its
        // shortcut's path has one separator.
        const std::string plain(withoutEndSeparators(tag));
        const std::string folder = platform::nameKey(plain);
        if (planned.contains(folder) || system.statPath(space.shortcutPath(plain, name)).ok())
            continue;
        planned.insert(folder);
        out.push_back({plain, {}});
    }
    return out;
}

ImportEditor editorOf(const ManifestProject& p, const cfg::ProjectConfig& remembered) {
    if (p.editor.empty()) return ImportEditor::none;
    // Only an editor word is remembered: any other program would later be
    // run by `zv open` on the project's folder, which a manifest's author
    // chose.
    if (!jb::editorNamed(p.editor)) return ImportEditor::notAnEditor;
    return remembered.GetOpenMethod(p.name).empty() ? ImportEditor::remember : ImportEditor::kept;
}

}  // namespace

Result<ImportPlan> planImport(const SpaceModel& space, const GitRunner& git, size_t jobs,
                              const std::vector<ManifestProject>& projects,
                              const cfg::ProjectConfig& remembered) {
    auto before = space.readProjects();
    if (!before) return before.error();
    ImportPlan plan;
    std::vector<GitRunner::Command> asks;
    std::vector<size_t> asked;  // the entry of each question
    for (const ManifestProject& p : projects) {
        ImportEntry& e = plan.entries.emplace_back();
        e.project = p;
        e.editor = editorOf(p, remembered);
        const std::string folder = space.projectFolder(p.name);
        auto exists = space.exists(folder);
        if (!exists) {
            e.kind = ImportKind::refused;
            e.refusal = ImportRefusal::unreadable;
            e.detail = exists.error().text;
        } else if (*exists) {
            e.kind = ImportKind::present;
            if (space.system().statPath(joinedPath(folder, ".git")).ok()) {
                asks.push_back({folder, remoteListArgs()});
                asked.push_back(plan.entries.size() - 1);
                if (!p.branch.empty()) {
                    asks.push_back({folder, {"git", "show-ref", "--verify", "--quiet",
                                             "refs/heads/" + p.branch}});
                    asked.push_back(plan.entries.size() - 1);
                }
            }
        } else if (p.remotes.empty()) {
            e.kind = ImportKind::refused;
            e.refusal = ImportRefusal::noRemote;
        } else {
            e.kind = ImportKind::clone;
            e.afterClone = stepsAfterClone(p);
            if (!p.branch.empty()) e.checkout = {"git", "checkout", "-q", p.branch, "--"};
            if (p.submodules) e.submodules = submoduleCheckout();
        }
    }
    const auto answers =
        asks.empty() ? std::vector<ChildResult>{} : git.runEach(std::move(asks), 0, jobs);
    for (size_t k = 0; k < answers.size(); k++) {
        ImportEntry& e = plan.entries[asked[k]];
        const ChildResult& r = answers[k];
        plan.interrupted = plan.interrupted || r.interrupted;
        // The branch's question follows the remotes' of the same entry;
        // status 1 is show-ref's "no such ref".
        if (k > 0 && asked[k - 1] == asked[k]) {
            e.branchMissing = !r.interrupted && !r.startError && r.status == 1;
            continue;
        }
        if (childFailed(r)) {
            e.kind = ImportKind::refused;
            e.refusal = ImportRefusal::remotesUnread;
            e.detail = childFailureText(r);
            continue;
        }
        e.clashes = clashesOf(space, e.project, r.out);
        if (!e.clashes.empty()) e.kind = ImportKind::clash;
    }
    for (ImportEntry& e : plan.entries)
        if (e.kind == ImportKind::clone || e.kind == ImportKind::present)
            e.shortcuts = shortcutsOf(space, e);

    std::set<std::string> named;
    for (const auto& p : projects) named.insert(platform::nameKey(p.name));
    for (const auto& name : *before)
        if (!named.contains(platform::nameKey(name))) plan.notInManifest.push_back(name);
    return plan;
}

FailureCause cloneCause(const ChildResult& r) {
    // fetch's reading of the same result first, so that what it takes for
    // a timeout is one here too.
    const FailureCause said = failureCause(r);
    if (said == FailureCause::timedOut) return said;
    const std::string tail = util::lower(r.errTail);
    if (tail.find("host key verification failed") != std::string::npos)
        return FailureCause::hostKey;
    if (tail.find("repository not found") != std::string::npos ||
        tail.find("does not appear to be a git repository") != std::string::npos ||
        tail.find("does not exist") != std::string::npos ||
        tail.find("not found") != std::string::npos)
        return FailureCause::missing;
    return said == FailureCause::credentials ? said : FailureCause::other;
}

}  // namespace zv::app
