// The commands that work in many projects at once: status, fetch, pull and
// each. Projects are the folders of `_home`, or those that carry every tag
// named; their children run several at once and their results come out in
// project-name order.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "core/running_line.h"
#include "repos/batch.h"
#include "git/git_locks.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "space/names.h"
#include "space/space.h"
#include "core/texts.h"
#include "util/json.h"
#include "util/unicode.h"

namespace zv::app {
namespace {

// Defaults that suit a laptop.
constexpr int64_t kFetchJobs = 4;
constexpr int64_t kTimeoutSeconds = 300;
constexpr int64_t kStallSeconds = 30;
constexpr int64_t kMaxDefaultJobs = 8;

// A setting of the user's file; its error is said.
std::optional<int64_t> setting(const State& s, std::string_view key, const std::string& value,
                               int64_t fallback) {
    auto n = cfg::positiveSetting(key, value, fallback);
    if (!n) {
        out::message(s, n.error().text);
        return std::nullopt;
    }
    return *n;
}

int64_t defaultJobs(System& system) {
    return std::min<int64_t>(kMaxDefaultJobs, int64_t(system.processorCount()));
}

std::optional<GitRunner> git(const State& s) {
    auto found = gitRunner(s);
    if (!found) {
        out::message(s, found.error().text);
        return std::nullopt;
    }
    return std::move(*found);
}

// ---- whether a project is its own work tree ----
//
// A project is worked on only when git, run in its folder, takes that very
// folder for its work tree: not a repository above it (an empty or broken
// `.git`), not another folder that the project's `core.worktree` names.
// The folder's real path is compared with what git says: on Windows with
// "/" and "\" alike and letter case ignored.

constexpr bool kWindowsPaths = kSep == "\\";

// The variable that has git say, on its standard error, which work tree it
// took: a project's first git child carries it, so that the test costs no
// child of its own.
const EnvVars& setupTraceEnv() {
    static const EnvVars env{{"GIT_TRACE_SETUP", "2"}};
    return env;
}

std::vector<std::string> toplevelArgs() {
    return {"git", "rev-parse", "--show-toplevel", "--git-dir"};
}

// Without a `.git` in it a folder is no work tree of its own: git would
// take it for a bare repository or look above it.
bool hasGitEntry(System& system, const Project& p) {
    return system.statPath(p.path + std::string(kSep) + ".git").ok();
}

// The project folder's real path; none when it cannot be had.
std::optional<std::string> realFolder(System& system, const Project& p) {
    auto real = system.realPath(p.path);
    if (!real) return std::nullopt;
    return *real;
}

// From the first child's setup trace: none when git must be asked.
// `gitDir`, when given, gets the repository folder git took.
std::optional<bool> ownWorkTreeTraced(const ChildResult& r,
                                      const std::optional<std::string>& real,
                                      std::string* gitDir = nullptr) {
    if (!real) return false;
    if (r.startError || r.interrupted || r.timedOut) return std::nullopt;
    return tracedOwnWorkTree(r.errTail, *real, kWindowsPaths, gitDir);
}

// From `git rev-parse --show-toplevel --git-dir`.
bool ownWorkTreeAsked(const ChildResult& r, const std::optional<std::string>& real,
                      std::string* gitDir = nullptr) {
    if (!real || childFailed(r)) return false;
    std::vector<std::string_view> said;
    for (std::string_view out = r.out; !out.empty();) {
        const size_t lf = out.find('\n');
        std::string_view line = out.substr(0, lf);
        out.remove_prefix(lf == std::string_view::npos ? out.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        said.push_back(line);
    }
    if (said.empty() || said[0].empty()) return false;
    if (gitDir && said.size() > 1) *gitDir = std::string(said[1]);
    return sameFolderText(said[0], *real, kWindowsPaths);
}

// Which projects are work trees of their own, git asked in each at once;
// after an interrupt the rest count as none. `gitDirs` gets the repository
// folder git took in each.
std::vector<bool> ownWorkTrees(const GitRunner& git, const std::vector<Project>& projects,
                               size_t jobs, std::vector<std::string>& gitDirs) {
    gitDirs.assign(projects.size(), {});
    std::vector<bool> own(projects.size(), false);
    std::vector<std::optional<std::string>> real(projects.size());
    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < projects.size(); i++) {
        if (!hasGitEntry(git.system(), projects[i]) ||
            !(real[i] = realFolder(git.system(), projects[i])))
            continue;
        specs.push_back(git.spec(projects[i].path, toplevelArgs()));
        projectOf.push_back(i);
    }
    git.run(
        std::move(specs), jobs,
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            own[projectOf[k]] = ownWorkTreeAsked(r, real[projectOf[k]], &gitDirs[projectOf[k]]);
            return std::nullopt;
        });
    return own;
}

// The child's result with the setup trace taken out of its standard error.
ChildResult untraced(ChildResult r) {
    r.errTail = withoutSetupTrace(r.errTail);
    return r;
}

// Pads the text with blanks to the width, in terminal columns.
void pad(std::string& line, std::string_view text, size_t width) {
    line.append(text);
    for (size_t w = util::displayWidth(text); w < width; w++) line.push_back(' ');
}

// The tags are the words up to `end` (`--`).
Args tagWords(const Words& words, size_t end) {
    return Args(words.begin(), words.begin() + std::min(end, words.size()));
}

// Takes every `flag` out of the words; whether there was one.
bool takeFlag(Args& words, std::string_view flag) {
    return std::erase(words, flag) > 0;
}

// The operation in progress in the project, by the repository folder git
// took (`gitDir`, relative to the project folder unless absolute: "/x",
// "C:/x"); none when nothing is, or no folder is known.
std::optional<std::string_view> operationInProgress(System& system, const Project& p,
                                                    const std::string& gitDir) {
    if (gitDir.empty()) return std::nullopt;
    std::string dir = gitDir;
    const bool absolute = dir[0] == '/' || dir[0] == '\\' || (dir.size() > 1 && dir[1] == ':');
    if (!absolute) dir = p.path + std::string(kSep) + dir;
    for (const auto& [file, what] : kOperationsInProgress)
        if (system.statPath(dir + std::string(kSep) + std::string(file)).ok()) return what;
    return std::nullopt;
}

// Whether a project has work of its own, not yet anywhere else: staged,
// changed, untracked or conflicting files, stashes, commits ahead of its
// upstream, or an operation in progress.
bool hasOwnWork(const GitStatus& st, bool inProgress) {
    return inProgress || st.dirty() || st.stashes > 0 || st.ahead.value_or(0) > 0;
}

// ---- status ----

struct StatusRow {
    std::optional<GitStatus> st;
    std::string error;
};

std::vector<std::string> statusArgs() {
    return {"git", "status", "--porcelain=v2", "--branch", "--show-stash"};
}

std::string countField(char mark, int64_t n) {
    return n ? std::string(1, mark) + std::to_string(n) : std::string();
}

void printStatusJson(const std::vector<Project>& projects, const std::vector<StatusRow>& rows) {
    auto str = [](const std::optional<std::string>& v) {
        return v ? util::jsonString(*v) : std::string("null");
    };
    auto num = [](const std::optional<int64_t>& v) {
        return v ? std::to_string(*v) : std::string("null");
    };
    std::string out = "[";
    for (size_t i = 0; i < projects.size(); i++) {
        const StatusRow& r = rows[i];
        if (i) out += ",";
        out += "{\"name\":" + util::jsonString(projects[i].name) +
               ",\"path\":" + util::jsonString(projects[i].path);
        if (!r.st) {
            out += ",\"branch\":null,\"head\":null,\"upstream\":null,\"ahead\":null,"
                   "\"behind\":null,\"staged\":null,\"changed\":null,\"untracked\":null,"
                   "\"conflicts\":null,\"stashes\":null,\"error\":" +
                   util::jsonString(r.error) + "}";
            continue;
        }
        const GitStatus& st = *r.st;
        out += ",\"branch\":" + str(st.branch) + ",\"head\":" + str(st.head) +
               ",\"upstream\":" + str(st.upstream) + ",\"ahead\":" + num(st.ahead) +
               ",\"behind\":" + num(st.behind) + ",\"staged\":" + std::to_string(st.staged) +
               ",\"changed\":" + std::to_string(st.changed) +
               ",\"untracked\":" + std::to_string(st.untracked) +
               ",\"conflicts\":" + std::to_string(st.conflicts) +
               ",\"stashes\":" + std::to_string(st.stashes) + ",\"error\":null}";
    }
    out += "]\n";
    out::text(out);
}

// name, branch, +ahead -behind, S staged, M changed, ? untracked,
// U conflicts, $ stashes: each column as wide as its widest entry.
void printStatusTable(const std::vector<Project>& projects, const std::vector<StatusRow>& rows) {
    const char* noColour = std::getenv("NO_COLOR");
    const bool colour = !(noColour && *noColour) && out::showsColours();
    constexpr size_t kCols = 9;
    std::vector<std::array<std::string, kCols>> cells(projects.size());
    size_t dirty = 0, ahead = 0, behind = 0, failed = 0;
    for (size_t i = 0; i < projects.size(); i++) {
        auto& c = cells[i];
        c[0] = projects[i].name;
        if (!rows[i].st) {
            failed++;
            continue;
        }
        const GitStatus& st = *rows[i].st;
        c[1] = st.branch ? *st.branch : st.head ? st.head->substr(0, 7) : std::string();
        c[2] = countField('+', st.ahead.value_or(0));
        c[3] = countField('-', st.behind.value_or(0));
        c[4] = countField('S', st.staged);
        c[5] = countField('M', st.changed);
        c[6] = countField('?', st.untracked);
        c[7] = countField('U', st.conflicts);
        c[8] = countField('$', st.stashes);
        dirty += st.dirty();
        ahead += st.ahead.value_or(0) > 0;
        behind += st.behind.value_or(0) > 0;
    }
    // With colours the lines go out as they are: what they show of names
    // and git's words is made safe for the console here.
    if (colour)
        for (auto& c : cells)
            for (auto& cell : c) cell = out::shown(cell);
    std::array<size_t, kCols> width{};
    for (const auto& c : cells)
        for (size_t k = 0; k < kCols; k++) width[k] = std::max(width[k], util::displayWidth(c[k]));
    static constexpr std::string_view kColour[kCols] = {"",       "\x1b[36m", "\x1b[32m",
                                                         "\x1b[33m", "\x1b[32m", "\x1b[31m",
                                                         "\x1b[90m", "\x1b[1;31m", "\x1b[35m"};
    std::string out;
    for (size_t i = 0; i < projects.size(); i++) {
        std::string line;
        pad(line, cells[i][0], width[0]);
        if (!rows[i].st) {
            line += "  ";
            if (colour) line += "\x1b[31m";
            line += colour ? out::shown(rows[i].error) : rows[i].error;
            if (colour) line += "\x1b[0m";
        } else {
            for (size_t k = 1; k < kCols; k++) {
                if (width[k] == 0) continue;
                line += "  ";
                if (colour && !cells[i][k].empty()) line += kColour[k];
                line += cells[i][k];
                if (colour && !cells[i][k].empty()) line += "\x1b[0m";
                for (size_t w = util::displayWidth(cells[i][k]); w < width[k]; w++) line += ' ';
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.append(line).push_back('\n');
    }
    out.append(text::statusSummary(projects.size(), dirty, ahead, behind, failed)).push_back('\n');
    if (colour)
        out::textRaw(out);
    else
        out::text(out);
}

// ---- fetch, pull and push ----

// What a project's own git settings are read by: its config with all it
// includes (a per-identity ssh command set for some folders is common),
// the user's and the system's; its remotes and where their fetch writes.
std::vector<std::string> settingsArgs() {
    return {"git", "config", "--get-regexp",
            "^(core\\.sshcommand|http\\.lowspeedlimit|remote\\..*\\.(url|fetch))$"};
}

// The commands that talk to a remote.
enum class Batch { fetch, pull, push };

// What a fetch, pull or push did in one project.
enum class Kind { unfinished, updated, upToDate, skipped, failed };

struct RunRow {
    Kind kind = Kind::unfinished;
    FailureCause cause = FailureCause::other;
    std::string why;             // why it was skipped or failed
    std::string from, to;        // pull: the commits before and after
    int64_t commits = 0;         // pull: how many it brought; push: how many it sent
    std::string remote, branch;  // push: where to (the remote, its branch)
    std::vector<MovedRef> moved;  // fetch: the remote's branches that moved
    std::vector<std::string> locks;  // lock files left in the project
};

std::string rowText(const RunRow& r, Batch batch) {
    switch (r.kind) {
    case Kind::unfinished:
        return std::string(text::interrupted);
    case Kind::updated: {
        if (batch == Batch::pull) return text::pulled(r.from, r.to, r.commits);
        if (batch == Batch::push) return text::pushed(r.commits, r.remote, r.branch);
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
    case Kind::upToDate:
        return std::string(text::upToDate);
    case Kind::skipped:
        return r.why;
    case Kind::failed:
        return std::string(text::failedWord);
    }
    return {};
}

void printRunJson(const std::vector<Project>& projects, const std::vector<RunRow>& rows,
                  Batch batch) {
    auto str = [](const std::string& v) {
        return v.empty() ? std::string("null") : util::jsonString(v);
    };
    const bool pull = batch == Batch::pull;
    static constexpr std::string_view kResult[] = {"failed", "updated", "up-to-date", "skipped",
                                                   "failed"};
    std::string out = "[";
    for (size_t i = 0; i < projects.size(); i++) {
        const RunRow& r = rows[i];
        const bool moved = pull && r.kind == Kind::updated;
        const std::string why = r.kind == Kind::unfinished ? std::string(text::interrupted)
                                : (r.kind == Kind::skipped || r.kind == Kind::failed) ? r.why
                                                                                      : "";
        if (i) out += ",";
        if (batch == Batch::push) {
            const bool pushed = r.kind == Kind::updated;
            out += "{\"name\":" + util::jsonString(projects[i].name) + ",\"result\":\"" +
                   std::string(pushed ? "pushed" : kResult[size_t(r.kind)]) +
                   "\",\"remote\":" + str(r.remote) + ",\"branch\":" + str(r.branch) +
                   ",\"commits\":" + (pushed ? std::to_string(r.commits) : "null") +
                   ",\"reason\":" + str(why) + "}";
            continue;
        }
        out += "{\"name\":" + util::jsonString(projects[i].name) + ",\"result\":\"" +
               std::string(kResult[size_t(r.kind)]) + "\",\"from\":" +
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
Outcome reportRun(const State& s, const std::vector<Project>& projects,
                  const std::vector<RunRow>& rows, Batch batch) {
    size_t count[5] = {};
    for (const RunRow& r : rows) count[size_t(r.kind)]++;
    const size_t failed = count[size_t(Kind::failed)] + count[size_t(Kind::unfinished)];
    if (s.json) {
        printRunJson(projects, rows, batch);
        return outcomeOf(failed == 0);
    }
    std::string out;
    size_t width = 0;
    for (const Project& p : projects) width = std::max(width, util::displayWidth(p.name));
    for (size_t i = 0; i < projects.size(); i++) {
        pad(out, projects[i].name, width);
        out += "  " + rowText(rows[i], batch) + "\n";
    }
    std::vector<Failure> failures;
    for (size_t i = 0; i < projects.size(); i++)
        if (rows[i].kind == Kind::failed)
            failures.push_back({projects[i].name, rows[i].cause, rows[i].why});
    out += failuresByCause(failures);
    std::string locks;
    for (size_t i = 0; i < projects.size(); i++)
        for (const std::string& lock : rows[i].locks)
            locks += "  " + projects[i].name + ": " + lock + "\n";
    if (!locks.empty()) out += std::string(text::locksLeft) + "\n" + locks;
    out += (batch == Batch::push
                ? text::pushSummary(projects.size(), count[size_t(Kind::updated)],
                                    count[size_t(Kind::skipped)], failed)
                : text::batchSummary(projects.size(), count[size_t(Kind::updated)],
                                     count[size_t(Kind::upToDate)], count[size_t(Kind::skipped)],
                                     failed)) +
           "\n";
    out::text(out);
    return outcomeOf(failed == 0);
}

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

// The push destination of the branch, from `git for-each-ref` with
// pushFormat(): the remote, the branch there, and how far the branch is
// ahead of what is known of it. No remote or ref name holds a blank; the
// tracking words, which do, come last.
const char* pushFormat() {
    return "--format=%(push:remotename) %(push:remoteref) %(push) %(upstream) "
           "%(upstream:remoteref) %(push:track,nobracket)";
}
struct PushTarget {
    std::string remote, ref;  // none without a destination
    bool gone = false;        // nothing is known of the branch there
    int64_t ahead = 0;
};
PushTarget parsePushTarget(std::string_view out, std::string_view branch) {
    PushTarget t;
    const auto lines = gitLines(out);
    if (lines.empty()) return t;
    std::string_view line = lines[0];
    auto field = [&] {
        const size_t blank = line.find(' ');
        std::string_view f = line.substr(0, blank);
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
        return f;
    };
    t.remote = std::string(field());
    t.ref = std::string(field());
    const std::string_view tracking = field(), upstream = field(), upstreamRef = field();
    const std::string_view track = line;
    // git names the branch there only for a push refspec of the remote's;
    // otherwise it is the upstream's when the upstream is where a push
    // goes, else the branch's own name.
    if (t.ref.empty() && !tracking.empty())
        t.ref = tracking == upstream && !upstreamRef.empty() ? std::string(upstreamRef)
                                                             : "refs/heads/" + std::string(branch);
    if (tracking.empty()) t.remote.clear();
    t.gone = track == "gone";
    if (track.starts_with("ahead ")) {
        std::string_view n = track.substr(6);
        for (size_t k = 0; k < n.size() && n[k] >= '0' && n[k] <= '9'; k++)
            t.ahead = t.ahead * 10 + (n[k] - '0');
    }
    return t;
}

// A branch name as a remote has it, for what is said.
std::string_view shortBranch(std::string_view ref) {
    return ref.starts_with("refs/heads/") ? ref.substr(11) : ref;
}

// The words of a push that failed: a push refused because the remote
// has commits this one does not, said as such; a branch the remote itself
// refused with git's line for it.
std::optional<std::pair<FailureCause, std::string>> pushRefusal(std::string_view errTail) {
    for (std::string_view line : gitLines(errTail)) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.starts_with("! [")) continue;
        if (line.starts_with("! [rejected]"))
            return std::pair{FailureCause::notFastForward, std::string(text::pushRejected)};
        return std::pair{FailureCause::other, std::string(line.substr(2))};
    }
    return std::nullopt;
}

Outcome runBatch(State& s, const Words& words, Batch batch) {
    const bool pull = batch == Batch::pull;
    System& system = *s.system;
    const auto projects = chooseProjects(s, tagWords(words, words.size()));
    if (!projects) {
        if (s.json) out::text("[]\n");
        return Outcome::failed;
    }
    const auto jobs = setting(s, "fetchjobs", s.config.many.fetchjobs, kFetchJobs);
    const auto timeout = setting(s, "timeout", s.config.many.timeout, kTimeoutSeconds);
    const auto stall = setting(s, "stalltime", s.config.many.stalltime, kStallSeconds);
    if (!jobs || !timeout || !stall) return Outcome::failed;
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;

    const size_t n = projects->size();
    std::vector<RunRow> rows(n);
    auto skip = [&](size_t i, std::string why) {
        rows[i].kind = Kind::skipped;
        rows[i].why = std::move(why);
    };
    auto fail = [&](size_t i, FailureCause cause, std::string why) {
        rows[i].kind = Kind::failed;
        rows[i].cause = cause;
        rows[i].why = std::move(why);
    };
    auto failChild = [&](size_t i, const ChildResult& r) {
        if (r.interrupted) return;  // said as interrupted
        if (batch == Batch::push && !r.startError && !r.timedOut && !r.stalled)
            if (auto refused = pushRefusal(r.errTail)) {
                fail(i, refused->first, std::move(refused->second));
                return;
            }
        fail(i,
             failureCause(r),
             childFailureText(r, *timeout, *stall));
    };

    // Each project's steps, one child each: its settings (which also tell
    // whether it is a work tree of its own); for fetch the remote's branches
    // before, the fetch and the branches after; for pull its status, the
    // fetch, the upstream's new commit, whether it lies on one line with
    // the current one, what it brings, and the fast-forward; for push its
    // status, the branch's push destination, and the push.
    enum class Step {
        settings, probe, status, before, fetch, upstream, count, diff, merge, target, push
    };
    struct Job {
        Step step = Step::settings;
        std::optional<std::string> real;
        std::string gitDir;
        std::optional<ChildResult> held;  // the settings, while git is asked
        EnvVars env;
        RemoteSettings remotes;
        std::string before;  // fetch: the remote's branches before
        std::string branch;  // push: the branch checked out
    };
    std::vector<Job> job(n);
    auto spec = [&](size_t i, std::vector<std::string> gitArgs, const EnvVars& env) {
        ChildSpec c = gitPath->spec((*projects)[i].path, std::move(gitArgs), env);
        c.deadlineMs = uint64_t(*timeout) * 1000;
        return c;
    };
    // What talks to a remote: it shows its progress, which counts as its
    // activity, under the runner's rule for remotes.
    auto remoteSpec = [&](size_t i, std::vector<std::string> gitArgs, EnvVars env) {
        gitArgs.insert(gitArgs.begin() + 2, "--progress");
        return gitPath->remoteSpec((*projects)[i].path, std::move(gitArgs), env, {*timeout, *stall});
    };
    auto remoteBranches = [&](size_t i) {
        return spec(i, {"git", "for-each-ref", "--format=%(objectname) %(refname)", "refs/remotes"},
                    {});
    };
    auto fetchSpec = [&](size_t i) {
        Job& j = job[i];
        j.step = Step::fetch;
        // A refspec that writes outside refs/remotes/ would have pruning
        // delete local tags or branches: then nothing is pruned at all.
        return remoteSpec(i, {"git", "fetch", j.remotes.pruneIsSafe ? "--prune" : "--no-prune",
                              "--no-prune-tags"},
                          j.env);
    };
    auto afterSettings = [&](size_t i,
                             const ChildResult& r) -> std::optional<ChildSpec> {
        // git config ends with 1 when nothing is set: no failure
        if (r.startError || r.interrupted || r.timedOut || (r.status != 0 && r.status != 1)) {
            failChild(i, r);
            return std::nullopt;
        }
        Job& j = job[i];
        j.env = quietGitEnv(r.out, *stall);
        j.remotes = parseRemoteSettings(r.out);
        if (batch != Batch::pull && !j.remotes.hasRemote) {
            skip(i, std::string(text::noRemote));
            return std::nullopt;
        }
        if (batch == Batch::fetch) {
            j.step = Step::before;
            return remoteBranches(i);
        }
        j.step = Step::status;
        return spec(i, {"git", "status", "--porcelain=v2", "--branch", "--untracked-files=no"}, {});
    };
    // What keeps pull from a project, said as the reason it was skipped.
    auto whySkipped = [&](size_t i, const GitStatus& st) -> std::optional<std::string> {
        const Job& j = job[i];
        if (auto what = operationInProgress(system, (*projects)[i], j.gitDir))
            return text::inProgressSkipped(*what);
        if (!st.branch) return std::string(text::detachedSkipped);
        if (!st.head) return std::string(text::noCommitSkipped);
        if (batch == Batch::push) return std::nullopt;  // its destination is asked next
        if (!st.upstream)
            return std::string(j.remotes.hasRemote ? text::noUpstream : text::noRemote);
        if (!st.ahead) return std::string(text::upstreamGone);
        if (st.blocksPull()) return std::string(text::dirtySkipped);
        return std::nullopt;
    };

    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < n; i++) {
        if (!hasGitEntry(system, (*projects)[i])) {
            fail(i, FailureCause::other, std::string(text::notAWorkTree));
            continue;
        }
        job[i].real = realFolder(system, (*projects)[i]);
        projectOf.push_back(i);
        specs.push_back(spec(i, settingsArgs(), setupTraceEnv()));
    }
    Progress progress(*projects);
    std::vector<size_t> runningProjects;
    gitPath->run(
        std::move(specs), size_t(*jobs),
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            const size_t i = projectOf[k];
            Job& j = job[i];
            RunRow& row = rows[i];
            const Project& p = (*projects)[i];
            switch (j.step) {
            case Step::settings: {
                const auto own = ownWorkTreeTraced(r, j.real, &j.gitDir);
                if (!own && !r.startError && !r.interrupted && !r.timedOut) {
                    j.held = untraced(std::move(r));
                    j.step = Step::probe;
                    return spec(i, toplevelArgs(), {});
                }
                if (own && !*own) {
                    fail(i, FailureCause::other, std::string(text::notAWorkTree));
                    return std::nullopt;
                }
                return afterSettings(i, untraced(std::move(r)));
            }
            case Step::probe:
                if (r.interrupted) return std::nullopt;
                if (!ownWorkTreeAsked(r, j.real, &j.gitDir)) {
                    fail(i, FailureCause::other, std::string(text::notAWorkTree));
                    return std::nullopt;
                }
                return afterSettings(i, *j.held);
            case Step::status: {
                if (childFailed(r)) break;
                const GitStatus st = parseGitStatus(r.out);
                if (auto why = whySkipped(i, st)) {
                    skip(i, std::move(*why));
                    return std::nullopt;
                }
                row.from = st.head.value_or("");
                if (batch == Batch::push) {
                    j.branch = *st.branch;
                    j.step = Step::target;
                    return spec(i, {"git", "for-each-ref", pushFormat(), "refs/heads/" + *st.branch},
                                {});
                }
                return fetchSpec(i);
            }
            case Step::target: {
                if (childFailed(r)) break;
                const PushTarget target = parsePushTarget(r.out, j.branch);
                if (target.remote.empty() || target.ref.empty()) {
                    skip(i, std::string(text::noPushTarget));
                    return std::nullopt;
                }
                row.remote = target.remote;
                row.branch = std::string(shortBranch(target.ref));
                if (target.gone) {
                    skip(i, text::pushTargetUnknown(row.remote, row.branch));
                    return std::nullopt;
                }
                if (target.ahead == 0) {
                    skip(i, std::string(text::nothingToPush));
                    return std::nullopt;
                }
                row.commits = target.ahead;
                j.step = Step::push;
                // Never with force: a remote that moved on refuses it.
                return remoteSpec(i, {"git", "push", target.remote, "HEAD:" + target.ref}, j.env);
            }
            case Step::push: {
                if (childFailed(r)) break;
                row.kind = Kind::updated;
                return std::nullopt;
            }
            case Step::before:
                if (childFailed(r)) break;
                j.before = std::move(r.out);
                return fetchSpec(i);
            case Step::fetch:
                if (childFailed(r)) break;
                j.step = Step::upstream;
                if (!pull) return remoteBranches(i);
                return spec(i, {"git", "rev-parse", "--verify", "--quiet", "@{u}^{commit}"}, {});
            case Step::upstream: {
                if (!pull) {
                    if (childFailed(r)) break;
                    row.moved = movedRefs(j.before, r.out);
                    row.kind = row.moved.empty() ? Kind::upToDate : Kind::updated;
                    return std::nullopt;
                }
                // The fetch took the upstream branch away: it went from the
                // remote.
                if (!r.startError && !r.interrupted && !r.timedOut && r.status == 1) {
                    skip(i, std::string(text::upstreamGone));
                    return std::nullopt;
                }
                if (childFailed(r)) break;
                row.to = r.out.substr(0, r.out.find_first_of("\r\n"));
                if (row.from == row.to) {
                    row.kind = Kind::upToDate;
                    return std::nullopt;
                }
                j.step = Step::count;
                return spec(
                    i, {"git", "rev-list", "--left-right", "--count", row.from + "..." + row.to},
                    {});
            }
            case Step::count: {
                if (childFailed(r)) break;
                const auto lr = parseLeftRight(r.out);
                if (!lr) {
                    fail(i, FailureCause::other, childFailureText(r));
                    return std::nullopt;
                }
                if (lr->first > 0) {
                    fail(i, FailureCause::notFastForward, text::diverged(lr->first, lr->second));
                    return std::nullopt;
                }
                if (lr->second == 0) {  // the upstream is behind: nothing comes
                    row.kind = Kind::upToDate;
                    return std::nullopt;
                }
                row.commits = lr->second;
                j.step = Step::diff;
                return spec(i, {"git", "diff", "--name-status", "--no-renames", "-z", row.from,
                                row.to},
                            {});
            }
            case Step::diff: {
                if (childFailed(r)) break;
                const auto inTheWay = pathsInTheWay(
                    parseNameStatus(r.out),
                    [&](const std::string& rel) { return onDisk(system, underProject(p, rel)); },
                    [&](const std::string& rel) { return filesBelow(system, p, rel); }, kWindowsPaths);
                if (!inTheWay.empty()) {
                    fail(i, FailureCause::other, text::wouldOverwrite(inTheWay));
                    return std::nullopt;
                }
                // the commit whose changes were looked at, not whatever
                // the upstream branch names by now
                j.step = Step::merge;
                return spec(i, {"git", "merge", "--ff-only", "--no-edit", row.to}, {});
            }
            case Step::merge:
                if (childFailed(r)) break;
                row.kind = Kind::updated;
                return std::nullopt;
            }
            failChild(i, r);
            return std::nullopt;
        },
        [&](size_t finished, const std::vector<size_t>& running) {
            runningProjects.clear();
            for (size_t k : running) runningProjects.push_back(projectOf[k]);
            progress.show(finished + (n - projectOf.size()), runningProjects);
        });
    progress.clear();
    // A git ended by the run, or failing, may have left its locks.
    for (size_t i = 0; i < n; i++)
        if (rows[i].kind == Kind::failed || rows[i].kind == Kind::unfinished)
            rows[i].locks = lockFilesIn(system, (*projects)[i].path);
    return reportRun(s, *projects, rows, batch);
}

}  // namespace

// zv status [--json] [--dirty] [tag...]
Outcome statusCommand(State& s, const Words& words) {
    System& system = *s.system;
    Args tags = tagWords(words, words.size());
    const bool onlyDirty = takeFlag(tags, "--dirty");
    auto projects = chooseProjects(s, tags);
    if (!projects) {
        if (s.json) out::text("[]\n");
        return Outcome::failed;
    }
    const auto jobs = setting(s, "jobs", s.config.many.jobs, defaultJobs(*s.system));
    if (!jobs) return Outcome::failed;
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;

    std::vector<StatusRow> rows(projects->size());
    std::vector<ChildSpec> specs;
    std::vector<std::optional<std::string>> real(projects->size());
    std::vector<std::string> gitDir(projects->size());
    // A status whose trace does not tell the work tree waits here while
    // git is asked for it.
    std::vector<std::optional<ChildResult>> held(projects->size());
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < projects->size(); i++) {
        if (!hasGitEntry(system, (*projects)[i])) {
            rows[i].error = std::string(text::notAWorkTree);
            continue;
        }
        real[i] = realFolder(system, (*projects)[i]);
        specs.push_back(gitPath->spec((*projects)[i].path, statusArgs(), setupTraceEnv()));
        projectOf.push_back(i);
    }
    auto take = [&](size_t i, const ChildResult& r) {
        StatusRow& row = rows[i];
        if (r.startError || r.interrupted || r.status != 0)
            row.error = childFailureText(r);
        else
            row.st = parseGitStatus(r.out);
    };
    const bool interrupted = gitPath->run(
        std::move(specs), size_t(*jobs),
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            const size_t i = projectOf[k];
            if (held[i]) {  // git's answer to which work tree it takes
                if (r.interrupted)
                    rows[i].error = std::string(text::interrupted);
                else if (ownWorkTreeAsked(r, real[i], &gitDir[i]))
                    take(i, *held[i]);
                else
                    rows[i].error = std::string(text::notAWorkTree);
                return std::nullopt;
            }
            const auto own = ownWorkTreeTraced(r, real[i], &gitDir[i]);
            if (!own && !r.interrupted && !r.startError) {
                held[i] = untraced(std::move(r));
                return gitPath->spec((*projects)[i].path, toplevelArgs());
            }
            if (own && !*own)
                rows[i].error = std::string(text::notAWorkTree);
            else
                take(i, untraced(std::move(r)));
            return std::nullopt;
        });
    if (interrupted)
        for (auto& row : rows)
            if (!row.st && row.error.empty()) row.error = std::string(text::interrupted);
    // Only those with work of their own, and those that cannot be told.
    if (onlyDirty) {
        size_t kept = 0;
        for (size_t i = 0; i < rows.size(); i++) {
            if (rows[i].st &&
                !hasOwnWork(*rows[i].st,
                            operationInProgress(system, (*projects)[i], gitDir[i]).has_value()))
                continue;
            if (kept != i) {
                rows[kept] = std::move(rows[i]);
                (*projects)[kept] = std::move((*projects)[i]);
            }
            kept++;
        }
        rows.resize(kept);
        projects->resize(kept);
    }
    if (s.json)
        printStatusJson(*projects, rows);
    else
        printStatusTable(*projects, rows);
    bool failed = false;
    for (const auto& row : rows) failed = failed || !row.st;
    return outcomeOf(!failed);
}

// zv fetch [tag...]
Outcome fetchCommand(State& s, const Words& words) { return runBatch(s, words, Batch::fetch); }

// zv pull [tag...]
Outcome pullCommand(State& s, const Words& words) { return runBatch(s, words, Batch::pull); }

// zv push [tag...]
Outcome pushCommand(State& s, const Words& words) { return runBatch(s, words, Batch::push); }

// zv each [tag...] -- <program> [args...]
Outcome eachCommand(State& s, const Words& words) {
    const auto dashes = std::find(words.begin(), words.end(), "--");
    if (dashes == words.end() || dashes + 1 == words.end() || (dashes + 1)->empty()) {
        out::line(text::askProgram);
        return Outcome::failed;
    }
    const size_t at = size_t(dashes - words.begin());
    Args tags = tagWords(words, at);
    const bool onlyDirty = takeFlag(tags, "--dirty");
    auto projects = chooseProjects(s, tags);
    if (!projects) return Outcome::failed;
    const auto jobs = setting(s, "jobs", s.config.many.jobs, defaultJobs(*s.system));
    if (!jobs) return Outcome::failed;
    // A name with a folder is taken from the current folder, not from each
    // project's; a bare name only from PATH.
    const std::string& word = words[at + 1];
    System& system = *s.system;
    auto program = hasFolder(word) ? system.absolutePath(word) : system.programPath(word);
    if (!program) {
        out::line(program.error().text);
        return Outcome::failed;
    }

    // Only where git takes the project's own folder for its work tree: a
    // git command run there then works on that project.
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;
    std::vector<std::string> gitDirs;
    std::vector<bool> own = ownWorkTrees(*gitPath, *projects, size_t(*jobs), gitDirs);
    // With --dirty only those with work of their own, and those that
    // cannot be told (which fail as they would without it).
    if (onlyDirty) {
        std::vector<ChildSpec> specs;
        std::vector<size_t> projectOf;
        for (size_t i = 0; i < projects->size(); i++) {
            if (!own[i]) continue;
            specs.push_back(gitPath->spec((*projects)[i].path, statusArgs()));
            projectOf.push_back(i);
        }
        std::vector<bool> clean(projects->size(), false);
        const bool interrupted = gitPath->run(
            std::move(specs), size_t(*jobs),
            [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
                const size_t i = projectOf[k];
                if (!childFailed(r))
                    clean[i] = !hasOwnWork(parseGitStatus(r.out),
                                           operationInProgress(system, (*projects)[i], gitDirs[i])
                                               .has_value());
                return std::nullopt;
            });
        if (interrupted) {
            out::line(text::interrupted);
            return Outcome::failed;
        }
        size_t kept = 0;
        for (size_t i = 0; i < projects->size(); i++) {
            if (clean[i]) continue;
            if (kept != i) {
                own[kept] = own[i];
                (*projects)[kept] = std::move((*projects)[i]);
            }
            kept++;
        }
        projects->resize(kept);
        own.resize(kept);
    }

    // Output keeps the order of the projects: the first project not yet
    // done (the head) is printed as it comes, the others wait in spools,
    // so that a program that prints without end costs no memory. Each
    // block is the project's name, its output, then how it ended.
    const size_t n = projects->size();
    std::vector<Spool> waiting(n);
    std::vector<char> lastByte(n, '\n');
    std::vector<std::optional<std::string>> ending(n);  // the last line, once done
    size_t head = 0, failed = 0;
    auto show = [](std::string_view chunk) { out::textRaw(chunk); };
    auto header = [&](size_t i) { out::text(">->- " + (*projects)[i].name + "\n"); };
    // The head and those done after it go out, up to one still running,
    // which becomes the head.
    auto flush = [&] {
        while (head < n && ending[head]) {
            // The program's own output goes as it is (its colours too); the
            // lines around it are the tool's.
            waiting[head].replay(show);
            if (lastByte[head] != '\n') out::textRaw("\n");
            out::text(*ending[head] + "\n");
            if (++head < n) header(head);
        }
        if (head < n) waiting[head].replay(show);
    };
    auto endOf = [&](size_t i, const ChildResult& r) {
        const bool bad = r.startError || r.interrupted || r.status != 0;
        failed += bad;
        std::string line = "<-<- " + (*projects)[i].name + "  ";
        if (r.interrupted)
            line += text::interrupted;
        else if (r.startError)
            line += r.startError->text;
        else if (r.status != 0)
            line += text::exitedWith(r.status);
        else
            line += text::eachDone;
        ending[i] = std::move(line);
    };

    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < n; i++) {
        if (!own[i]) {
            ChildResult r;
            r.startError = Error{std::string(text::notAWorkTree)};
            endOf(i, r);
            continue;
        }
        projectOf.push_back(i);
        ChildSpec c;
        c.program = *program;
        c.args.assign(dashes + 1, words.end());
        c.dir = (*projects)[i].path;
        c.mergeErr = true;
        // git in a project works on that project
        c.unset = gitLocationVariables();
        c.output = [&, i](std::string_view chunk) {
            if (chunk.empty()) return;
            lastByte[i] = chunk.back();
            if (i == head)
                show(chunk);
            else
                waiting[i].append(chunk);
        };
        specs.push_back(std::move(c));
    }
    if (n) {
        header(0);
        flush();
    }
    // The program is the user's, not git: it runs as it is, without the
    // runner's guards.
    system.runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            endOf(projectOf[k], r);
            flush();
            return std::nullopt;
        },
        {});
    // Projects never started (an interrupt) are said as such.
    for (size_t i = head; i < n; i++) {
        if (ending[i]) continue;
        ChildResult r;
        r.interrupted = true;
        endOf(i, r);
    }
    flush();
    out::line(text::runSummary(n, failed));
    return outcomeOf(failed == 0);
}

}  // namespace zv::app
