// zv export: the space written out as a manifest, for `zv import` to make
// the same space from on another machine. Standard output holds only the
// manifest; everything said goes to standard error.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "core/texts.h"
#include "git/git_remotes.h"
#include "git/git_runner.h"
#include "git/git_urls.h"
#include "repos/batch.h"
#include "repos/manifest.h"
#include "space/names.h"
#include "space/space.h"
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

// The projects' remotes and branches, git asked in each `jobs` at once;
// `errors` gets git's failure for a project it failed in.
void readRepositories(const State& s, const GitRunner& runner, size_t jobs,
                      const std::vector<Project>& chosen, std::vector<ManifestProject>& projects,
                      std::vector<std::string>& errors) {
    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < chosen.size(); i++) {
        if (!s.system->statPath(joinedPath(chosen[i].path, ".git")).ok()) {
            out::errLine(text::mfNoWorkTree(chosen[i].name));
            continue;
        }
        specs.push_back(runner.spec(chosen[i].path, remoteListArgs()));
        projectOf.push_back(i);
    }
    std::vector<int> step(chosen.size(), 0);
    runner.run(std::move(specs), jobs, [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
        const size_t i = projectOf[k];
        ManifestProject& p = projects[i];
        if (r.startError || r.interrupted || r.timedOut) {
            errors[i] = childFailureText(r);
            return std::nullopt;
        }
        if (step[i] == 0) {
            if (r.status != 0) {
                errors[i] = childFailureText(r);
                return std::nullopt;
            }
            for (auto& listed : parseRemoteList(r.out))
                p.remotes.push_back({listed.name, listed.url, listed.pushUrl});
            step[i] = 1;
            return runner.spec(chosen[i].path, {"git", "symbolic-ref", "--quiet", "--short", "HEAD"});
        }
        // Status 1: a detached HEAD, no branch.
        if (r.status == 0) {
            std::string branch = r.out;
            while (!branch.empty() && (branch.back() == '\n' || branch.back() == '\r'))
                branch.pop_back();
            p.branch = branch;
        } else if (r.status != 1) {
            errors[i] = childFailureText(r);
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

    const size_t n = chosen->size();
    std::vector<ManifestProject> projects(n);
    for (size_t i = 0; i < n; i++) {
        ManifestProject& p = projects[i];
        p.name = (*chosen)[i].name;
        if (auto it = tagsOf.find(p.name); it != tagsOf.end()) p.tags = it->second;
        p.editor = s.projectConfig.GetOpenMethod(p.name);
    }
    std::vector<std::string> errors(n);
    readRepositories(s, *runner, size_t(set->jobs), *chosen, projects, errors);

    Outcome outcome = Outcome::done;
    for (size_t i = 0; i < n; i++) {
        if (errors[i].empty()) continue;
        out::errLine(text::mfGitFailed(projects[i].name, errors[i]));
        outcome = Outcome::failed;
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
