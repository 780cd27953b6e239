// zv export and zv import: a space written out as a manifest, and a space
// made (added to, never cut down) from one.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "repos/choose.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "jb/jb.h"
#include "repos/manifest.h"
#include "space/clone_guard.h"
#include "space/names.h"
#include "space/space.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

// How many git children import runs at once when the settings name no number. It holds for the
// clones and for the remote listings of projects already there.
constexpr int64_t kFetchJobs = 4;
constexpr int64_t kStallSeconds = 30;
// Caps export's default: 4 processors give 4 jobs, 32 give 8. A `jobs` setting is not held to it.
constexpr int64_t kMaxDefaultJobs = 8;
// 16 MiB. It bounds the bytes read from a file or standard input before any parsing; the count of
// nodes is bounded separately while the manifest is read.
constexpr size_t kMaxManifestBytes = size_t(16) << 20;

std::string sep() { return std::string(kSep); }

// Says why a setting is no good and returns nothing, so callers only have to stop.
std::optional<int64_t> setting(std::string_view key, const std::string& value, int64_t fallback) {
    auto n = cfg::positiveSetting(key, value, fallback);
    if (!n) {
        out::errLine(n.error().text);
        return std::nullopt;
    }
    return *n;
}

// Finds the git runner, or prints the reason and returns nothing. Both commands call it before
// their first child starts.
std::optional<GitRunner> git(const State& s) {
    auto found = gitRunner(s);
    if (!found) {
        out::errLine(found.error().text);
        return std::nullopt;
    }
    return std::move(*found);
}

// The project names of `_home`, in byte order; none after saying why.
std::optional<std::vector<std::string>> projectNames(const State& s) {
    const auto home = s.system->readDir(s.spaceHomePath, Entries::dirs);
    if (home.error) {
        out::errLine(home.error->text);
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto e : home)
        if (!isTemporary(e.name)) out.emplace_back(e.name);
    // The order of a folder listing is up to the file system; sorting makes two exports of the
    // same space list their projects alike.
    std::sort(out.begin(), out.end());
    return out;
}

// Each project's tags: the folders at the top of the space that hold a
// shortcut named after it, in byte order. A tag whose name import would
// refuse (one the tool may no longer make) goes to `refused` instead.
std::map<std::string, std::vector<std::string>> tagsOfProjects(
    const State& s, std::map<std::string, std::vector<std::string>>& refused) {
    std::map<std::string, std::vector<std::string>> out;
    const auto top = s.system->readDir(s.spacePath, Entries::dirs);
    std::vector<std::string> tags;
    for (const auto e : top)
        if (!isHomeName(e.name) && !isTemporary(e.name) && isTagName(e.name))
            tags.emplace_back(e.name);
    // Sorted before the folders are walked, so each project's list comes out in order without a
    // sort of its own.
    std::sort(tags.begin(), tags.end());
    for (const auto& tag : tags) {
        const auto dir = s.system->readDir(s.spacePath + tag, Entries::all);
        for (const auto e : dir) {
            const std::string_view name = e.name;
            if (!util::endsWith(name, ".lnk")) continue;
            // `tool.lnk` stands for the project `tool`. The name is not checked against `_home`,
            // so the map may hold names that are no project; export looks up only the ones it
            // writes.
            const std::string project(name.substr(0, name.size() - 4));
            (isNewTagName(tag) ? out[project] : refused[project]).push_back(tag);
        }
    }
    return out;
}

// Used by both commands, and its output goes to parseRemotes(), so the two must change together.
std::vector<std::string> remoteConfigArgs() { return {"git", "remote", "-v"}; }

// The remotes as `git remote -v` printed them ("name<TAB>url (fetch)" and
// "name<TAB>url (push)" each), in its order with `origin` first. A push URL
// that is the fetch URL is left out.
std::vector<ManifestRemote> parseRemotes(std::string_view out) {
    std::vector<ManifestRemote> remotes;
    while (!out.empty()) {
        const size_t lf = out.find('\n');
        std::string_view line = out.substr(0, lf);
        // Steps past the line before looking at it, so that each `continue` below still moves on.
        // A last line without a line break takes all that is left.
        out.remove_prefix(lf == std::string_view::npos ? out.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        // For "origin<TAB>git@host:o/tool.git (fetch)" the name is `origin`, and taking the 8
        // characters of " (fetch)" off the end leaves the URL; " (push)" is 7.
        const std::string name(line.substr(0, tab));
        std::string_view url = line.substr(tab + 1);
        bool push = false;
        if (util::endsWith(url, " (push)")) {
            push = true;
            url.remove_suffix(7);
        } else if (util::endsWith(url, " (fetch)")) {
            url.remove_suffix(8);
        } else {
            continue;
        }
        auto it = std::find_if(remotes.begin(), remotes.end(),
                               [&](const ManifestRemote& r) { return r.name == name; });
        if (it == remotes.end()) {
            remotes.push_back({name, "", ""});
            it = remotes.end() - 1;
        }
        // The first URL of each kind stays. A remote with several push URLs prints one push line
        // for each, and the later ones are not kept.
        std::string& field = push ? it->pushUrl : it->url;
        if (field.empty()) field = std::string(url);
    }
    // `origin` has to lead because import clones from the first remote. The partition is stable,
    // so the others keep git's order.
    std::stable_partition(remotes.begin(), remotes.end(),
                          [](const ManifestRemote& r) { return r.name == "origin"; });
    std::erase_if(remotes, [](const ManifestRemote& r) { return r.url.empty(); });
    for (auto& r : remotes)
        if (r.pushUrl == r.url) r.pushUrl.clear();
    // An empty pushUrl now means that pushes go to the fetch URL, which is what both writers and
    // import take it for.
    return remotes;
}

// The projects named with -p (or all), then those that carry every tag.
// A tag or a project that is none is said and chooses nothing.
std::optional<std::vector<std::string>> chosen(const State& s, const Args& words,
                                               const std::vector<std::string>& all) {
    // Does not return at the first wrong name: all unknown tags and projects are said in one run
    // before it gives up.
    const Choice choice = readChoice(words, all);
    if (choice.missingValue) {
        out::errLine(text::askProjectAfter(*choice.missingValue));
        return std::nullopt;
    }
    bool missing = false;
    for (const auto& tag : choice.tags) {
        if (!isTagName(tag) || !s.system->statDir(s.spacePath + tag).ok()) {
            out::errLine(std::string(text::noTag) + tag);
            missing = true;
        }
    }
    std::set<std::string> named;
    for (const auto& name : choice.projects) {
        if (std::find(all.begin(), all.end(), name) == all.end()) {
            out::errLine(text::noSuchProject(name));
            missing = true;
        }
        named.insert(name);
    }
    if (missing) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& name : all) {
        // No project named means all of them. Going through `all` rather than the words keeps its
        // order and drops repeats.
        if (!named.empty() && !named.contains(name)) continue;
        bool carried = true;
        // Tags narrow the choice together: with `work` and `home` given, only a project with a
        // shortcut in both folders stays.
        for (const auto& tag : choice.tags)
            carried = carried &&
                      s.system->statPath(s.spacePath + tag + sep() + name + ".lnk").ok();
        if (carried) out.push_back(name);
    }
    return out;
}

// The folder a project is cloned into before it takes its name, as
// `create` names it: a killed clone is never taken for a project, and
// the next clone of it (or tidy) clears what is left.
std::string cloneFolderOf(const State& s, std::string_view project) {
    return s.spaceHomePath + cloneFolderName(project);
}

enum class CloneCause { hostKey, credentials, missing, stalled, busy, other };

// Sorts a failed clone by how the child ended and what git said last; the first match wins, so the
// order counts. "Host key verification failed." is looked for early, as git goes on to speak of
// access rights after it. "fatal: repository 'x' not found" gives `missing` through the plain "not
// found".
CloneCause cloneCause(const ChildResult& r) {
    const std::string tail = util::lower(r.errTail);
    // Tested before any text: a child that was ended for its time may have left words that would
    // point to another cause.
    if (r.timedOut || r.stalled) return CloneCause::stalled;
    if (tail.find("host key verification failed") != std::string::npos)
        return CloneCause::hostKey;
    if (tail.find("repository not found") != std::string::npos ||
        tail.find("does not appear to be a git repository") != std::string::npos ||
        tail.find("does not exist") != std::string::npos ||
        tail.find("not found") != std::string::npos)
        return CloneCause::missing;
    if (failureCause(r.errTail, false) == FailureCause::credentials)
        return CloneCause::credentials;
    if (tail.find("low speed") != std::string::npos ||
        tail.find("timed out") != std::string::npos)
        return CloneCause::stalled;
    return CloneCause::other;
}

// Takes the path of the shortcut first and the project's folder second; both are strings, so
// swapped arguments would still compile.
bool addShortcut(State& s, const std::string& shortcut, const std::string& project) {
    return s.Shortcuter->CreateShortcut(shortcut, project);
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Reads the manifest file, or standard input for "-".
Result<std::string> manifestText(System& system, const std::string& file) {
    // The same limit holds for both sources, so piping a manifest in does not get round it.
    if (file != "-") return system.readFile(file, kMaxManifestBytes);
    return system.readInput(kMaxManifestBytes);
}

}  // namespace

// zv export [tag...] [--json]
Outcome exportCommand(State& s, const Words& words) {
    // Names, tags, choice and settings are all settled before git runs. Up to two children per
    // project then fill in remotes and branch, and the manifest is printed last, on standard
    // output alone, while complaints go to the error stream so that a redirected manifest stays
    // readable.
    const auto all = projectNames(s);
    if (!all) return Outcome::failed;
    std::map<std::string, std::vector<std::string>> refusedTags;
    const auto tagsOf = tagsOfProjects(s, refusedTags);
    const auto names = chosen(s, Args(words.begin(), words.end()), *all);
    if (!names) return Outcome::failed;
    // Import would refuse the manifest with such a tag in it: it is left
    // out, and said.
    std::string leftOut;
    for (const auto& name : *names) {
        const auto it = refusedTags.find(name);
        if (it == refusedTags.end()) continue;
        for (const auto& tag : it->second) leftOut += (leftOut.empty() ? "" : " ") + name + "/" + tag;
    }
    if (!leftOut.empty()) out::errLine(text::mfTagsLeftOut(leftOut));
    const auto jobs = setting("jobs", s.config.many.jobs,
                              std::min<int64_t>(kMaxDefaultJobs, int64_t(s.system->processorCount())));
    if (!jobs) return Outcome::failed;
    const auto runner = git(s);
    if (!runner) return Outcome::failed;

    const size_t n = names->size();
    // `projects`, `errors` and `step` share the index of `names`. The children have their own,
    // since a project without `.git` starts none; `projectOf` leads from a child to its project.
    std::vector<ManifestProject> projects(n);
    std::vector<std::string> errors(n);
    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    // 0 while the remotes are awaited, 1 once the child asking for the branch follows.
    std::vector<int> step(n, 0);
    for (size_t i = 0; i < n; i++) {
        ManifestProject& p = projects[i];
        p.name = (*names)[i];
        if (auto it = tagsOf.find(p.name); it != tagsOf.end()) p.tags = it->second;
        p.editor = s.projectConfig.GetOpenMethod(p.name);
        const std::string path = s.spaceHomePath + p.name;
        // A project without `.git` still gets its entry, with tags and editor but no remotes or
        // branch. `.git` may be a file as well as a folder, as in a linked work tree, so any kind
        // of path will do.
        if (!s.system->statPath(path + sep() + ".git").ok()) {
            out::errLine(text::mfNoWorkTree(p.name));
            continue;
        }
        specs.push_back(runner->spec(path, remoteConfigArgs()));
        projectOf.push_back(i);
    }
    // The callback gets each finished child and may return another to run in its place. That one
    // must report under the same `k`, or the results would land on another project.
    s.system->runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            const size_t i = projectOf[k];
            ManifestProject& p = projects[i];
            // These ends carry no usable exit status, so they are sorted out before either step
            // looks at it.
            if (r.startError || r.interrupted || r.timedOut) {
                errors[i] = childFailureText(r);
                return std::nullopt;
            }
            if (step[i] == 0) {
                if (r.status != 0) {
                    errors[i] = childFailureText(r);
                    return std::nullopt;
                }
                p.remotes = parseRemotes(r.out);
                step[i] = 1;
                // With --quiet a detached HEAD ends in status 1 and no message, which tells it
                // from a real failure. --short gives `main` and not `refs/heads/main`.
                return runner->spec(s.spaceHomePath + p.name,
                                    {"git", "symbolic-ref", "--quiet", "--short", "HEAD"});
            }
            // Status 1: a detached HEAD, no branch.
            if (r.status == 0) {
                // Git ends the name with a line break, which would otherwise become part of the
                // branch and be refused on import.
                std::string branch = r.out;
                while (!branch.empty() && (branch.back() == '\n' || branch.back() == '\r'))
                    branch.pop_back();
                p.branch = branch;
            } else if (r.status != 1) {
                errors[i] = childFailureText(r);
            }
            return std::nullopt;
        },
        {});

    Outcome outcome = Outcome::done;
    std::string withCredentials;
    for (size_t i = 0; i < n; i++) {
        // A failed project stays in the manifest with what was learned before the failure; the
        // message and the failed outcome tell that it is incomplete.
        if (!errors[i].empty()) {
            out::errLine(text::mfGitFailed(projects[i].name, errors[i]));
            outcome = Outcome::failed;
        }
        bool had = false;
        for (auto& r : projects[i].remotes) {
            bool one = false;
            // Runs before either format is written, so YAML and JSON both get the changed URLs.
            // The projects concerned are gathered and named in one message.
            r.url = withoutCredentials(r.url, &one);
            had = had || one;
            if (!r.pushUrl.empty()) {
                r.pushUrl = withoutCredentials(r.pushUrl, &one);
                had = had || one;
            }
        }
        if (had) withCredentials += (withCredentials.empty() ? "" : " ") + projects[i].name;
    }
    if (!withCredentials.empty())
        out::errLine(text::mfCredentialsDropped(withCredentials));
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

// zv import <file | ->
Outcome importCommand(State& s, const Words& words) {
    // Needs at least one word; the caller has to see to that.
    const std::string& file = words[0];
    auto content = manifestText(*s.system, file);
    if (!content) {
        out::line(text::mfCannotRead(file, content.error().text));
        return Outcome::failed;
    }
    auto read = readManifest(*content);
    if (!read) {
        out::line(text::mfCannotRead(file, read.error().text));
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    // Refused entries are in neither `projects` nor the counts of the summary, so their failure
    // has to be put into the outcome here.
    for (const auto& line : read->refused) {
        out::line(file + ": " + line);
        outcome = Outcome::failed;
    }
    // Settings, git and `_home` are all checked before the first folder is touched, so a mistake
    // in any of them leaves the space as it was.
    const auto jobs = setting("fetchjobs", s.config.many.fetchjobs, kFetchJobs);
    const auto stall = setting("stalltime", s.config.many.stalltime, kStallSeconds);
    if (!jobs || !stall) return Outcome::failed;
    const auto runner = git(s);
    if (!runner) return Outcome::failed;
    // Listed before any clone, so that the report of projects the manifest does not name is about
    // the space as it was found.
    const auto before = projectNames(s);
    if (!before) return Outcome::failed;
    const SpaceModel space = spaceOf(s);
    System& system = space.system();

    std::vector<ManifestProject>& projects = read->projects;
    const size_t n = projects.size();
    // Where each project stands. `pending` means a clone is planned or running, and its callback
    // moves it to `cloned` or `failed`; `present` covers a project that was there already, and
    // `clash` can only follow from it.
    enum class Fate { present, clash, pending, cloned, failed };
    std::vector<Fate> state(n, Fate::present);
    // For each project, the git commands to run in its fresh clone, in order. `nextStep` is the
    // first one not started, so when a child ends its command is at nextStep - 1.
    std::vector<std::vector<std::vector<std::string>>> steps(n);
    std::vector<size_t> nextStep(n, 0);
    std::vector<std::string> why(n), clashes, afterClone;
    // Starts as `other`, so a failure that sets only its reason still shows up in a group of the
    // report.
    std::vector<CloneCause> cause(n, CloneCause::other);
    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    const EnvVars env = quietGitEnv("", *stall);
    // Each name being cloned is locked for the whole clone, its git and
    // every step after it holding the lock too (clone_guard.h).
    std::vector<std::unique_ptr<platform::ChildLock>> locks(n);
    // What the child that just ended was doing for a clone: the clone itself, a question of the
    // CloneCheck, or one of `steps`. Projects already there do not use it.
    enum class Phase { clone, check, steps };
    std::vector<Phase> phase(n, Phase::clone);
    std::vector<std::optional<CloneCheck>> checks(n);
    // Each child run for a clone has to go through this; one started without it would not keep the
    // name locked.
    auto holding = [&](size_t i, ChildSpec c) {
        if (locks[i]) c.holds = {locks[i]->handle()};
        return c;
    };

    auto cloneSpec = [&](size_t i) {
        const ManifestProject& p = projects[i];
        const ManifestRemote& first = p.remotes.front();
        // In the folder import was run in, as `git clone` typed there: a
        // relative URL means what it means there. Its progress counts as
        // its activity: a clone that says nothing for the stall time is
        // ended; no deadline ends one that goes on.
        ChildSpec c = runner->remoteSpec("",
                                         {"git", "clone", "--progress", "--origin", first.name,
                                          "--", first.url, cloneFolderOf(s, p.name)},
                                         env, {0, *stall});
        return holding(i, std::move(c));
    };
    for (size_t i = 0; i < n; i++) {
        const ManifestProject& p = projects[i];
        const std::string path = s.spaceHomePath + p.name;
        auto exists = space.exists(path);
        // When it cannot be told whether the project is there, it fails: taking it for absent
        // could start a clone over a folder that exists.
        if (!exists) {
            state[i] = Fate::failed;
            why[i] = exists.error().text;
            continue;
        }
        if (*exists) {
            // Only a repository has remotes to compare. Any other folder of that name stays
            // `present` and gets its shortcuts without a question to git.
            if (system.statPath(path + sep() + ".git").ok()) {
                specs.push_back(runner->spec(path, remoteConfigArgs()));
                projectOf.push_back(i);
            }
            continue;
        }
        if (p.remotes.empty()) {
            state[i] = Fate::failed;
            why[i] = text::mfNoOrigin;
            continue;
        }
        // What follows the clone, in the clone's folder.
        for (size_t k = 0; k < p.remotes.size(); k++) {
            const ManifestRemote& r = p.remotes[k];
            // The first remote is made by the clone. With `origin` that has a push URL, then
            // `upstream`, and branch `main`, the steps are: set-url for origin, add upstream,
            // checkout main.
            if (k > 0) steps[i].push_back({"git", "remote", "add", "--", r.name, r.url});
            if (!r.pushUrl.empty())
                steps[i].push_back({"git", "remote", "set-url", "--push", "--", r.name, r.pushUrl});
        }
        // The "--" at the end makes git take the word before it as a branch even when a file in
        // the clone has the same name.
        if (!p.branch.empty()) steps[i].push_back({"git", "checkout", "-q", p.branch, "--"});
        auto lock = lockClone(space, p.name);
        // Two ways to get no lock: an error, or an empty pointer when another clone of this name
        // holds it. Only the second is `busy`.
        if (!lock || !*lock) {
            state[i] = Fate::failed;
            if (lock) cause[i] = CloneCause::busy;
            why[i] = lock ? std::string(text::clonedElsewhere) : lock.error().text;
            continue;
        }
        locks[i] = std::move(*lock);
        // Comes after the lock: what lies in the folder now is left from a clone that ended, and
        // not one still being written.
        if (auto removed = system.removeTree(cloneFolderOf(s, p.name)); !removed) {
            state[i] = Fate::failed;
            why[i] = removed.error().text;
            continue;
        }
        state[i] = Fate::pending;
        specs.push_back(cloneSpec(i));
        projectOf.push_back(i);
    }

    const bool console = system.isConsole(Stream::err);
    // Width of the progress line on the screen, so that a shorter one can blank out the rest.
    size_t shown = 0;
    const bool interrupted = system.runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            const size_t i = projectOf[k];
            ManifestProject& p = projects[i];
            const bool ok = !childFailed(r);
            // Tells the two kinds of children apart: a project still `present` had its remotes
            // listed, and any other child here belongs to a clone.
            if (state[i] == Fate::present) {
                if (!ok) {
                    state[i] = Fate::failed;
                    why[i] = childFailureText(r);
                    return std::nullopt;
                }
                const auto remotes = parseRemotes(r.out);
                // Compares remotes of the same name only. A remote that just one side has is no
                // clash, and nothing is added to a project that is there. Each differing remote
                // gives a line of its own, though the project counts once in the summary.
                for (const auto& wanted : p.remotes) {
                    for (const auto& have : remotes) {
                        // The first remote is the one a clone is made
                        // from, in the current folder; the others are
                        // added as they are written.
                        const bool cloned = &wanted == &p.remotes.front();
                        if (have.name != wanted.name ||
                            (cloned ? sameCloneSource(system, s.spaceHomePath + p.name,
                                                      have.url, wanted.url)
                                    : sameRepositoryUrl(have.url, wanted.url)))
                            continue;
                        state[i] = Fate::clash;
                        clashes.push_back(text::mfClash(p.name, have.name, have.url, wanted.url));
                    }
                }
                return std::nullopt;
            }
            const std::string partial = cloneFolderOf(s, p.name);
            // Ends this clone for good: notes the reason, removes the folder, then lets go of the
            // lock. In the other order, another import could begin its clone in the folder while
            // it is being removed.
            auto fail = [&](std::string text, CloneCause c) -> std::optional<ChildSpec> {
                state[i] = Fate::failed;
                cause[i] = c;
                why[i] = std::move(text);
                [[maybe_unused]] auto removed = system.removeTree(partial);
                locks[i].reset();
                return std::nullopt;
            };
            if (phase[i] == Phase::clone) {
                if (!ok) return fail(childFailureText(r, 0, *stall), cloneCause(r));
                // The check is given the folder's real path, with links resolved, and not the one
                // put together from the space's path.
                auto real = system.realPath(partial);
                if (!real) return fail(real.error().text, CloneCause::other);
                phase[i] = Phase::check;
                checks[i].emplace(*real);
                // Takes it that a new check has at least one question; next() is read here without
                // a test.
                return holding(i, runner->spec(partial, *checks[i]->next()));
            }
            if (phase[i] == Phase::check) {
                // Other failures are left to the check: a non-zero status can be an answer to its
                // question, so only a child that gave no answer ends the clone here.
                if (r.interrupted || r.startError) return fail(childFailureText(r), CloneCause::other);
                checks[i]->take(r);
                // Questions go on until next() has none. Then a refusal removes the clone, and
                // otherwise the first step follows at once, further down.
                if (auto question = checks[i]->next())
                    return holding(i, runner->spec(partial, std::move(*question)));
                if (checks[i]->refusal()) return fail(*checks[i]->refusal(), CloneCause::other);
                phase[i] = Phase::steps;
            } else {
                // A step that fails is noted and the next one still runs, so a remote that could
                // not be added does not cost the whole clone. An interrupt is different: the clone
                // is given up.
                if (!ok)
                    afterClone.push_back(p.name + ": " + joined(steps[i][nextStep[i] - 1]) +
                                         ": " + childFailureText(r));
                if (r.interrupted) return fail(std::string(text::interrupted), CloneCause::other);
            }
            if (nextStep[i] < steps[i].size())
                return holding(i, runner->spec(partial, steps[i][nextStep[i]++], env));
            // Last of all, so the project's name appears only on a clone that was checked and went
            // through its steps. With no steps this comes straight after the check.
            auto renamed = system.renameDir(partial, s.spaceHomePath + p.name);
            state[i] = Fate::cloned;
            if (!renamed) return fail(renamed.error().text, CloneCause::other);
            // Let go only after the rename: whoever gets the lock next finds the project there.
            locks[i].reset();
            return std::nullopt;
        },
        [&](size_t finished, const std::vector<size_t>& running) {
            if (!console) return;
            std::string line = "[" + std::to_string(finished) + "/" +
                               std::to_string(projectOf.size()) + "] " + std::string(text::mfCloning);
            // The length is tested before a name is added, so the line stops growing soon after 70
            // characters but can run past it by one name.
            for (size_t k = 0; k < running.size() && line.size() < 70; k++)
                line += (k ? ", " : "") + projects[projectOf[running[k]]].name;
            std::string out = "\r" + line;
            // If the last line had 60 characters and this one has 45, 15 blanks wipe the rest. The
            // "\r" at the end puts the cursor back to the start, where the next output writes over
            // it.
            for (size_t w = line.size(); w < shown; w++) out += ' ';
            shown = line.size();
            out::errProgress(out + "\r");
        });
    // Blanks the progress line, so the report does not start behind its remains.
    if (console && shown) out::errProgress("\r" + std::string(shown, ' ') + "\r");

    // Clones never started or never finished (an interrupt) made nothing.
    for (size_t i = 0; i < n; i++) {
        if (state[i] != Fate::pending) continue;
        state[i] = Fate::failed;
        why[i] = text::interrupted;
        // The lock of such a clone is held until the command returns, so nobody else can be using
        // the folder now.
        [[maybe_unused]] auto removed = system.removeTree(cloneFolderOf(s, projects[i].name));
    }

    // Shortcuts, tags and editors, where the project is there now and
    // nothing clashed; after an interrupt only the report.
    size_t cloned = 0, failed = 0;
    for (size_t i = 0; i < n; i++) {
        const ManifestProject& p = projects[i];
        if (state[i] == Fate::failed) {
            failed++;
            continue;
        }
        if (state[i] == Fate::clash) continue;
        // Clones that finished before the interrupt are in the space and still count, though they
        // get no shortcuts in this run. A later import finds them present and makes those.
        if (interrupted) {
            cloned += state[i] == Fate::cloned;
            continue;
        }
        const std::string path = s.spaceHomePath + p.name;
        if (state[i] == Fate::cloned) {
            cloned++;
            out::line(p.name + "  " + std::string(text::mfCloned));
        }
        const std::string top = s.spacePath + p.name + ".lnk";
        // A new clone gets its shortcut even if one of that name is there, as that one is from
        // before the project. For a project that was present, an existing shortcut is left alone.
        if (state[i] == Fate::cloned || !system.statPath(top).ok())
            outcome &= outcomeOf(addShortcut(s, top, path));
        for (const auto& tag : p.tags) {
            if (refusedTag(s, tag, true)) {
                outcome = Outcome::failed;
                continue;
            }
            // A tag's folder may be there from other projects or may be new. When it cannot be
            // made, only this tag is skipped and the others go on.
            if (auto made = system.makeDirs(s.spacePath + tag); !made) {
                out::line(made.error().text);
                outcome = Outcome::failed;
                continue;
            }
            const std::string shortcut = s.spacePath + tag + sep() + p.name + ".lnk";
            if (!system.statPath(shortcut).ok())
                outcome &= outcomeOf(addShortcut(s, shortcut, path));
        }
        // Only an editor word is remembered: any other program would later
        // be run by `zv open` on the project's folder, which a manifest's
        // author chose.
        if (!p.editor.empty() && jb::editorNamed(p.editor) &&
            s.projectConfig.GetOpenMethod(p.name).empty()) {
            auto updated = s.projectConfig.UpdateOpenMethod(s.spacePath, p.name, p.editor,
                                                           cfg::ProjectConfig::Remembered::keep);
            if (!updated) {
                logError(updated.error());
                outcome = Outcome::failed;
            } else {
                // The update returns a whole new config. It must replace the old one before the
                // next project, which builds on it; otherwise that update would start without this
                // one.
                s.projectConfig = std::move(*updated);
            }
        }
    }

    // Failures grouped by cause, each with what mends it.
    const std::pair<CloneCause, std::string_view> groups[] = {
        {CloneCause::hostKey, text::mfCauseHostKey},
        {CloneCause::credentials, text::mfCauseCredentials},
        {CloneCause::missing, text::mfCauseMissing},
        {CloneCause::stalled, text::mfCauseStalled},
        {CloneCause::busy, text::mfCauseBusy},
        {CloneCause::other, text::mfCauseOther},
    };
    // The report is put together in one string and printed at the end, so it comes after the lines
    // for each clone.
    std::string out;
    // The groups come in the order of the table, the projects in each in the manifest's order. A
    // cause with no failures prints no heading; one missing from the table would keep its projects
    // out of the report.
    for (const auto& [c, label] : groups) {
        std::string lines;
        for (size_t i = 0; i < n; i++)
            if (state[i] == Fate::failed && cause[i] == c)
                lines += "  " + projects[i].name + ": " + why[i] + "\n";
        if (!lines.empty()) out += std::string(label) + "\n" + lines;
    }
    if (!afterClone.empty()) {
        out += std::string(text::mfAfterClone) + "\n";
        for (const auto& line : afterClone) out += "  " + line + "\n";
    }
    if (!clashes.empty()) {
        out += std::string(text::mfClashes) + "\n";
        for (const auto& line : clashes) out += "  " + line + "\n";
    }
    // Goes through all accepted projects, whatever became of them, so a program in the manifest is
    // named even when its project failed.
    std::string programs;
    for (const auto& p : projects)
        if (!p.editor.empty() && !jb::editorNamed(p.editor))
            programs += "  " + text::mfProgramNotRemembered(p.name, p.editor) + "\n";
    if (!programs.empty()) out += std::string(text::mfProgramsNotRemembered) + "\n" + programs;
    std::set<std::string> named;
    // The same folding of case as readManifest() uses for repeats: on Windows `Tool` in the
    // manifest covers the folder `tool`.
    for (const auto& p : projects) named.insert(kFamily == Family::windows ? util::lower(p.name) : p.name);
    std::string others;
    for (const auto& name : *before)
        if (!named.contains(kFamily == Family::windows ? util::lower(name) : name))
            others += "  " + name + "\n";
    if (!others.empty()) out += std::string(text::mfNotInManifest) + "\n" + others;
    size_t clashCount = 0;
    for (auto st : state) clashCount += st == Fate::clash;
    out += text::mfSummary(n, cloned, failed, clashCount) + "\n";
    out::text(out);
    // Clashes and failed steps count as failure although nothing was lost, so a script can tell
    // from the outcome that the space does not match the manifest.
    if (failed || clashCount || !afterClone.empty() || interrupted) outcome = Outcome::failed;
    return outcome;
}

}  // namespace zv::app
