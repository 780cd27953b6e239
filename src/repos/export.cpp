// zv export: the space written out as a manifest, for `zv import` to make
// the same space from on another machine. Standard output holds only the
// manifest; everything said goes to standard error.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "core/texts.h"
#include "git/git_remotes.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "git/git_urls.h"
#include "repos/batch.h"
#include "repos/manifest.h"
#include "space/names.h"
#include "space/space.h"
#include "util/unicode.h"
#include "util/words.h"

namespace zv::app {
namespace {

using TagsOfProjects = std::map<std::string, std::vector<std::string>>;

// Each project's tags: the folders at the top of the space that hold a
// shortcut named after it, in byte order. A tag whose name import would
// refuse (one the tool may no longer make) goes to `refused` instead.
TagsOfProjects tagsOfProjects(const SpaceModel& space, TagsOfProjects& refused) {
    TagsOfProjects out;
    for (const auto& tag : space.tags()) {
        if (!isTagName(tag)) continue;
        for (const auto e : space.tagEntries(tag)) {
            const std::string_view name = e.name;
            if (!util::endsWith(name, ".lnk")) continue;
            const std::string project(name.substr(0, name.size() - 4));
            (isNewTagName(tag) ? out[project] : refused[project]).push_back(tag);
        }
    }
    return out;
}

// What export could not write of a project, so that no other machine
// can make it again in full: said on standard error.
struct Gaps {
    bool workTree = false;     // a repository: what follows was asked
    bool hasModules = false;   // a .gitmodules in its work tree
    std::string branchOnly;    // the remote that alone has its branch, when not the first
    bool branchNowhere = false;
};

// Which remotes have the branch, from the remote-tracking refs listed (one
// a line): import checks it out of the first, which it clones from.
void judgeBranch(std::string_view refs, const ManifestProject& p, Gaps& gaps) {
    const auto lines = gitLines(refs);
    std::vector<std::string> have;
    for (const auto& r : p.remotes)
        if (std::find(lines.begin(), lines.end(), "refs/remotes/" + r.name + "/" + p.branch) !=
            lines.end())
            have.push_back(r.name);
    if (have.empty()) gaps.branchNowhere = true;
    else if (have.front() != p.remotes.front().name) gaps.branchOnly = have.front();
}

// Whether a submodule of those .gitmodules lists (`git config
// --get-regexp` of their paths: "submodule.<name>.path <path>" a line) is
// checked out: a repository at its path.
bool anyModuleCheckedOut(System& system, const std::string& folder, std::string_view listed) {
    for (const auto line : gitLines(listed)) {
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::string path(line.substr(blank + 1));
        if (system.statPath(joinedPath(joinedPath(folder, path), ".git")).ok()) return true;
    }
    return false;
}

// The projects' remotes, branches and submodules, git asked in each `jobs`
// at once, one question after another: the remotes, the branch, which
// remotes have it (from the remote-tracking refs this machine has; none is
// asked), the submodules' paths (whether one is checked out). `errors` gets git's failure
// for a project it failed in.
void readRepositories(const State& s, const GitRunner& runner, size_t jobs,
                      const std::vector<Project>& chosen, std::vector<ManifestProject>& projects,
                      std::vector<Gaps>& gaps, std::vector<std::string>& errors) {
    enum class Step { remotes, branch, tracking, modules };
    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < chosen.size(); i++) {
        if (!s.system->statPath(joinedPath(chosen[i].path, ".git")).ok()) {
            out::errLine(text::mfNoWorkTree(chosen[i].name));
            continue;
        }
        gaps[i].workTree = true;
        gaps[i].hasModules = s.system->statPath(joinedPath(chosen[i].path, ".gitmodules")).ok();
        specs.push_back(runner.spec(chosen[i].path, remoteListArgs()));
        projectOf.push_back(i);
    }
    std::vector<Step> step(chosen.size(), Step::remotes);
    runner.run(std::move(specs), jobs, [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
        const size_t i = projectOf[k];
        ManifestProject& p = projects[i];
        const std::string& folder = chosen[i].path;
        // Status 1 of symbolic-ref: a detached HEAD, no branch; of config:
        // no submodule path.
        const bool none = r.status == 1 && (step[i] == Step::branch || step[i] == Step::modules);
        if (r.startError || r.interrupted || r.timedOut || (r.status != 0 && !none)) {
            errors[i] = childFailureText(r);
            return std::nullopt;
        }
        if (step[i] == Step::remotes) {
            for (auto& listed : parseRemoteList(r.out))
                p.remotes.push_back({listed.name, listed.url, listed.pushUrl});
            step[i] = Step::branch;
            return runner.spec(folder, {"git", "symbolic-ref", "--quiet", "--short", "HEAD"});
        }
        if (step[i] == Step::branch && r.status == 0) {
            const auto lines = gitLines(r.out);
            p.branch = lines.empty() ? std::string() : std::string(lines.front());
        }
        if (step[i] == Step::tracking) judgeBranch(r.out, p, gaps[i]);
        if (step[i] == Step::modules) p.submodules = anyModuleCheckedOut(*s.system, folder, r.out);
        if (step[i] == Step::branch && !p.branch.empty() && !p.remotes.empty()) {
            step[i] = Step::tracking;
            return runner.spec(folder, {"git", "for-each-ref", "--format=%(refname)", "refs/remotes/"});
        }
        if (step[i] != Step::modules && gaps[i].hasModules) {
            step[i] = Step::modules;
            return runner.spec(folder, {"git", "config", "--file", ".gitmodules", "--get-regexp",
                                        "^submodule\\..*\\.path$"});
        }
        return std::nullopt;
    });
}

// Takes the user names and passwords out of the URLs; the projects that
// had any, separated by blanks.
std::string dropCredentials(std::vector<ManifestProject>& projects) {
    std::string withCredentials;
    for (ManifestProject& p : projects) {
        bool had = false;
        for (auto& r : p.remotes) {
            bool one = false;
            r.url = withoutCredentials(r.url, &one);
            had = had || one;
            if (!r.pushUrl.empty()) {
                r.pushUrl = withoutCredentials(r.pushUrl, &one);
                had = had || one;
            }
        }
        if (had) withCredentials += (withCredentials.empty() ? "" : " ") + p.name;
    }
    return withCredentials;
}

}  // namespace

// zv export [tag...] [--json]
Outcome exportCommand(State& s, const Words& words) {
    const SpaceModel space = spaceOf(s);
    const auto chosen = chooseProjects(s, words, SaidOn::standardError);
    if (!chosen) return Outcome::failed;
    TagsOfProjects refusedTags;
    const auto tagsOf = tagsOfProjects(space, refusedTags);
    // Import would refuse the manifest with such a tag in it: it is left
    // out, and said.
    std::string leftOut;
    for (const Project& p : *chosen) {
        const auto it = refusedTags.find(p.name);
        if (it == refusedTags.end()) continue;
        for (const auto& tag : it->second)
            leftOut += (leftOut.empty() ? "" : " ") + p.name + "/" + tag;
    }
    if (!leftOut.empty()) out::errLine(text::mfTagsLeftOut(leftOut));
    const auto set = batchSettings(s, {cfg::Key::jobs}, SaidOn::standardError);
    if (!set) return Outcome::failed;
    const auto runner = batchGit(s, SaidOn::standardError);
    if (!runner) return Outcome::failed;

    // A name that is not UTF-8 would be written as binary data, which no
    // import takes back: the project is left out, and said.
    Outcome outcome = Outcome::done;
    std::vector<Project> described;
    for (const Project& p : *chosen) {
        if (util::validUtf8(p.name)) {
            described.push_back(p);
            continue;
        }
        out::errLine(text::mfNameNotUtf8(p.name));
        outcome = Outcome::failed;
    }
    const size_t n = described.size();
    std::vector<ManifestProject> projects(n);
    for (size_t i = 0; i < n; i++) {
        ManifestProject& p = projects[i];
        p.name = described[i].name;
        if (auto it = tagsOf.find(p.name); it != tagsOf.end()) p.tags = it->second;
        p.editor = s.projectConfig.GetOpenMethod(p.name);
    }
    std::vector<std::string> errors(n);
    std::vector<Gaps> gaps(n);
    readRepositories(s, *runner, size_t(set->jobs), described, projects, gaps, errors);

    for (size_t i = 0; i < n; i++) {
        const ManifestProject& p = projects[i];
        if (!errors[i].empty()) {
            out::errLine(text::mfGitFailed(p.name, errors[i]));
            outcome = Outcome::failed;
        } else if (gaps[i].workTree && p.remotes.empty()) {
            out::errLine(text::mfExportNoRemote(p.name));
        } else if (gaps[i].branchNowhere) {
            out::errLine(text::mfBranchOnNoRemote(p.name, p.branch));
        } else if (!gaps[i].branchOnly.empty()) {
            out::errLine(text::mfBranchOnlyOn(p.name, p.branch, gaps[i].branchOnly,
                                              p.remotes.front().name));
        }
    }
    const std::string withCredentials = dropCredentials(projects);
    if (!withCredentials.empty()) out::errLine(text::mfCredentialsDropped(withCredentials));
    if (s.json) {
        out::raw(manifestJson(projects));
        return outcome;
    }
    auto yaml = manifestYaml(projects);
    if (!yaml) {
        out::errLine(yaml.error().text);
        return Outcome::failed;
    }
    out::raw(*yaml);
    return outcome;
}

}  // namespace zv::app
