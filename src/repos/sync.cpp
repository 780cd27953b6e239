// fetch, pull and push: in every chosen project a few git steps that talk
// to its remotes, then one line a project, the failures by cause and a
// line that sums up (or the JSON).
//
// Each project's steps, one child each. The first (which also tells
// whether git takes the folder for its work tree) is, for fetch, the
// remote's branches before, then the fetch and, only when the fetch
// printed something, the branches after; for pull its status, the fetch,
// and, unless nothing moved and nothing was due, the upstream's new
// commit, whether it lies on one line with the current one, what it
// brings, and the fast-forward; for push its status, the branch's push
// destination, and the push. The settings come after the first child,
// from the project's own configuration file (git is asked only where the
// file alone does not tell), on top of those every project shares, which
// one child for the run tells.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/texts.h"
#include "git/git_config_file.h"
#include "git/git_layout.h"
#include "git/git_locks.h"
#include "git/git_refs.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "repos/batch.h"
#include "repos/commands.h"
#include "repos/sync.h"
#include "space/space.h"
#include "util/json.h"
#include "util/unicode.h"

namespace zv::app {
namespace {

using Step = Next<SyncJob>;

Step then(GitCall call, Step::Read read) { return {std::move(call), read}; }

// A child that failed: its cause and its words. One the interrupt ended is
// left unfinished, and said as interrupted.
Step failed(SyncJob& j, const ChildResult& r) {
    if (!r.interrupted)
        j.fail(failureCause(r), childFailureText(r, j.run->settings.timeoutSeconds,
                                                 j.run->settings.stallSeconds));
    return {};
}

// A question that ran to its end and answered 1: git's "no such thing"
// (rev-parse --verify of a ref that is not there; config with nothing set).
bool answeredNone(const ChildResult& r) {
    return !r.startError && !r.interrupted && !r.timedOut && r.status == 1;
}

// git config's answer: 1 is nothing set, no failure.
bool configAnswered(const ChildResult& r) {
    return answeredNone(r) || (!r.startError && !r.interrupted && !r.timedOut && r.status == 0);
}

// The counts a left-right question answered; none when it failed, which
// the job then says.
std::optional<std::pair<int64_t, int64_t>> leftRightOf(SyncJob& j, const ChildResult& r) {
    if (childFailed(r)) {
        failed(j, r);
        return std::nullopt;
    }
    auto lr = parseLeftRight(r.out);
    if (!lr) j.fail(FailureCause::other, childFailureText(r));
    return lr;
}

void notAWorkTree(SyncJob& j) { j.fail(FailureCause::other, std::string(text::notAWorkTree)); }

// What is at a path of the project's work tree, for the test of what a
// fast-forward would write over. Anything that cannot be looked at counts
// as something there.
OnDisk onDisk(System& system, const std::string& path) {
    const auto kind = system.entryKind(path);
    if (!kind) return kind.error().notFound ? OnDisk::nothing : OnDisk::file;
    return *kind == EntryKind::dir ? OnDisk::dir : OnDisk::file;
}

std::string underProject(const Project& p, const std::string& rel) {
    std::string path = p.path + std::string(kSep) + rel;
    if (kWindowsPaths) std::replace(path.begin() + p.path.size(), path.end(), '/', '\\');
    return path;
}

// The files and links below a folder of the project, relative to its top;
// a folder that cannot be read counts as one entry.
std::vector<std::string> filesBelow(System& system, const Project& p, const std::string& rel) {
    constexpr size_t kEnough = 10000;  // more tell nothing more
    std::vector<std::string> out, folders{rel};
    while (!folders.empty() && out.size() < kEnough) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const auto listing = system.readDir(underProject(p, folder));
        if (listing.error) out.push_back(folder + "/");
        for (const auto e : listing) {
            std::string path = folder + "/" + std::string(e.name);
            if (e.isDir())
                folders.push_back(std::move(path));
            else
                out.push_back(std::move(path));
        }
    }
    return out;
}

// ---- the settings ----

// The settings every project shares (the system's, the user's, those of
// the command line), as settingsArgs prints them, from one child for the
// run; none where each project's git must be asked: a file included on a
// condition (a folder, a branch), or no answer.
// `interrupted` tells that the run was interrupted meanwhile.
std::optional<std::string> sharedSettings(const GitRunner& git, const std::string& folder,
                                          uint64_t deadlineMs, bool& interrupted, std::string& last) {
    auto results = git.runAll(folder, {sharedSettingsArgs()}, deadlineMs);
    const ChildResult& r = results.front();
    interrupted = r.interrupted;
    if (!configAnswered(r)) return std::nullopt;
    std::string out;
    for (std::string_view line : gitLines(r.out)) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        const std::string_view scope = line.substr(0, tab), setting = line.substr(tab + 1);
        if (scope == "local" || scope == "worktree") continue;  // a repository above the space
        if (!isSettingsKey(setting.substr(0, setting.find(' ')))) return std::nullopt;
        (scope == "command" ? last : out).append(setting).push_back('\n');
    }
    return out;
}

// What settingsArgs would print in the project: the shared settings, then
// those of its own configuration file. None where git must tell: it
// includes other files, has worktree files of its own, holds what this
// reader leaves to git, or cannot be read.
std::optional<std::string> ownSettings(System& system, const SyncJob& j,
                                       const std::optional<std::string>& shared) {
    if (!shared || j.gitDir.empty()) return std::nullopt;
    const std::string dir = platform::isAbsolutePath(j.gitDir)
                                ? j.gitDir
                                : platform::joinedPath(j.project->path, j.gitDir);
    const auto text = readConfigFile(system, joinedPath(commonDirOf(system, dir), "config"));
    if (!text) return std::nullopt;
    const auto entries = configEntries(*text);
    if (!entries) return std::nullopt;
    std::string out = *shared;
    for (const ConfigEntry& e : *entries) {
        if (e.readsOtherFiles()) return std::nullopt;
        if (!isSettingsKey(e.key)) continue;
        out += e.key;
        if (e.hasValue) out += " " + e.value;
        out += "\n";
    }
    return out + j.run->sharedLast;
}

// ---- fetch ----

Step readFetched(SyncJob& j, ChildResult& r);
Step readBranchesAfter(SyncJob& j, ChildResult& r);

// A refspec that writes outside refs/remotes/ would have pruning delete
// local tags or branches: then nothing is pruned at all.
Step fetch(SyncJob& j, Step::Read read) {
    return then({fetchArgs(j.remotes.pruneIsSafe), j.env, true}, read);
}

// A fetch that printed nothing moved no branch: git names every ref it
// changes or prunes.
bool saidNothing(const ChildResult& r) { return r.out.empty() && r.errTail.empty(); }

Step fetchWithSettings(SyncJob& j) {
    if (!j.remotes.hasRemote) {
        j.skip(std::string(text::noRemote));
        return {};
    }
    return fetch(j, &readFetched);
}

Step withSettings(SyncJob& j, Step (*next)(SyncJob&));

Step readBranchesBefore(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    j.before = std::move(r.out);
    return withSettings(j, &fetchWithSettings);
}

Step readFetched(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    if (saidNothing(r)) {
        j.end(RowKind::upToDate);
        return {};
    }
    return then({remoteBranchesArgs()}, &readBranchesAfter);
}

Step readBranchesAfter(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    j.moved = movedRefs(j.before, r.out);
    j.end(j.moved.empty() ? RowKind::upToDate : RowKind::updated);
    return {};
}

// ---- pull ----

Step readUpstream(SyncJob& j, ChildResult& r);
Step readLeftRight(SyncJob& j, ChildResult& r);
Step readIncoming(SyncJob& j, ChildResult& r);
Step readMerged(SyncJob& j, ChildResult& r);

Step readPullFetched(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    // Nothing moved, and the status had nothing to come: up to date.
    if (saidNothing(r) && j.behind == 0) {
        j.end(RowKind::upToDate);
        return {};
    }
    return then({upstreamArgs()}, &readUpstream);
}

Step readUpstream(SyncJob& j, ChildResult& r) {
    // The fetch took the upstream branch away: it went from the remote.
    if (answeredNone(r)) {
        j.skip(std::string(text::upstreamGone));
        return {};
    }
    if (childFailed(r)) return failed(j, r);
    j.to = r.out.substr(0, r.out.find_first_of("\r\n"));
    if (j.from == j.to) {
        j.ahead = 0;
        j.end(RowKind::upToDate);
        return {};
    }
    return then({leftRightArgs(j.from, j.to)}, &readLeftRight);
}

Step readLeftRight(SyncJob& j, ChildResult& r) {
    const auto lr = leftRightOf(j, r);
    if (!lr) return {};
    // Nothing comes: up to date, however many commits of its own it has.
    if (lr->second == 0) {
        j.ahead = lr->first;
        j.end(RowKind::upToDate);
        return {};
    }
    if (lr->first > 0) {
        j.fail(FailureCause::notFastForward, text::diverged(lr->first, lr->second));
        return {};
    }
    j.commits = lr->second;
    return then({nameStatusArgs(j.from, j.to)}, &readIncoming);
}

Step readIncoming(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    System& system = *j.run->system;
    const Project& p = *j.project;
    const auto inTheWay = pathsInTheWay(
        parseNameStatus(r.out),
        [&](const std::string& rel) { return onDisk(system, underProject(p, rel)); },
        [&](const std::string& rel) { return filesBelow(system, p, rel); }, kWindowsPaths);
    if (!inTheWay.empty()) {
        j.fail(FailureCause::other, text::wouldOverwrite(inTheWay));
        return {};
    }
    // the commit whose changes were looked at, not whatever the upstream
    // branch names by now
    return then({fastForwardArgs(j.to)}, &readMerged);
}

Step readMerged(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    j.end(RowKind::updated);
    return {};
}

// ---- push ----

Step readPushed(SyncJob& j, ChildResult& r);
Step readSameName(SyncJob& j, ChildResult& r);
Step readSameNameAhead(SyncJob& j, ChildResult& r);

// The push of what the branch has beyond the destination, or the reason
// there is none.
Step push(SyncJob& j, const std::string& ref, int64_t ahead) {
    if (ahead == 0) {
        j.skip(std::string(text::nothingToPush));
        return {};
    }
    j.commits = ahead;
    return then({pushArgs(j.remote, ref), j.env, true}, &readPushed);
}

Step readPushTarget(SyncJob& j, ChildResult& r) {
    if (childFailed(r)) return failed(j, r);
    const PushTarget target = parsePushTarget(r.out, j.branch, j.remotes.pushDefault);
    if (target.remote.empty() || target.ref.empty()) {
        j.skip(std::string(text::noPushTarget));
        return {};
    }
    j.remote = target.remote;
    j.remoteBranch = std::string(shortBranch(target.ref));
    if (target.sameName) return then({sameNameArgs(j.remote, j.branch)}, &readSameName);
    if (target.gone) {
        j.skip(text::pushTargetUnknown(j.remote, j.remoteBranch));
        return {};
    }
    return push(j, target.ref, target.ahead);
}

Step readSameName(SyncJob& j, ChildResult& r) {
    // Nothing is known of the branch there: no destination, as before
    // anything was pushed of it.
    if (answeredNone(r)) {
        j.remote.clear();
        j.remoteBranch.clear();
        j.skip(std::string(text::noPushTarget));
        return {};
    }
    if (childFailed(r)) return failed(j, r);
    const std::string there = r.out.substr(0, r.out.find_first_of("\r\n"));
    return then({leftRightArgs(there, j.from)}, &readSameNameAhead);
}

Step readSameNameAhead(SyncJob& j, ChildResult& r) {
    const auto lr = leftRightOf(j, r);
    if (!lr) return {};
    return push(j, "refs/heads/" + j.branch, lr->second);
}

Step readPushed(SyncJob& j, ChildResult& r) {
    if (!childFailed(r)) {
        j.end(RowKind::updated);
        return {};
    }
    if (!r.startError && !r.interrupted && !r.timedOut && !r.stalled)
        if (auto refused = pushRefusal(r.errTail, j.branch)) {
            j.fail(refused->cause, std::move(refused->why));
            return {};
        }
    return failed(j, r);
}

// ---- the first steps ----

// What keeps pull or push from a project, said as the reason it was
// skipped.
std::optional<std::string> whySkipped(const SyncJob& j, const GitStatus& st) {
    if (auto what = operationInProgress(*j.run->system, j)) return text::inProgressSkipped(*what);
    if (!st.branch) return std::string(text::detachedSkipped);
    if (!st.head) return std::string(text::noCommitSkipped);
    if (j.run->what == Sync::push) return std::nullopt;  // its destination is asked next
    if (!st.upstream) return std::string(j.remotes.hasRemote ? text::noUpstream : text::noRemote);
    if (!st.ahead) return std::string(text::upstreamGone);
    if (st.blocksPull()) return std::string(text::dirtySkipped);
    return std::nullopt;
}

Step afterStatus(SyncJob& j) {
    const ChildResult& r = *j.held;
    // a push without a remote is skipped whatever its status
    if (j.run->what == Sync::push && !j.remotes.hasRemote) {
        j.skip(std::string(text::noRemote));
        return {};
    }
    if (childFailed(r)) return failed(j, r);
    const GitStatus st = parseGitStatus(r.out);
    if (auto why = whySkipped(j, st)) {
        j.skip(std::move(*why));
        return {};
    }
    j.from = st.head.value_or("");
    j.branch = *st.branch;
    j.ahead = st.ahead.value_or(0);
    j.behind = st.behind.value_or(-1);
    if (j.run->what == Sync::push) return then({pushTargetArgs(j.branch)}, &readPushTarget);
    return fetch(j, &readPullFetched);
}

Step readStatus(SyncJob& j, ChildResult& r) {
    j.held = std::move(r);
    return withSettings(j, &afterStatus);
}

void takeSettings(SyncJob& j, std::string_view settings) {
    j.env = quietGitEnv(*j.run->system, settings, j.run->settings.stallSeconds);
    j.remotes = parseRemoteSettings(settings);
}

Step readSettings(SyncJob& j, ChildResult& r) {
    if (!configAnswered(r)) return failed(j, r);
    takeSettings(j, r.out);
    return j.afterSettings(j);
}

// The project's settings, then `next`: read from its own configuration
// file on top of what every project shares, or, where only git can tell
// (an include, worktree files, what this reader does not read), asked of
// git in the project.
Step withSettings(SyncJob& j, Step (*next)(SyncJob&)) {
    if (auto own = ownSettings(*j.run->system, j, j.run->shared)) {
        takeSettings(j, *own);
        return next(j);
    }
    j.afterSettings = next;
    return then({settingsArgs()}, &readSettings);
}

// ---- the report ----

std::string rowText(const SyncJob& r, Sync what) {
    switch (r.kind) {
    case RowKind::unfinished:
        return std::string(text::interrupted);
    case RowKind::done:
        return {};
    case RowKind::updated: {
        if (what == Sync::pull) return text::pulled(r.from, r.to, r.commits);
        if (what == Sync::push) return text::pushed(r.commits, r.remote, r.remoteBranch);
        std::string out(text::fetchedBranches);
        for (size_t k = 0; k < r.moved.size() && k < 5; k++) {
            const MovedRef& m = r.moved[k];
            if (k) out += ", ";
            out += m.name;
            if (m.from.empty()) out += text::newBranch;
            if (m.to.empty()) out += text::goneBranch;
        }
        if (r.moved.size() > 5) out += text::moreBranches(r.moved.size());
        return out;
    }
    case RowKind::upToDate:
        if (r.ahead > 0) return text::upToDateAhead(r.ahead);
        return std::string(text::upToDate);
    case RowKind::skipped:
        return r.why;
    case RowKind::failed:
        return std::string(text::failedWord);
    }
    return {};
}

// The word of a row's end in the JSON (pushed rows say "pushed").
std::string_view resultWord(RowKind kind) {
    switch (kind) {
    case RowKind::updated: return "updated";
    case RowKind::upToDate: return "up-to-date";
    case RowKind::skipped: return "skipped";
    case RowKind::done:
    case RowKind::unfinished:
    case RowKind::failed: break;
    }
    return "failed";
}

void printRunJson(const std::vector<SyncJob>& rows, Sync what) {
    auto str = [](const std::string& v) {
        return v.empty() ? std::string("null") : util::jsonString(v);
    };
    const bool pull = what == Sync::pull;
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); i++) {
        const SyncJob& r = rows[i];
        const bool moved = pull && r.kind == RowKind::updated;
        const std::string why = r.kind == RowKind::unfinished ? std::string(text::interrupted)
                                : (r.kind == RowKind::skipped || r.kind == RowKind::failed) ? r.why
                                                                                            : "";
        if (i) out += ",";
        if (what == Sync::push) {
            const bool pushed = r.kind == RowKind::updated;
            out += "{\"name\":" + util::jsonString(r.project->name) + ",\"result\":\"" +
                   std::string(pushed ? "pushed" : resultWord(r.kind)) +
                   "\",\"remote\":" + str(r.remote) + ",\"branch\":" + str(r.remoteBranch) +
                   ",\"commits\":" + (pushed ? std::to_string(r.commits) : "null") +
                   ",\"reason\":" + str(why) + "}";
            continue;
        }
        out += "{\"name\":" + util::jsonString(r.project->name) + ",\"result\":\"" +
               std::string(resultWord(r.kind)) + "\",\"from\":" +
               (moved ? str(r.from) : "null") + ",\"to\":" + (moved ? str(r.to) : "null") +
               ",\"commits\":" + (moved ? std::to_string(r.commits) : "null") +
               ",\"reason\":" + str(why);
        if (!pull) {
            out += ",\"branches\":[";
            for (size_t k = 0; k < r.moved.size(); k++) {
                const MovedRef& m = r.moved[k];
                out += std::string(k ? "," : "") + "{\"name\":" + util::jsonString(m.name) +
                       ",\"from\":" + str(m.from) + ",\"to\":" + str(m.to) + "}";
            }
            out += "]";
        }
        out += "}";
    }
    out += "]\n";
    out::text(out);
}

// The result lines in name order, then the failures grouped by cause and a
// line that sums up; or the JSON. Exit status 1 only when something failed.
Outcome reportRun(const State& s, const std::vector<SyncJob>& rows, Sync what) {
    size_t count[size_t(RowKind::failed) + 1] = {};
    for (const SyncJob& r : rows) count[size_t(r.kind)]++;
    const size_t failed = count[size_t(RowKind::failed)] + count[size_t(RowKind::unfinished)];
    if (s.json) {
        printRunJson(rows, what);
        return outcomeOf(failed == 0);
    }
    std::string out;
    size_t width = 0;
    for (const SyncJob& r : rows) width = std::max(width, util::displayWidth(r.project->name));
    for (const SyncJob& r : rows) {
        pad(out, r.project->name, width);
        out += "  " + rowText(r, what) + "\n";
    }
    std::vector<Failure> failures;
    for (const SyncJob& r : rows)
        if (r.kind == RowKind::failed) failures.push_back({r.project->name, r.cause, r.why});
    out += failuresByCause(failures);
    std::string locks;
    for (const SyncJob& r : rows)
        for (const std::string& lock : r.locks) locks += "  " + r.project->name + ": " + lock + "\n";
    if (!locks.empty()) out += std::string(text::locksLeft) + "\n" + locks;
    out += (what == Sync::push
                ? text::pushSummary(rows.size(), count[size_t(RowKind::updated)],
                                    count[size_t(RowKind::skipped)], failed)
                : text::batchSummary(rows.size(), count[size_t(RowKind::updated)],
                                     count[size_t(RowKind::upToDate)],
                                     count[size_t(RowKind::skipped)], failed)) +
           "\n";
    out::text(out);
    return outcomeOf(failed == 0);
}

}  // namespace

Outcome runSync(State& s, const std::vector<Project>& projects, Sync what) {
    const auto settings =
        batchSettings(s, {cfg::Key::fetchjobs, cfg::Key::timeout, cfg::Key::stalltime});
    if (!settings) return Outcome::failed;
    const auto git = batchGit(s);
    if (!git) return Outcome::failed;
    const SyncRun run{what, *settings, s.system};
    return reportRun(s, syncSteps(*git, projects, run), what);
}

std::vector<SyncJob> syncSteps(const GitRunner& git, const std::vector<Project>& projects,
                               const SyncRun& run) {
    std::vector<SyncJob> jobs = jobsOf<SyncJob>(projects);
    if (jobs.empty()) return jobs;
    SyncRun shared = run;
    // asked in `_home`: no project's own settings
    const std::string& one = projects.front().path;
    bool interrupted = false;
    shared.shared = sharedSettings(git, one.substr(0, platform::lastSeparatorAt(one)),
                                   uint64_t(run.settings.timeoutSeconds) * 1000, interrupted,
                                   shared.sharedLast);
    if (interrupted) return jobs;  // every row unfinished
    for (SyncJob& j : jobs) j.run = &shared;
    const BatchRule rule{.jobs = size_t(run.settings.fetchJobs),
                         .limits = {run.settings.timeoutSeconds, run.settings.stallSeconds},
                         .progress = true};
    const Step first = run.what == Sync::fetch
                           ? Step{GitCall{remoteBranchesArgs()}, &readBranchesBefore}
                           : Step{GitCall{statusArgs({.stashes = false, .untracked = Untracked::no})},
                                  &readStatus};
    runSteps(git, jobs, rule, first, &notAWorkTree);
    // A git ended by the run, or failing, may have left its locks.
    for (SyncJob& j : jobs)
        if (j.kind == RowKind::failed || j.kind == RowKind::unfinished)
            j.locks = lockFilesIn(*run.system, j.project->path);
    return jobs;
}

}  // namespace zv::app
