// The commands that work in many projects at once: status, fetch, pull and
// each. Projects are the folders of `_home`, or those that carry every tag
// named; their children run several at once and their results come out in
// project-name order.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/choose.h"
#include "app/git_runner.h"
#include "app/git_status.h"
#include "app/names.h"
#include "app/space.h"
#include "app/texts.h"
#include "platform/children.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/json.h"
#include "util/unicode.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Defaults that suit a laptop.
constexpr int64_t kFetchJobs = 4;
// The fallback for `timeout`. It bounds one child, not a project's whole run: a pull starts up to
// three children in turn, and each gets the full time.
constexpr int64_t kTimeoutSeconds = 300;
constexpr int64_t kStallSeconds = 30;
constexpr int64_t kMaxDefaultJobs = 8;
// git's low-speed limit, bytes a second, when the user set none.
constexpr std::string_view kLowSpeedLimit = "1000";

// A message: among the lines, or apart from the JSON.
void say(const State& s, std::string_view line) {
    // With `--json` standard output must hold nothing but the JSON, so the message goes to
    // standard error.
    if (!s.json) return platform::printLine(line);
    std::string text(line);
    text += '\n';
    platform::writeErr(text);
}

// The path has no separator at its end; code that looks inside the folder adds one.
struct Project {
    std::string name;
    std::string path;
};

// The folders of `_home` (or those named with -p/--project) that carry
// every tag word, in byte order of name. A missing tag or project is said
// and selects nothing.
std::optional<std::vector<Project>> selectProjects(const State& s, const Args& words) {
    // Nothing selected and a failed selection differ: an empty list is a valid answer when no
    // project carries the tags, while nullopt means that the reason has been said and the command
    // must stop. The order of this listing is kept to the end, and the results are later printed
    // by index in that order.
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
        // The name is checked before it becomes part of a path, so a tag such as "../x" is never
        // read from disk. The empty listing only fills the slot, since `missing` then ends the
        // selection.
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
    // Tested only after both loops, so that one run names each missing tag and project.
    if (missing) return std::nullopt;
    std::vector<Project> out;
    std::string shortcut;
    for (const std::string& name : known) {
        if (!choice.projects.empty() &&
            std::find(choice.projects.begin(), choice.projects.end(), name) == choice.projects.end())
            continue;
        // With the tags "work" and "cli", the project "zv" needs "zv.lnk" in both folders. Without
        // tags the loop does not run and the project stays selected.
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
    // The callers give up on nullopt before they start a child, so a bad setting leaves the
    // projects untouched.
    auto n = cfg::positiveSetting(key, value, fallback);
    if (!n) {
        say(s, n.error().text);
        return std::nullopt;
    }
    return *n;
}

int64_t defaultJobs() {
    // One job for each processor, up to the limit: 4 processors give 4 jobs, 16 give 8.
    return std::min<int64_t>(kMaxDefaultJobs, int64_t(platform::processorCount()));
}

// Looked up once for a command; the runner then makes the child specs for the selected projects.
std::optional<GitRunner> git(const State& s) {
    auto found = platform::programPath("git");
    if (!found) {
        say(s, found.error().text);
        return std::nullopt;
    }
    return GitRunner(*found, s.spaceHomePath);
}

bool isWorkTree(const Project& p) {
    // `.git` may be a folder or a file, as it is in linked worktrees and submodules, so any kind
    // of entry will do.
    return platform::statPath(p.path + std::string(platform::kSep) + ".git").ok();
}

// Pads the text with blanks to the width, in terminal columns.
void pad(std::string& line, std::string_view text, size_t width) {
    // Text wider than the width is kept whole; "ab" padded to 5 gets three blanks.
    line.append(text);
    for (size_t w = util::displayWidth(text); w < width; w++) line.push_back(' ');
}

// The tags are the words after the command word, up to `--`.
Args tagWords(const Args& args, size_t end) {
    // In "zv each work -- make" the dashes are at index 3, so the range from 2 up to 3 gives just
    // "work".
    return Args(args.begin() + std::min<size_t>(2, args.size()),
                args.begin() + std::max<size_t>(2, std::min(end, args.size())));
}

// ---- status ----

struct StatusRow {
    // Empty until git's answer has been parsed. A row that is still empty when the results are
    // printed counts as failed, and `error` tells why.
    std::optional<GitStatus> st;
    std::string error;
};

std::vector<std::string> statusArgs() {
    // The porcelain format is the one git keeps stable for scripts. `--branch` adds the upstream,
    // which pull's check needs as well, so both commands share these arguments.
    return {"git", "status", "--porcelain=v2", "--branch", "--show-stash"};
}

// Three changed files give "M3". Zero gives an empty text, which lets the table drop a column that
// no project fills.
std::string countField(char mark, int64_t n) {
    return n ? std::string(1, mark) + std::to_string(n) : std::string();
}

void printStatusJson(const std::vector<Project>& projects, const std::vector<StatusRow>& rows) {
    auto str = [](const std::optional<std::string>& v) {
        return v ? util::jsonString(*v) : std::string("null");
    };
    // An unknown number becomes null and not 0: a branch without an upstream is not the same as
    // one that is level with it.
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
            // A failed project has the same keys as the others, with null for what is unknown, so
            // that a reader cannot take it for a project without changes.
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
    // NO_COLOR counts only when it is set and not empty. Even without it, colours need a console
    // that shows them.
    const bool colour = !(noColour && *noColour) && platform::consoleShowsColours();
    constexpr size_t kCols = 9;
    std::vector<std::array<std::string, kCols>> cells(projects.size());
    // These count projects, not files or commits: a project five commits ahead adds 1 to `ahead`.
    size_t dirty = 0, ahead = 0, behind = 0, failed = 0;
    for (size_t i = 0; i < projects.size(); i++) {
        auto& c = cells[i];
        c[0] = projects[i].name;
        if (!rows[i].st) {
            failed++;
            continue;
        }
        const GitStatus& st = *rows[i].st;
        // A detached head has no branch and is shown by the first seven digits of its commit; with
        // neither, the cell stays blank.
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
    // Measured after the cells took their final text, because making a name fit for the console
    // can change its width.
    std::array<size_t, kCols> width{};
    for (const auto& c : cells)
        for (size_t k = 0; k < kCols; k++) width[k] = std::max(width[k], util::displayWidth(c[k]));
    // One entry for each column, in the order of `cells`; the name in column 0 has no colour.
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
            // The error stands in place of the columns and has no part in their widths, so a long
            // message does not push the other rows apart.
            line += colour ? platform::shownOnConsole(rows[i].error) : rows[i].error;
            if (colour) line += "\x1b[0m";
        } else {
            for (size_t k = 1; k < kCols; k++) {
                // No project has anything in this column, so its gap is left out too.
                if (width[k] == 0) continue;
                line += "  ";
                if (colour && !cells[i][k].empty()) line += kColour[k];
                line += cells[i][k];
                if (colour && !cells[i][k].empty()) line += "\x1b[0m";
                // The blanks are counted from the cell and not from the line, since the colour
                // codes in the line take up no columns on the screen.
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

// What a project's own git settings are read by: its config with all it
// includes (a per-identity ssh command set for some folders is common),
// the user's and the system's.
std::vector<std::string> userSettingsArgs() {
    // Git compares the pattern with lower-case section and variable names, hence the spelling. It
    // prints the key before the value, and quietGitEnv looks for that key.
    return {"git", "config", "--get-regexp", "^(core\\.sshcommand|http\\.lowspeedlimit)$"};
}

// The project's environment: ssh in batch mode and a transfer that stalls
// fails, unless the user set their own ssh command or low-speed limit (in
// the environment, or in `config`, what the project's settings printed).
EnvVars quietGitEnv(std::string_view config, int64_t stall) {
    // Git lets these variables win over its config, so setting them blindly would override the
    // user's own choice there. The two decisions are independent: a user with only an ssh command
    // still gets the speed limit.
    EnvVars vars;
    const std::string lower = util::lower(std::string(config));
    const bool userSsh = std::getenv("GIT_SSH_COMMAND") || std::getenv("GIT_SSH") ||
                         lower.find("core.sshcommand") != std::string::npos;
    const bool userSpeed = std::getenv("GIT_HTTP_LOW_SPEED_LIMIT") ||
                           lower.find("http.lowspeedlimit") != std::string::npos;
    // In batch mode ssh fails where it would otherwise ask for a password or passphrase. With
    // several children at once, such a question would hold up a job until its deadline.
    if (!userSsh)
        vars.emplace_back("GIT_SSH_COMMAND",
                          "ssh -o BatchMode=yes -o ConnectTimeout=" + std::to_string(stall));
    // Git needs both values: with a stall of 30 it gives up on a transfer that stays below 1000
    // bytes a second for 30 seconds.
    if (!userSpeed) {
        vars.emplace_back("GIT_HTTP_LOW_SPEED_LIMIT", std::string(kLowSpeedLimit));
        vars.emplace_back("GIT_HTTP_LOW_SPEED_TIME", std::to_string(stall));
    }
    return vars;
}

// Three lists with one slot for each project, by its index in the selection. `cause` and `why`
// mean something only where `ok` holds false.
struct Outcomes {
    std::vector<std::optional<bool>> ok;  // none: not finished
    std::vector<FailureCause> cause;
    std::vector<std::string> why;
};

// The progress line on standard error: done/total and what is running.
class Progress {
public:
    // When standard error goes to a file or pipe, `on_` stays false and nothing is drawn, so no
    // control characters end up there.
    Progress(const std::vector<Project>& projects) : projects_(projects) {
        on_ = platform::errIsConsole();
    }
    void show(size_t finished, const std::vector<size_t>& running) {
        if (!on_) return;
        std::string line = "[" + std::to_string(finished) + "/" +
                           std::to_string(projects_.size()) + "] " + std::string(text::running);
        for (size_t i = 0; i < running.size(); i++) {
            if (i) line += ", ";
            line += projects_[running[i]].name;
        }
        // One line of a narrow terminal at most.
        std::string cut;
        // The line is cut between code points, never inside one, and is measured in columns: a
        // two-column character that would start at column 78 is left out whole.
        size_t width = 0;
        for (size_t i = 0; i < line.size();) {
            const size_t from = i;
            util::nextCodePoint(line, i);
            const std::string_view cp(line.data() + from, i - from);
            width += util::displayWidth(cp);
            if (width > 78) break;
            cut.append(cp);
        }
        draw(cut);
    }
    void clear() { draw(""); }

private:
    // The line, blanks over what is left of the one before, and the cursor
    // back at its start.
    void draw(const std::string& line) {
        // Nothing was drawn, so there is nothing to wipe; this also keeps clear() silent when
        // progress is off.
        if (line.empty() && shown_ == 0) return;
        const size_t w = util::displayWidth(line);
        std::string text = "\r" + platform::shownOnConsole(line);
        // If the last line took 40 columns and this one takes 25, 15 blanks cover the rest.
        for (size_t i = w; i < shown_; i++) text += ' ';
        platform::writeErrRaw(text + "\r");
        shown_ = w;
    }
    // Only a reference, so the list must outlive this object.
    const std::vector<Project>& projects_;
    bool on_ = false;
    size_t shown_ = 0;
};

// The result lines in name order, then the failures grouped by cause.
Outcome reportRun(const std::vector<Project>& projects, const Outcomes& o) {
    std::string out;
    size_t failed = 0, width = 0;
    for (const Project& p : projects) width = std::max(width, util::displayWidth(p.name));
    for (size_t i = 0; i < projects.size(); i++) {
        pad(out, projects[i].name, width);
        out += "  ";
        // Must come before the value is read. An interrupted project counts as failed but has no
        // cause, so it appears in none of the groups below.
        if (!o.ok[i]) {
            out += std::string(text::interrupted) + "\n";
            failed++;
        } else if (*o.ok[i]) {
            out += std::string(text::fetched) + "\n";
        } else {
            out += std::string(text::failedWord) + "\n";
            failed++;
        }
    }
    const std::pair<FailureCause, std::string_view> groups[] = {
        {FailureCause::credentials, text::causeCredentials},
        {FailureCause::timedOut, text::causeTimedOut},
        {FailureCause::notFastForward, text::causeNotFastForward},
        {FailureCause::dirty, text::causeDirty},
        {FailureCause::other, text::causeOther},
    };
    // The groups come out in the order of the table, and a cause that no project has leaves out
    // its heading too.
    for (const auto& [cause, label] : groups) {
        std::string lines;
        for (size_t i = 0; i < projects.size(); i++)
            if (o.ok[i] && !*o.ok[i] && o.cause[i] == cause)
                lines += "  " + projects[i].name + ": " + o.why[i] + "\n";
        if (!lines.empty()) out += std::string(label) + "\n" + lines;
    }
    out += text::runSummary(projects.size(), failed) + "\n";
    platform::writeOut(out);
    return outcomeOf(failed == 0);
}

Outcome fetchOrPull(State& s, const Args& args, bool pull) {
    const auto projects = selectProjects(s, tagWords(args, args.size()));
    if (!projects) return Outcome::failed;
    // All three are read before any is tested, so each bad setting is said in the same run.
    const auto jobs = setting(s, "fetchjobs", s.config.many.fetchjobs, kFetchJobs);
    const auto timeout = setting(s, "timeout", s.config.many.timeout, kTimeoutSeconds);
    const auto stall = setting(s, "stalltime", s.config.many.stalltime, kStallSeconds);
    if (!jobs || !timeout || !stall) return Outcome::failed;
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;

    const size_t n = projects->size();
    Outcomes o{std::vector<std::optional<bool>>(n), std::vector<FailureCause>(n),
               std::vector<std::string>(n)};
    auto fail = [&](size_t i, FailureCause cause, std::string why) {
        o.ok[i] = false;
        o.cause[i] = cause;
        o.why[i] = std::move(why);
    };
    std::vector<platform::ChildSpec> specs;
    // Maps a child's index to its project's, as projects without `.git` get no child: with a, b
    // and c where b has none, it holds 0 and 2, and child 1 belongs to c. A follow-up child is
    // looked up by the index of the one it follows.
    std::vector<size_t> projectOf;
    auto spec = [&](size_t i, std::vector<std::string> gitArgs, EnvVars env) {
        platform::ChildSpec c = gitPath->spec((*projects)[i].path, std::move(gitArgs), env);
        c.deadlineMs = uint64_t(*timeout) * 1000;
        return c;
    };
    // Each project's settings are read first; for pull its status comes
    // next, and the pull follows only where it may run.
    enum class Step { settings, first, pull };
    // What the project's current child is doing. `first` is the fetch itself or, for pull, the
    // status that decides whether to go on. The result handler moves a project forward by
    // returning the next child, or ends it with nullopt.
    std::vector<Step> step(n, Step::settings);
    std::vector<EnvVars> envOf(n);
    for (size_t i = 0; i < n; i++) {
        if (!isWorkTree((*projects)[i])) {
            fail(i, FailureCause::other, std::string(text::notAWorkTree));
            continue;
        }
        projectOf.push_back(i);
        specs.push_back(spec(i, userSettingsArgs(), {}));
    }
    Progress progress(*projects);
    std::vector<size_t> runningProjects;
    platform::runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
            const size_t i = projectOf[k];
            // The exit status is deliberately not tested here. A child that could not start, was
            // interrupted or ran out of time falls through to the failure handling below.
            if (step[i] == Step::settings && !r.startError && !r.interrupted && !r.timedOut) {
                // git config ends with 1 when nothing is set: no failure
                step[i] = Step::first;
                // Kept for the project, because the pull after the status needs the same
                // environment.
                envOf[i] = quietGitEnv(r.out, *stall);
                return spec(i, pull ? statusArgs() : std::vector<std::string>{"git", "fetch", "--prune"},
                            envOf[i]);
            }
            // The exit status is trusted only when the child started and ran to its own end.
            const bool ok = !r.startError && !r.interrupted && !r.timedOut && r.status == 0;
            if (pull && step[i] == Step::first && ok) {
                const GitStatus st = parseGitStatus(r.out);
                // Without an upstream git would not know what to pull from, so the project fails
                // here with a plain reason.
                if (!st.upstream) {
                    fail(i, FailureCause::other, std::string(text::noUpstream));
                    return std::nullopt;
                }
                // A project skipped for its changes still counts as failed, so the summary and the
                // command's outcome show that it was not updated.
                if (st.blocksPull()) {
                    fail(i, FailureCause::dirty, std::string(text::dirtySkipped));
                    return std::nullopt;
                }
                // Without this step the pull's output would come back here and be parsed as a
                // status.
                step[i] = Step::pull;
                // With `--ff-only` git refuses when the branches have diverged, so no merge commit
                // is made behind the user's back.
                return spec(i, {"git", "pull", "--ff-only"}, envOf[i]);
            }
            if (ok) {
                // Reached by a finished fetch or a finished pull; pull's own status has returned
                // before this point.
                o.ok[i] = true;
            } else if (!r.interrupted) {
                // An interrupted child leaves `ok` empty, which the report shows as interrupted. A
                // start error has no output from git to sort by, so its cause is `other`.
                fail(i, r.startError ? FailureCause::other : failureCause(r.errTail, r.timedOut),
                     childFailureText(r));
            }
            return std::nullopt;
        },
        [&](size_t finished, const std::vector<size_t>& running) {
            runningProjects.clear();
            for (size_t k : running) runningProjects.push_back(projectOf[k]);
            // Projects that got no child count as finished: with 10 projects, 2 of them not work
            // trees, 3 finished children show as 5/10.
            progress.show(finished + (n - projectOf.size()), runningProjects);
        });
    // Must come before the report, or its first line would be written over what is left of the
    // progress line.
    progress.clear();
    return reportRun(*projects, o);
}

}  // namespace

// zv status [--json] [tag...]
Outcome statusCommand(State& s, const Args& args) {
    const auto projects = selectProjects(s, tagWords(args, args.size()));
    if (!projects) {
        // A script that reads the JSON gets a valid empty list even when the selection fails.
        if (s.json) platform::writeOut("[]\n");
        return Outcome::failed;
    }
    const auto jobs = setting(s, "jobs", s.config.many.jobs, defaultJobs());
    if (!jobs) return Outcome::failed;
    const auto gitPath = git(s);
    if (!gitPath) return Outcome::failed;

    std::vector<StatusRow> rows(projects->size());
    std::vector<platform::ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < projects->size(); i++) {
        if (!isWorkTree((*projects)[i])) {
            // The project keeps its row and is shown with this reason, though no child is started
            // for it.
            rows[i].error = std::string(text::notAWorkTree);
            continue;
        }
        specs.push_back(gitPath->spec((*projects)[i].path, statusArgs()));
        projectOf.push_back(i);
    }
    const bool interrupted = platform::runChildren(
        std::move(specs), size_t(*jobs),
        [&](size_t k, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
            // Children end in any order; storing by project index keeps the output in name order.
            StatusRow& row = rows[projectOf[k]];
            if (r.startError || r.interrupted || r.status != 0)
                row.error = childFailureText(r);
            else
                row.st = parseGitStatus(r.out);
            return std::nullopt;
        });
    // After an interrupt, projects whose child never started have neither a status nor an error,
    // and would otherwise be shown without a reason.
    if (interrupted)
        for (auto& row : rows)
            if (!row.st && row.error.empty()) row.error = std::string(text::interrupted);
    if (s.json)
        printStatusJson(*projects, rows);
    else
        printStatusTable(*projects, rows);
    bool failed = false;
    // Only a project whose status could not be read makes the command fail; changes in a work tree
    // do not.
    for (const auto& row : rows) failed = failed || !row.st;
    return outcomeOf(!failed);
}

// zv fetch [tag...]
Outcome fetchCommand(State& s, const Args& args) { return fetchOrPull(s, args, false); }

// zv pull [tag...]
Outcome pullCommand(State& s, const Args& args) { return fetchOrPull(s, args, true); }

// zv each [tag...] -- <program> [args...]
Outcome eachCommand(State& s, const Args& args) {
    // The first "--" ends the tags and later ones belong to the program: in "zv each work -- git
    // log -- src" the program is git and its arguments are "log -- src".
    const auto dashes = std::find(args.begin() + std::min<size_t>(2, args.size()), args.end(), "--");
    // The order matters: each test makes sure that the next one has a word to look at.
    if (dashes == args.end() || dashes + 1 == args.end() || (dashes + 1)->empty()) {
        platform::printLine(text::askProgram);
        return Outcome::failed;
    }
    const size_t at = size_t(dashes - args.begin());
    const auto projects = selectProjects(s, tagWords(args, at));
    if (!projects) return Outcome::failed;
    const auto jobs = setting(s, "jobs", s.config.many.jobs, defaultJobs());
    if (!jobs) return Outcome::failed;
    // A name with a folder is taken from the current folder, not from each
    // project's; a bare name only from PATH.
    const std::string& word = args[at + 1];
    // The children run in the projects' folders, so a relative path like "./check.sh" must be made
    // absolute while the current folder is still the user's.
    auto program = platform::hasFolder(word) ? platform::absolutePath(word)
                                             : platform::programPath(word);
    if (!program) {
        platform::printLine(program.error().text);
        return Outcome::failed;
    }

    std::vector<platform::ChildSpec> specs;
    for (const Project& p : *projects) {
        platform::ChildSpec c;
        c.program = *program;
        // The list begins with the program's name as typed, as programs expect; the resolved path
        // goes separately in `program`.
        c.args.assign(dashes + 1, args.end());
        c.dir = p.path;
        // Only `out` is printed later, so the error output has to be merged into it to appear in
        // the project's block.
        c.mergeErr = true;
        // git in a project works on that project
        c.unset = gitLocationVariables();
        // Each project gets exactly one child, so a child's index is its project's and no map is
        // needed.
        specs.push_back(std::move(c));
    }
    // Each project's output goes out whole, in name order, as soon as all
    // before it have gone.
    const size_t n = projects->size();
    std::vector<std::optional<platform::ChildResult>> results(n);
    // `printed` is the index of the next project to print; all before it have gone out.
    size_t printed = 0, failed = 0;
    // Prints from the first project not yet printed up to the first gap. If results come in the
    // order 2, 0, 1, the first prints nothing, the second prints project 0, and the third prints 1
    // and 2.
    auto flush = [&] {
        while (printed < n && results[printed]) {
            const platform::ChildResult& r = *results[printed];
            std::string block = ">->- " + (*projects)[printed].name;
            const bool bad = r.startError || r.interrupted || r.status != 0;
            if (r.interrupted)
                block += "  " + std::string(text::interrupted);
            else if (r.startError)
                block += "  " + r.startError->text;
            else if (r.status != 0)
                block += "  " + text::exitedWith(r.status);
            // The program's own output goes as it is (its colours too);
            // the header line is the tool's.
            platform::writeOut(block + "\n");
            std::string output = r.out;
            // Makes the next header start on a line of its own; empty output adds no blank line.
            if (!output.empty() && output.back() != '\n') output += "\n";
            platform::writeOutRaw(output);
            failed += bad;
            // Frees the output once it is printed, so that only results still waiting for their
            // turn take up memory.
            results[printed].reset();
            printed++;
        }
    };
    platform::runChildren(std::move(specs), size_t(*jobs),
                          [&](size_t i, platform::ChildResult&& r)
                              -> std::optional<platform::ChildSpec> {
                              results[i] = std::move(r);
                              flush();
                              return std::nullopt;
                          });
    // Projects never started (an interrupt) are said as such.
    for (size_t i = printed; i < n; i++) {
        // This result had arrived but was waiting behind a gap; it is kept and printed with its
        // real outcome.
        if (results[i]) continue;
        platform::ChildResult r;
        r.interrupted = true;
        results[i] = std::move(r);
    }
    // With the gaps filled this reaches the last project, so `failed` is complete before the
    // summary uses it.
    flush();
    platform::printLine(text::runSummary(n, failed));
    return outcomeOf(failed == 0);
}

}  // namespace zv::app
