#include "repos/batch.h"

#include <algorithm>
#include <cstdint>

#include "core/texts.h"
#include "git/git_layout.h"
#include "git/git_ref_files.h"
#include "git/git_urls.h"
#include "repos/choose.h"
#include "space/names.h"
#include "space/space.h"
#include "util/unicode.h"

namespace zv::app {
namespace {

// ---- whether a project is its own work tree ----
//
// A project is worked on only when git, run in its folder, takes that very
// folder for its work tree: not a repository above it (an empty or broken
// `.git`), not another folder that the project's `core.worktree` names.
// The folder's real path is compared with what git says: on Windows with
// "/" and "\" alike and letter case ignored.

// The variable that has git say, on its standard error, which work tree it
// took: a project's first git child carries it, so that the test costs no
// child of its own.
const EnvVars& setupTraceEnv() {
    static const EnvVars env{{"GIT_TRACE_SETUP", "2"}};
    return env;
}

// Without a `.git` in it a folder is no work tree of its own: git would
// take it for a bare repository or look above it.
bool hasGitEntry(System& system, const Project& p) {
    return system.statPath(joinedPath(p.path, ".git")).ok();
}

// The project folder's real path; none when it cannot be had.
std::optional<std::string> realFolder(System& system, const Project& p) {
    auto real = system.realPath(p.path);
    if (!real) return std::nullopt;
    return *real;
}

// From the first child's setup trace: none when git must be asked.
std::optional<bool> ownWorkTreeTraced(const ChildResult& r, BatchJob& j) {
    if (!j.real) return false;
    if (r.startError || r.interrupted || r.timedOut) return std::nullopt;
    return tracedOwnWorkTree(r.errTail, *j.real, kWindowsPaths, &j.gitDir);
}

// From git's answer to toplevelArgs().
bool ownWorkTreeAsked(const ChildResult& r, BatchJob& j) {
    if (!j.real || childFailed(r)) return false;
    const auto top = parseTopLevel(r.out);
    if (!top || top->workTree.empty()) return false;
    j.gitDir = top->gitDir;
    return sameFolderText(top->workTree, *j.real, kWindowsPaths);
}

// The child's result with the setup trace taken out of its standard error.
ChildResult untraced(ChildResult r) {
    r.errTail = withoutSetupTrace(r.errTail);
    return r;
}

// Where a project's run is: its first child, git asked for the work tree
// (the first child's result held meanwhile), or the command's steps.
enum class Phase { first, asked, steps };

// The host a call that talks to a remote talks to, by which the children
// are spread (see kChildrenPerHost): that of the remote it names (its
// first word after the command that is no option), or else of the one git
// takes when given none.
std::string hostOfCall(System& system, const Project& p, const GitCall& call) {
    std::string_view remote;
    for (size_t k = 2; k < call.args.size() && remote.empty(); k++)
        if (!call.args[k].starts_with('-')) remote = call.args[k];
    const bool push = call.args.size() > 1 && call.args[1] == "push";
    return urlHost(remoteUrlOf(system, p.path, remote, push));
}

// One run of the engine.
class StepRun {
public:
    StepRun(const GitRunner& git, const std::vector<BatchJob*>& jobs, const BatchRule& rule,
            const std::optional<GitCall>& first, const ReadStep& read,
            const std::function<void(size_t)>& notOwn)
        : git_(git), jobs_(jobs), rule_(rule), first_(first), read_(read), notOwn_(notOwn),
          phase_(jobs.size(), Phase::first), held_(jobs.size()) {}

    bool run() {
        System& system = git_.system();
        std::vector<ChildSpec> specs;
        for (size_t i = 0; i < jobs_.size(); i++) {
            BatchJob& j = *jobs_[i];
            if (!hasGitEntry(system, *j.project)) {
                notOwn_(i);
                continue;
            }
            std::optional<ChildSpec> spec;
            if (first_) {
                spec = specOf(i, *first_, setupTraceEnv());
            } else if (ownWorkTreeOnDisk(system, j.project->path, &j.gitDir)) {
                // Its own files answer the question: the answer read is
                // that of a child that said nothing.
                ChildResult answer;
                spec = step(i, answer);
            } else {
                spec = ask(i);
            }
            if (!spec) continue;
            if (first_ || phase_[i] == Phase::asked) j.real = realFolder(system, *j.project);
            projectOf_.push_back(i);
            specs.push_back(std::move(*spec));
        }
        std::vector<Project> projects;
        for (const BatchJob* j : jobs_) projects.push_back(*j->project);
        Progress progress(projects);
        std::vector<size_t> running;
        ChildProgress show;
        if (rule_.progress)
            show = [&](size_t finished, const std::vector<size_t>& children) {
                running.clear();
                for (size_t k : children) running.push_back(projectOf_[k]);
                progress.show(finished + (jobs_.size() - projectOf_.size()), running);
            };
        const bool interrupted = git_.run(
            std::move(specs), rule_.jobs,
            [&](size_t k, ChildResult&& r) { return ended(projectOf_[k], std::move(r)); }, show);
        progress.clear();
        return interrupted;
    }

private:
    ChildSpec specOf(size_t i, const GitCall& call, const EnvVars& more = {}) const {
        const std::string& folder = jobs_[i]->project->path;
        EnvVars env = call.env;
        env.insert(env.end(), more.begin(), more.end());
        if (call.remote) {
            std::vector<std::string> args = call.args;
            args.insert(args.begin() + 2, "--progress");
            ChildSpec c = git_.remoteSpec(folder, std::move(args), env, rule_.limits);
            c.host = hostOfCall(git_.system(), *jobs_[i]->project, call);
            return c;
        }
        ChildSpec c = git_.spec(folder, call.args, env);
        c.deadlineMs = uint64_t(rule_.limits.timeout) * 1000;
        return c;
    }
    ChildSpec ask(size_t i) {
        phase_[i] = Phase::asked;
        return specOf(i, {toplevelArgs()});
    }

    std::optional<ChildSpec> step(size_t i, ChildResult& r) {
        phase_[i] = Phase::steps;
        auto call = read_(i, r);
        if (!call) return std::nullopt;
        return specOf(i, *call);
    }

    std::optional<ChildSpec> ended(size_t i, ChildResult&& r) {
        BatchJob& j = *jobs_[i];
        switch (phase_[i]) {
        case Phase::first: {
            const auto own = ownWorkTreeTraced(r, j);
            if (!own && !r.startError && !r.interrupted && !r.timedOut) {
                held_[i] = untraced(std::move(r));
                return ask(i);
            }
            if (own && !*own) {
                notOwn_(i);
                return std::nullopt;
            }
            r = untraced(std::move(r));
            return step(i, r);
        }
        case Phase::asked:
            if (r.interrupted) return std::nullopt;
            if (!ownWorkTreeAsked(r, j)) {
                notOwn_(i);
                return std::nullopt;
            }
            // Without a first child, the answer itself is read.
            return step(i, held_[i] ? *held_[i] : r);
        case Phase::steps:
            return step(i, r);
        }
        return std::nullopt;
    }

    const GitRunner& git_;
    const std::vector<BatchJob*>& jobs_;
    const BatchRule& rule_;
    const std::optional<GitCall>& first_;
    const ReadStep& read_;
    const std::function<void(size_t)>& notOwn_;
    std::vector<Phase> phase_;
    std::vector<std::optional<ChildResult>> held_;
    std::vector<size_t> projectOf_;
};

}  // namespace

bool runBatchSteps(const GitRunner& git, const std::vector<BatchJob*>& jobs, const BatchRule& rule,
                   const std::optional<GitCall>& first, const ReadStep& read,
                   const std::function<void(size_t)>& notOwn) {
    return StepRun(git, jobs, rule, first, read, notOwn).run();
}

std::optional<GitRunner> batchGit(const State& s, SaidOn said) {
    auto found = gitRunner(s);
    if (!found) {
        out::said(s, said, found.error().text);
        return std::nullopt;
    }
    return std::move(*found);
}

void pad(std::string& line, std::string_view text, size_t width) {
    line.append(text);
    for (size_t w = util::displayWidth(text); w < width; w++) line.push_back(' ');
}

std::optional<std::string_view> operationInProgress(System& system, const BatchJob& j) {
    if (j.gitDir.empty()) return std::nullopt;
    const std::string dir = platform::isAbsolutePath(j.gitDir)
                                ? j.gitDir
                                : platform::joinedPath(j.project->path, j.gitDir);
    for (const auto& [file, what] : kOperationsInProgress)
        if (system.statPath(platform::joinedPath(dir, file)).ok()) return what;
    return std::nullopt;
}

bool hasOwnWork(const GitStatus& st, bool inProgress, size_t unpushed) {
    return inProgress || st.dirty() || st.stashes > 0 || st.ahead.value_or(0) > 0 || unpushed > 0;
}

void startUnpushed(System& system, LocalAddresses& addresses, const BatchJob& j, const GitStatus& st,
                   UnpushedQuestion& q) {
    q.start(system, addresses, j.project->path, j.real.value_or(std::string()), j.gitDir, st);
}

std::optional<std::vector<Project>> chooseProjects(const State& s, const Words& words,
                                                   SaidOn said) {
    auto say = [&](std::string_view line) { out::said(s, said, line); };
    const SpaceModel space = spaceOf(s);
    auto read = space.readProjects();
    if (!read) {
        say(read.error().text);
        return std::nullopt;
    }
    const std::vector<std::string>& known = *read;
    const Choice choice = readChoice(words, known);
    if (choice.missingValue) {
        say(text::askProjectAfter(*choice.missingValue));
        return std::nullopt;
    }
    const Args& tags = choice.tags;
    std::vector<DirListing> tagDirs;
    bool missing = false;
    for (const std::string& tag : tags) {
        auto dir = isTagName(tag) ? space.tagEntries(tag) : DirListing{};
        if (!isTagName(tag) || dir.error) {
            say(std::string(text::noTag) + tag);
            missing = true;
        }
        tagDirs.push_back(std::move(dir));
    }
    for (const std::string& name : choice.projects) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            say(text::noSuchProject(name));
            missing = true;
        }
    }
    if (missing) return std::nullopt;
    std::vector<Project> out;
    std::string shortcut;
    for (const std::string& name : known) {
        if (!choice.projects.empty() &&
            std::find(choice.projects.begin(), choice.projects.end(), name) == choice.projects.end())
            continue;
        bool carried = true;
        shortcut.assign(name).append(".lnk");
        for (const auto& dir : tagDirs) carried = carried && dir.find(shortcut).has_value();
        if (!carried) continue;
        out.push_back({name, space.projectFolder(name)});
    }
    return out;
}

std::string failuresByCause(const std::vector<Failure>& failures,
                            std::span<const CauseGroup> groups) {
    auto groupOf = [&](FailureCause cause) {
        for (size_t g = 0; g < groups.size(); g++)
            if (groups[g].cause == cause) return g;
        return groups.size() - 1;
    };
    std::string out;
    for (size_t g = 0; g < groups.size(); g++) {
        std::string lines;
        for (const Failure& f : failures)
            if (groupOf(f.cause) == g) lines += "  " + f.name + ": " + f.why + "\n";
        if (!lines.empty()) out += std::string(groups[g].label) + "\n" + lines;
    }
    return out;
}

}  // namespace zv::app
