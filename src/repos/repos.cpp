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
#include "repos/choose.h"
#include "git/git_locks.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "space/names.h"
#include "space/space.h"
#include "core/texts.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/json.h"
#include "util/unicode.h"

namespace zv::app {
namespace {

// Defaults that suit a laptop.
constexpr int64_t kFetchJobs = 4;
constexpr int64_t kTimeoutSeconds = 300;
constexpr int64_t kStallSeconds = 30;
constexpr int64_t kMaxDefaultJobs = 8;

// A message: among the lines, or apart from the JSON.
void say(const State& s, std::string_view line) {
    if (!s.json) return platform::printLine(line);
    std::string text(line);
    text += '\n';
    platform::writeErr(text);
}

struct Project {
    std::string name;
    std::string path;
};

// The folders of `_home` (or those named with -p/--project) that carry
// every tag word, in byte order of name. A missing tag or project is said
// and selects nothing.
std::optional<std::vector<Project>> selectProjects(const State& s, const Args& words) {
    const auto home = platform::readDir(s.spaceHomePath, platform::Entries::dirs);
    if (home.error) {
        say(s, home.error->text);
        return std::nullopt;
    }
    std::vector<std::string> known;
    for (const auto e : home)
        if (!isTemporary(e.name)) known.emplace_back(e.name);
    const Choice choice = readChoice(words, known);
    if (choice.missingValue) {
        say(s, text::askProjectAfter(*choice.missingValue));
        return std::nullopt;
    }
    const Args& tags = choice.tags;
    std::vector<platform::DirListing> tagDirs;
    bool missing = false;
    for (const std::string& tag : tags) {
        auto dir = isTagName(tag) ? platform::readDir(s.spacePath + tag) : platform::DirListing{};
        if (!isTagName(tag) || dir.error) {
            say(s, std::string(text::noTag) + tag);
            missing = true;
        }
        tagDirs.push_back(std::move(dir));
    }
    for (const std::string& name : choice.projects) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            say(s, text::noSuchProject(name));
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
        out.push_back({name, s.spaceHomePath + name});
    }
    return out;
}

// A setting of the user's file; its error is said.
std::optional<int64_t> setting(const State& s, std::string_view key, const std::string& value,
                               int64_t fallback) {
    auto n = cfg::positiveSetting(key, value, fallback);
    if (!n) {
        say(s, n.error().text);
        return std::nullopt;
    }
    return *n;
}

int64_t defaultJobs() {
    return std::min<int64_t>(kMaxDefaultJobs, int64_t(platform::processorCount()));
}

std::optional<GitRunner> git(const State& s) {
    auto found = platform::programPath("git");
    if (!found) {
        say(s, found.error().text);
        return std::nullopt;
    }
    return GitRunner(*found, s.spaceHomePath);
}

// ---- whether a project is its own work tree ----
//
// A project is worked on only when git, run in its folder, takes that very
// folder for its work tree: not a repository above it (an empty or broken
// `.git`), not another folder that the project's `core.worktree` names.
// The folder's real path is compared with what git says: on Windows with
// "/" and "\" alike and letter case ignored.

constexpr bool kWindowsPaths = platform::kSep == "\\";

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
bool hasGitEntry(const Project& p) {
    return platform::statPath(p.path + std::string(platform::kSep) + ".git").ok();
}

// The project folder's real path; none when it cannot be had.
std::optional<std::string> realFolder(const Project& p) {
    auto real = platform::realPath(p.path);
    if (!real) return std::nullopt;
    return *real;
}

// From the first child's setup trace: none when git must be asked.
// `gitDir`, when given, gets the repository folder git took.
std::optional<bool> ownWorkTreeTraced(const platform::ChildResult& r,
                                      const std::optional<std::string>& real,
                                      std::string* gitDir = nullptr) {
    if (!real) return false;
    if (r.startError || r.interrupted || r.timedOut) return std::nullopt;
    return tracedOwnWorkTree(r.errTail, *real, kWindowsPaths, gitDir);
}

// From `git rev-parse --show-toplevel --git-dir`.
bool ownWorkTreeAsked(const platform::ChildResult& r, const std::optional<std::string>& real,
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
// after an interrupt the rest count as none.
std::vector<bool> ownWorkTrees(const GitRunner& git, const std::vector<Project>& projects,
                               size_t jobs) {
    std::vector<bool> own(projects.size(), false);
    std::vector<std::optional<std::string>> real(projects.size());
    std::vector<platform::ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < projects.size(); i++) {
        if (!hasGitEntry(projects[i]) || !(real[i] = realFolder(projects[i]))) continue;
        specs.push_back(git.spec(projects[i].path, toplevelArgs()));
        projectOf.push_back(i);
    }
    platform::runChildren(
        std::move(specs), jobs,
        [&](size_t k, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
            own[projectOf[k]] = ownWorkTreeAsked(r, real[projectOf[k]]);
            return std::nullopt;
        });
    return own;
}

// The child's result with the setup trace taken out of its standard error.
platform::ChildResult untraced(platform::ChildResult r) {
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
    platform::writeOut(out);
}

// name, branch, +ahead -behind, S staged, M changed, ? untracked,
// U conflicts, $ stashes: each column as wide as its widest entry.
void printStatusTable(const std::vector<Project>& projects, const std::vector<StatusRow>& rows) {
    const char* noColour = std::getenv("NO_COLOR");
    const bool colour = !(noColour && *noColour) && platform::consoleShowsColours();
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
            for (auto& cell : c) cell = platform::shownOnConsole(cell);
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
            line += colour ? platform::shownOnConsole(rows[i].error) : rows[i].error;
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
        platform::writeOutRaw(out);
    else
        platform::writeOut(out);
}

// ---- fetch and pull ----

// What git's state files say is in progress (the repository's own, a
// linked work tree's own).
constexpr std::pair<std::string_view, std::string_view> kInProgress[] = {
    {"MERGE_HEAD", "merge"},
    {"rebase-merge", "rebase"},
    {"rebase-apply", "rebase"},
    {"CHERRY_PICK_HEAD", "cherry-pick"},
    {"REVERT_HEAD", "revert"},
    {"BISECT_LOG", "bisect"},
};

// What a project's own git settings are read by: its config with all it
// includes (a per-identity ssh command set for some folders is common),
// the user's and the system's; its remotes and where their fetch writes.
std::vector<std::string> settingsArgs() {
    return {"git", "config", "--get-regexp",
            "^(core\\.sshcommand|http\\.lowspeedlimit|remote\\..*\\.(url|fetch))$"};
}

// What a fetch or pull did in one project.
enum class Kind { unfinished, updated, upToDate, skipped, failed };

struct RunRow {
    Kind kind = Kind::unfinished;
    FailureCause cause = FailureCause::other;
    std::string why;             // why it was skipped or failed
    std::string from, to;        // pull: the commits before and after
    int64_t commits = 0;         // pull: how many it brought
    std::vector<MovedRef> moved;  // fetch: the remote's branches that moved
    std::vector<std::string> locks;  // lock files left in the project
};

// The progress line on standard error: done/total and every project
// running with how long it has run, the longest first.
class Progress {
public:
    Progress(const std::vector<Project>& projects) : projects_(projects), since_(projects.size()) {
        on_ = platform::errIsConsole();
    }
    void show(size_t finished, const std::vector<size_t>& running) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::pair<int64_t, size_t>> ran;  // seconds, project
        for (size_t i : running) {
            if (!since_[i]) since_[i] = now;
            ran.emplace_back(
                std::chrono::duration_cast<std::chrono::seconds>(now - *since_[i]).count(), i);
        }
        std::stable_sort(ran.begin(), ran.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string line = "[" + std::to_string(finished) + "/" +
                           std::to_string(projects_.size()) + "] " + std::string(text::running);
        // One line of a narrow terminal at most: the projects that do not
        // fit are counted at its end.
        constexpr size_t kWidth = 78;
        for (size_t k = 0; k < ran.size(); k++) {
            std::string part = (k ? ", " : "") + text::runningFor(projects_[ran[k].second].name,
                                                                  ran[k].first);
            const std::string more = text::moreRunning(ran.size() - k);
            const size_t room = k + 1 < ran.size() ? util::displayWidth(more) + 1 : 0;
            if (util::displayWidth(line) + util::displayWidth(part) + room > kWidth) {
                line += (k ? " " : "") + more;
                break;
            }
            line += part;
        }
        std::string cut;
        size_t width = 0;
        for (size_t i = 0; i < line.size();) {
            const size_t from = i;
            util::nextCodePoint(line, i);
            const std::string_view cp(line.data() + from, i - from);
            width += util::displayWidth(cp);
            if (width > kWidth) break;
            cut.append(cp);
        }
        draw(cut);
    }
    void clear() { draw(""); }

private:
    // The line, blanks over what is left of the one before, and the cursor
    // back at its start.
    void draw(const std::string& line) {
        if (line.empty() && shown_ == 0) return;
        const size_t w = util::displayWidth(line);
        std::string text = "\r" + platform::shownOnConsole(line);
        for (size_t i = w; i < shown_; i++) text += ' ';
        platform::writeErrRaw(text + "\r");
        shown_ = w;
    }
    const std::vector<Project>& projects_;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> since_;
    bool on_ = false;
    size_t shown_ = 0;
};

std::string rowText(const RunRow& r, bool pull) {
    switch (r.kind) {
    case Kind::unfinished:
        return std::string(text::interrupted);
    case Kind::updated: {
        if (pull) return text::pulled(r.from, r.to, r.commits);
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
                  bool pull) {
    auto str = [](const std::string& v) {
        return v.empty() ? std::string("null") : util::jsonString(v);
    };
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
    platform::writeOut(out);
}

// The result lines in name order, then the failures grouped by cause and a
// line that sums up; or the JSON. Exit status 1 only when something failed.
Outcome reportRun(const State& s, const std::vector<Project>& projects,
                  const std::vector<RunRow>& rows, bool pull) {
    size_t count[5] = {};
    for (const RunRow& r : rows) count[size_t(r.kind)]++;
    const size_t failed = count[size_t(Kind::failed)] + count[size_t(Kind::unfinished)];
    if (s.json) {
        printRunJson(projects, rows, pull);
        return outcomeOf(failed == 0);
    }
    std::string out;
    size_t width = 0;
    for (const Project& p : projects) width = std::max(width, util::displayWidth(p.name));
    for (size_t i = 0; i < projects.size(); i++) {
        pad(out, projects[i].name, width);
        out += "  " + rowText(rows[i], pull) + "\n";
    }
    const std::pair<FailureCause, std::string_view> groups[] = {
        {FailureCause::credentials, text::causeCredentials},
        {FailureCause::timedOut, text::causeTimedOut},
        {FailureCause::notFastForward, text::causeNotFastForward},
        {FailureCause::other, text::causeOther},
    };
    for (const auto& [cause, label] : groups) {
        std::string lines;
        for (size_t i = 0; i < projects.size(); i++)
            if (rows[i].kind == Kind::failed && rows[i].cause == cause)
                lines += "  " + projects[i].name + ": " + rows[i].why + "\n";
        if (!lines.empty()) out += std::string(label) + "\n" + lines;
    }
    std::string locks;
    for (size_t i = 0; i < projects.size(); i++)
        for (const std::string& lock : rows[i].locks)
            locks += "  " + projects[i].name + ": " + lock + "\n";
    if (!locks.empty()) out += std::string(text::locksLeft) + "\n" + locks;
    out += text::batchSummary(projects.size(), count[size_t(Kind::updated)],
                              count[size_t(Kind::upToDate)], count[size_t(Kind::skipped)],
                              failed) +
           "\n";
    platform::writeOut(out);
    return outcomeOf(failed == 0);
}

// What is at a path of the project's work tree, for the test of what a
// fast-forward would write over. Anything that cannot be looked at counts
// as something there.
OnDisk onDisk(const std::string& path) {
    const auto kind = platform::entryKind(path);
    if (!kind) return kind.error().notFound ? OnDisk::nothing : OnDisk::file;
    return *kind == platform::EntryKind::dir ? OnDisk::dir : OnDisk::file;
}

std::string underProject(const Project& p, const std::string& rel) {
    std::string path = p.path + std::string(platform::kSep) + rel;
    if (kWindowsPaths) std::replace(path.begin() + p.path.size(), path.end(), '/', '\\');
    return path;
}

// The files and links below a folder of the project, relative to its top;
// a folder that cannot be read counts as one entry.
std::vector<std::string> filesBelow(const Project& p, const std::string& rel) {
    constexpr size_t kEnough = 10000;  // more tell nothing more
    std::vector<std::string> out, folders{rel};
    while (!folders.empty() && out.size() < kEnough) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        const auto listing = platform::readDir(underProject(p, folder));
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

Outcome fetchOrPull(State& s, const Words& words, bool pull) {
    const auto projects = selectProjects(s, tagWords(words, words.size()));
    if (!projects) {
        if (s.json) platform::writeOut("[]\n");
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
    auto failChild = [&](size_t i, const platform::ChildResult& r) {
        if (r.interrupted) return;  // said as interrupted
        fail(i,
             r.startError ? FailureCause::other : failureCause(r.errTail, r.timedOut || r.stalled),
             childFailureText(r, *timeout, *stall));
    };

    // Each project's steps, one child each: its settings (which also tell
    // whether it is a work tree of its own); for fetch the remote's branches
    // before, the fetch and the branches after; for pull its status, the
    // fetch, the upstream's new commit, whether it lies on one line with
    // the current one, what it brings, and the fast-forward.
    enum class Step { settings, probe, status, before, fetch, upstream, count, diff, merge };
    struct Job {
        Step step = Step::settings;
        std::optional<std::string> real;
        std::string gitDir;
        std::optional<platform::ChildResult> held;  // the settings, while git is asked
        EnvVars env;
        RemoteSettings remotes;
        std::string before;  // fetch: the remote's branches before
    };
    std::vector<Job> job(n);
    auto spec = [&](size_t i, std::vector<std::string> gitArgs, const EnvVars& env) {
        platform::ChildSpec c = gitPath->spec((*projects)[i].path, std::move(gitArgs), env);
        c.deadlineMs = uint64_t(*timeout) * 1000;
        return c;
    };
    // What talks to a remote: it shows its progress, which counts as its
    // activity, and is ended when nothing comes for the stall time. That
    // rule comes a second after the limits of git's own transports (the
    // low-speed limit, ssh's connect timeout, set to the stall time), so
    // that where they apply their words are said.
    auto remoteSpec = [&](size_t i, std::vector<std::string> gitArgs, EnvVars env) {
        gitArgs.insert(gitArgs.begin() + 2, "--progress");
        platform::ChildSpec c = spec(i, std::move(gitArgs), std::move(env));
        c.stallMs = uint64_t(*stall) * 1000 + 1000;
        return c;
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
                             const platform::ChildResult& r) -> std::optional<platform::ChildSpec> {
        // git config ends with 1 when nothing is set: no failure
        if (r.startError || r.interrupted || r.timedOut || (r.status != 0 && r.status != 1)) {
            failChild(i, r);
            return std::nullopt;
        }
        Job& j = job[i];
        j.env = quietGitEnv(r.out, *stall);
        j.remotes = parseRemoteSettings(r.out);
        if (!pull) {
            if (!j.remotes.hasRemote) {
                skip(i, std::string(text::noRemote));
                return std::nullopt;
            }
            j.step = Step::before;
            return remoteBranches(i);
        }
        j.step = Step::status;
        return spec(i, {"git", "status", "--porcelain=v2", "--branch", "--untracked-files=no"}, {});
    };
    // What keeps pull from a project, said as the reason it was skipped.
    auto whySkipped = [&](size_t i, const GitStatus& st) -> std::optional<std::string> {
        const Project& p = (*projects)[i];
        const Job& j = job[i];
        if (!j.gitDir.empty()) {
            // relative to the project folder unless absolute ("/x", "C:/x")
            std::string dir = j.gitDir;
            const bool absolute = dir[0] == '/' || dir[0] == '\\' || (dir.size() > 1 && dir[1] == ':');
            if (!absolute) dir = p.path + std::string(platform::kSep) + dir;
            for (const auto& [file, what] : kInProgress)
                if (platform::statPath(dir + std::string(platform::kSep) + std::string(file)).ok())
                    return text::inProgressSkipped(what);
        }
        if (!st.branch) return std::string(text::detachedSkipped);
        if (!st.head) return std::string(text::noCommitSkipped);
        if (!st.upstream)
            return std::string(j.remotes.hasRemote ? text::noUpstream : text::noRemote);
        if (!st.ahead) return std::string(text::upstreamGone);
        if (st.blocksPull()) return std::string(text::dirtySkipped);
        return std::nullopt;
    };

    std::vector<platform::ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < n; i++) {
        if (!hasGitEntry((*projects)[i])) {
            fail(i, FailureCause::other, std::string(text::notAWorkTree));
            continue;
        }
        job[i].real = realFolder((*projects)[i]);
        projectOf.push_back(i);
        specs.push_back(spec(i, settingsArgs(), setupTraceEnv()));
    }
    Progress progress(*projects);
    std::vector<size_t> runningProjects;
    platform::runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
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
                return fetchSpec(i);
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
                    [&](const std::string& rel) { return onDisk(underProject(p, rel)); },
                    [&](const std::string& rel) { return filesBelow(p, rel); }, kWindowsPaths);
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
            rows[i].locks = lockFilesIn((*projects)[i].path);
    return reportRun(s, *projects, rows, pull);
}

}  // namespace

// zv status [--json] [tag...]
Outcome statusCommand(State& s, const Words& words) {
    const auto projects = selectProjects(s, tagWords(words, words.size()));
    if (!projects) {
        if (s.json) platform::writeOut("[]\n");
        return Outcome::failed;
    }
    const auto jobs = setting(s, "jobs", s.config.many.jobs, defaultJobs());
    if (!jobs) return Outcome::failed;
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;

    std::vector<StatusRow> rows(projects->size());
    std::vector<platform::ChildSpec> specs;
    std::vector<std::optional<std::string>> real(projects->size());
    // A status whose trace does not tell the work tree waits here while
    // git is asked for it.
    std::vector<std::optional<platform::ChildResult>> held(projects->size());
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < projects->size(); i++) {
        if (!hasGitEntry((*projects)[i])) {
            rows[i].error = std::string(text::notAWorkTree);
            continue;
        }
        real[i] = realFolder((*projects)[i]);
        specs.push_back(gitPath->spec((*projects)[i].path, statusArgs(), setupTraceEnv()));
        projectOf.push_back(i);
    }
    auto take = [&](size_t i, const platform::ChildResult& r) {
        StatusRow& row = rows[i];
        if (r.startError || r.interrupted || r.status != 0)
            row.error = childFailureText(r);
        else
            row.st = parseGitStatus(r.out);
    };
    const bool interrupted = platform::runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
            const size_t i = projectOf[k];
            if (held[i]) {  // git's answer to which work tree it takes
                if (r.interrupted)
                    rows[i].error = std::string(text::interrupted);
                else if (ownWorkTreeAsked(r, real[i]))
                    take(i, *held[i]);
                else
                    rows[i].error = std::string(text::notAWorkTree);
                return std::nullopt;
            }
            const auto own = ownWorkTreeTraced(r, real[i]);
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
    if (s.json)
        printStatusJson(*projects, rows);
    else
        printStatusTable(*projects, rows);
    bool failed = false;
    for (const auto& row : rows) failed = failed || !row.st;
    return outcomeOf(!failed);
}

// zv fetch [tag...]
Outcome fetchCommand(State& s, const Words& words) { return fetchOrPull(s, words, false); }

// zv pull [tag...]
Outcome pullCommand(State& s, const Words& words) { return fetchOrPull(s, words, true); }

// zv each [tag...] -- <program> [args...]
Outcome eachCommand(State& s, const Words& words) {
    const auto dashes = std::find(words.begin(), words.end(), "--");
    if (dashes == words.end() || dashes + 1 == words.end() || (dashes + 1)->empty()) {
        platform::printLine(text::askProgram);
        return Outcome::failed;
    }
    const size_t at = size_t(dashes - words.begin());
    const auto projects = selectProjects(s, tagWords(words, at));
    if (!projects) return Outcome::failed;
    const auto jobs = setting(s, "jobs", s.config.many.jobs, defaultJobs());
    if (!jobs) return Outcome::failed;
    // A name with a folder is taken from the current folder, not from each
    // project's; a bare name only from PATH.
    const std::string& word = words[at + 1];
    auto program = platform::hasFolder(word) ? platform::absolutePath(word)
                                             : platform::programPath(word);
    if (!program) {
        platform::printLine(program.error().text);
        return Outcome::failed;
    }

    // Only where git takes the project's own folder for its work tree: a
    // git command run there then works on that project.
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;
    const std::vector<bool> own = ownWorkTrees(*gitPath, *projects, size_t(*jobs));

    // Output keeps the order of the projects: the first project not yet
    // done (the head) is printed as it comes, the others wait in spools,
    // so that a program that prints without end costs no memory. Each
    // block is the project's name, its output, then how it ended.
    const size_t n = projects->size();
    std::vector<platform::Spool> waiting(n);
    std::vector<char> lastByte(n, '\n');
    std::vector<std::optional<std::string>> ending(n);  // the last line, once done
    size_t head = 0, failed = 0;
    auto show = [](std::string_view chunk) { platform::writeOutRaw(chunk); };
    auto header = [&](size_t i) { platform::writeOut(">->- " + (*projects)[i].name + "\n"); };
    // The head and those done after it go out, up to one still running,
    // which becomes the head.
    auto flush = [&] {
        while (head < n && ending[head]) {
            // The program's own output goes as it is (its colours too); the
            // lines around it are the tool's.
            waiting[head].replay(show);
            if (lastByte[head] != '\n') platform::writeOutRaw("\n");
            platform::writeOut(*ending[head] + "\n");
            if (++head < n) header(head);
        }
        if (head < n) waiting[head].replay(show);
    };
    auto endOf = [&](size_t i, const platform::ChildResult& r) {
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

    std::vector<platform::ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < n; i++) {
        if (!own[i]) {
            platform::ChildResult r;
            r.startError = Error{std::string(text::notAWorkTree)};
            endOf(i, r);
            continue;
        }
        projectOf.push_back(i);
        platform::ChildSpec c;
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
    platform::runChildren(std::move(specs), size_t(*jobs),
                          [&](size_t k, platform::ChildResult&& r)
                              -> std::optional<platform::ChildSpec> {
                              endOf(projectOf[k], r);
                              flush();
                              return std::nullopt;
                          });
    // Projects never started (an interrupt) are said as such.
    for (size_t i = head; i < n; i++) {
        if (ending[i]) continue;
        platform::ChildResult r;
        r.interrupted = true;
        endOf(i, r);
    }
    flush();
    platform::printLine(text::runSummary(n, failed));
    return outcomeOf(failed == 0);
}

}  // namespace zv::app
