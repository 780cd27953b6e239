// What the commands that work in many projects at once share: the choice
// of projects, the line that shows what runs, the engine that runs each
// project's git steps, and the report of what failed, grouped by cause.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/running_line.h"
#include "core/state.h"
#include "core/texts.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "git/git_unpushed.h"

namespace zv::app {

struct Project {
    std::string name;
    std::string path;
};

// The folders of `_home` (or those named with -p/--project) that carry
// every tag word, in byte order of name; a project carries a tag by its
// shortcut's name in the tag's folder, as the listings decide it. A
// missing tag or project is said (where `said` puts it) and chooses
// nothing.
std::optional<std::vector<Project>> chooseProjects(const State& s, const Words& words,
                                                   SaidOn said = SaidOn::messages);

// The progress line on standard error: done/total, what runs (`doing`),
// and every project running with how long it has run, the longest first.
class Progress {
public:
    explicit Progress(const std::vector<Project>& projects,
                      std::string_view doing = text::running)
        : total_(projects.size()), doing_(doing), line_(namesOf(projects)) {}
    void show(size_t finished, const std::vector<size_t>& running) {
        line_.show("[" + std::to_string(finished) + "/" + std::to_string(total_) + "] " +
                       std::string(doing_),
                   running);
    }
    void clear() { line_.clear(); }

private:
    static std::vector<std::string> namesOf(const std::vector<Project>& projects) {
        std::vector<std::string> names;
        for (const Project& p : projects) names.push_back(p.name);
        return names;
    }
    size_t total_;
    std::string_view doing_;
    RunningLine line_;
};

// A project that failed: its name, why (the cause's group), and in words.
struct Failure {
    std::string name;
    FailureCause cause = FailureCause::other;
    std::string why;
};

// A group of the report: its cause and the line that heads it.
struct CauseGroup {
    FailureCause cause;
    std::string_view label;
};

// The groups of fetch, pull and push, in the order they are said.
inline constexpr CauseGroup kRemoteCauseGroups[] = {
    {FailureCause::credentials, text::causeCredentials},
    {FailureCause::timedOut, text::causeTimedOut},
    {FailureCause::notFastForward, text::causeNotFastForward},
    {FailureCause::other, text::causeOther},
};

// The failures by cause, in the order of `groups`: each group that has one
// is its label on a line, then "  <name>: <why>" for each of its failures,
// in the order given. A cause no group names is said in the last group.
std::string failuresByCause(const std::vector<Failure>& failures,
                            std::span<const CauseGroup> groups = kRemoteCauseGroups);

// ---- the engine ----
//
// A command that works in many projects runs in each a short sequence of
// git children, its steps: each step is the child to run and the function
// that reads its result and says the next step, or how the project's row
// ends. The engine runs every project's steps at once, as many children as
// the command's setting allows, and owns what is common: whether git takes
// the project's folder for its work tree, the deadline and the stall rule,
// the progress line and the interrupt.

// How a project's row ends.
enum class RowKind {
    unfinished,  // still running when the run was interrupted
    done,        // it did what was asked (status read, each's program may run)
    updated,
    upToDate,
    skipped,
    failed,
};

// What the engine keeps of every project, whatever the command; each
// command's job derives from it.
struct BatchJob {
    const Project* project = nullptr;
    std::optional<std::string> real;  // the folder's real path, when it could be had
    std::string gitDir;  // the repository folder git took (relative to the folder, or absolute)
    RowKind kind = RowKind::unfinished;
    FailureCause cause = FailureCause::other;
    std::string why;  // why it was skipped or failed

    void end(RowKind k) { kind = k; }
    void skip(std::string reason) {
        kind = RowKind::skipped;
        why = std::move(reason);
    }
    void fail(FailureCause c, std::string reason) {
        kind = RowKind::failed;
        cause = c;
        why = std::move(reason);
    }
};

// One git child of a step.
struct GitCall {
    std::vector<std::string> args;  // args[0] is "git"
    EnvVars env = {};
    // It talks to a remote: it is given `--progress` (progress counts as
    // activity) and runs under the runner's rule for remotes.
    bool remote = false;
};

// What a step leads to: a child and the step that reads its result, or no
// child (the row has ended).
template <class Job>
struct Next {
    using Read = Next (*)(Job&, ChildResult&);
    std::optional<GitCall> call;
    Read read = nullptr;
};

// How a command's children run.
struct BatchRule {
    size_t jobs = 1;                  // children at once
    GitRunner::RemoteLimits limits;   // timeout: every child's deadline (0: none)
    bool progress = false;            // the progress line is drawn
};

// The engine's part, whatever the job: `read(i, r)` gives project i's next
// call, `notOwn(i)` ends the row of a folder git does not take for its
// own work tree.
using ReadStep = std::function<std::optional<GitCall>(size_t, ChildResult&)>;
bool runBatchSteps(const GitRunner& git, const std::vector<BatchJob*>& jobs, const BatchRule& rule,
                   const std::optional<GitCall>& first, const ReadStep& read,
                   const std::function<void(size_t)>& notOwn);

// Runs `first` in every project of `jobs` (each job's `project` set), then
// the steps it leads to; gives whether the run was interrupted. Where the
// folder has no `.git`, or git takes another folder for the work tree (the
// first child's setup trace tells, else git is asked), `notOwn` ends the row
// instead. A `first` without a call only asks which work tree git takes,
// and its `read` (when given) reads that answer; where the repository's own
// files surely tell (ownWorkTreeOnDisk), no git is asked and the answer
// read is that of a child that said nothing. A child that never ended
// leaves its row unfinished.
template <class Job>
bool runSteps(const GitRunner& git, std::vector<Job>& jobs, const BatchRule& rule,
              const Next<Job>& first, void (*notOwn)(Job&)) {
    std::vector<BatchJob*> base;
    for (Job& j : jobs) base.push_back(&j);
    std::vector<typename Next<Job>::Read> reader(jobs.size(), first.read);
    return runBatchSteps(
        git, base, rule, first.call,
        [&](size_t i, ChildResult& r) -> std::optional<GitCall> {
            if (!reader[i]) return std::nullopt;
            Next<Job> next = reader[i](jobs[i], r);
            reader[i] = next.read;
            return std::move(next.call);
        },
        [&](size_t i) { notOwn(jobs[i]); });
}

// The jobs of the projects, each with its project set.
template <class Job>
std::vector<Job> jobsOf(const std::vector<Project>& projects) {
    std::vector<Job> jobs(projects.size());
    for (size_t i = 0; i < projects.size(); i++) jobs[i].project = &projects[i];
    return jobs;
}

// The runner of git for the command; none when git is not found, which is
// said (where `said` puts it).
std::optional<GitRunner> batchGit(const State& s, SaidOn said = SaidOn::messages);

// ---- what the commands judge and print alike ----

// Paths of git's words and of the project's folders compare as Windows
// compares them: "/" and "\" alike, letter case ignored.
inline constexpr bool kWindowsPaths = platform::kPathFamily == util::PathFamily::windows;

// Pads the text with blanks to the width, in terminal columns.
void pad(std::string& line, std::string_view text, size_t width);

// The operation in progress in the project, by the repository folder git
// took; none when nothing is, or no folder is known.
std::optional<std::string_view> operationInProgress(System& system, const BatchJob& j);

// Whether a project has work of its own, not yet anywhere else: staged,
// changed, untracked or conflicting files, stashes, commits ahead of its
// upstream, an operation in progress, or `unpushed` local branches that
// reach commits no remote-tracking branch holds.
bool hasOwnWork(const GitStatus& st, bool inProgress, size_t unpushed);

// ---- the steps that judge a project's unpushed branches ----
//
// After a project's status, its local branches are judged as `rm
// --offline` judges them (UnpushedQuestion, in the job's `unpushed`):
// mostly from its files, else in steps of their own. The job's `judged()`
// then ends its row.

// Starts the judgment of the project's repository, as git took it, after
// the status `st` that git gave of it.
void startUnpushed(System& system, LocalAddresses& addresses, const BatchJob& j, const GitStatus& st,
                   UnpushedQuestion& q);

template <class Job>
Next<Job> readUnpushed(Job& j, ChildResult& r);

template <class Job>
Next<Job> askUnpushed(Job& j) {
    if (const auto& q = j.unpushed.question()) return {GitCall{*q}, &readUnpushed<Job>};
    j.judged();
    return {};
}

template <class Job>
Next<Job> readUnpushed(Job& j, ChildResult& r) {
    j.unpushed.answer(r);
    return askUnpushed(j);
}

}  // namespace zv::app
