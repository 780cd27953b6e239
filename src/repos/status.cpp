// zv status: every chosen project's branch, how far it is from its
// upstream, and its files by state, in a table or as JSON.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "git/git_status.h"
#include "repos/batch.h"
#include "repos/commands.h"
#include "space/space.h"
#include "util/json.h"
#include "util/unicode.h"

namespace zv::app {
namespace {

// A project's status and its unpushed branches, or why there is none
// (its `why`).
struct StatusJob : BatchJob {
    // Set by showStatus before the steps run; readStatus dereferences both pointers unchecked, so
    // a job must not be started without them.
    System* system = nullptr;
    // Whether this holds a value decides how the row is reported: with one it prints as counts,
    // without one it prints `why` and makes the command fail.
    std::optional<GitStatus> st;
    UnpushedQuestion unpushed;
    LocalAddresses* addresses = nullptr;  // the run's

    // Ends the row once the unpushed question has its outcome. A failure there drops the status
    // already parsed, so the row shows the reason instead of counts that lack their unpushed part.
    void judged() {
        if (const auto& failure = unpushed.failure()) {
            st.reset();
            fail(FailureCause::other, *failure);
            return;
        }
        end(RowKind::done);
    }
    // The unpushed branches; none when they could not be judged.
    const std::optional<Unpushed>& verdict() const { return unpushed.verdict(); }
};

// Reads the answer of the first child. On failure no further step is returned and `st` stays
// empty, which the printers take as an error row.
Next<StatusJob> readStatus(StatusJob& j, ChildResult& r) {
    if (r.startError || r.interrupted || r.status != 0) {
        j.fail(FailureCause::other, childFailureText(r));
        return {};
    }
    j.st = parseGitStatus(r.out);
    // The status has to be parsed first, because the unpushed question starts from it.
    startUnpushed(*j.system, *j.addresses, j, *j.st, j.unpushed);
    return askUnpushed(j);
}

void notAWorkTree(StatusJob& j) { j.fail(FailureCause::other, std::string(text::notAWorkTree)); }

// Zero gives an empty string rather than "+0", so that a column with nothing to tell in any row
// gets width 0 and is left out; 3 with '+' gives "+3".
std::string countField(char mark, int64_t n) {
    return n ? std::string(1, mark) + std::to_string(n) : std::string();
}

// Writes one object a project into a single array, in the order of `jobs`; an empty list gives
// "[]".
void printStatusJson(const std::vector<StatusJob>& jobs) {
    auto str = [](const std::optional<std::string>& v) {
        return v ? util::jsonString(*v) : std::string("null");
    };
    auto num = [](const std::optional<int64_t>& v) {
        return v ? std::to_string(*v) : std::string("null");
    };
    auto list = [](const std::vector<std::string>& names) {
        return util::jsonArray({names.begin(), names.end()});
    };
    std::string out = "[";
    for (size_t i = 0; i < jobs.size(); i++) {
        const StatusJob& r = jobs[i];
        if (i) out += ",";
        out += "{\"name\":" + util::jsonString(r.project->name) +
               ",\"path\":" + util::jsonString(r.project->path);
        if (!r.st) {
            // The same keys as in a row that succeeded, all null but the error, so a reader of the
            // JSON finds one shape in both cases.
            out += ",\"branch\":null,\"head\":null,\"upstream\":null,\"ahead\":null,"
                   "\"behind\":null,\"staged\":null,\"changed\":null,\"untracked\":null,"
                   "\"conflicts\":null,\"stashes\":null,\"unpushed\":null,\"remotes\":null,"
                   "\"error\":" +
                   util::jsonString(r.why) + "}";
            continue;
        }
        const GitStatus& st = *r.st;
        const auto& v = r.verdict();
        // Without a verdict "unpushed" and "remotes" are null, which keeps "not known" apart from
        // an empty list.
        out += ",\"branch\":" + str(st.branch) + ",\"head\":" + str(st.head) +
               ",\"upstream\":" + str(st.upstream) + ",\"ahead\":" + num(st.ahead) +
               ",\"behind\":" + num(st.behind) + ",\"staged\":" + std::to_string(st.staged) +
               ",\"changed\":" + std::to_string(st.changed) +
               ",\"untracked\":" + std::to_string(st.untracked) +
               ",\"conflicts\":" + std::to_string(st.conflicts) +
               ",\"stashes\":" + std::to_string(st.stashes) +
               ",\"unpushed\":" + (v ? list(v->branches) : "null") +
               ",\"remotes\":" + (v ? list(v->remotes) : "null") + ",\"error\":null}";
    }
    out += "]\n";
    out::text(out);
}

// name, branch, +ahead -behind, ^ unpushed branches, S staged, M changed,
// ? untracked, U conflicts, $ stashes, and that it has no remote: each
// column as wide as its widest entry.
void printStatusTable(System& system, const std::vector<StatusJob>& jobs) {
    // NO_COLOR turns colours off only when it is set to something; set but empty it counts as not
    // set.
    const auto noColour = system.environmentVariable("NO_COLOR");
    const bool colour = !(noColour && !noColour->empty()) && out::showsColours();
    constexpr size_t kCols = 11;
    // A failed project fills only its name cell, so its error text, printed in place of the
    // columns, does not widen them for the others.
    std::vector<std::array<std::string, kCols>> cells(jobs.size());
    size_t dirty = 0, ahead = 0, behind = 0, failed = 0;
    for (size_t i = 0; i < jobs.size(); i++) {
        auto& c = cells[i];
        c[0] = jobs[i].project->name;
        if (!jobs[i].st) {
            failed++;
            continue;
        }
        const GitStatus& st = *jobs[i].st;
        // Without a branch the first 7 characters of the head commit stand in for it; with
        // neither, the cell stays empty.
        c[1] = st.branch ? *st.branch : st.head ? st.head->substr(0, 7) : std::string();
        c[2] = countField('+', st.ahead.value_or(0));
        c[3] = countField('-', st.behind.value_or(0));
        const auto& v = jobs[i].verdict();
        c[4] = countField('^', v ? int64_t(v->branches.size()) : 0);
        c[5] = countField('S', st.staged);
        c[6] = countField('M', st.changed);
        c[7] = countField('?', st.untracked);
        c[8] = countField('U', st.conflicts);
        c[9] = countField('$', st.stashes);
        // Said only when there is a verdict: without one, whether the project has remotes is not
        // known.
        if (v && v->remotes.empty()) c[10] = text::statusNoRemote;
        dirty += st.dirty();
        // Counts projects, not commits: one that is 5 ahead adds 1.
        ahead += st.ahead.value_or(0) > 0;
        behind += st.behind.value_or(0) > 0;
    }
    // With colours the lines go out as they are: what they show of names
    // and git's words is made safe for the console here.
    if (colour)
        for (auto& c : cells)
            for (auto& cell : c) cell = out::shown(cell);
    // Measured after the cells were made printable, since that can change their width, and before
    // colour codes are added, which take no room on the screen.
    std::array<size_t, kCols> width{};
    for (const auto& c : cells)
        for (size_t k = 0; k < kCols; k++) width[k] = std::max(width[k], util::displayWidth(c[k]));
    // Indexed by the column numbers used for the cells above; a new column needs its entry here
    // too.
    static constexpr std::string_view kColour[kCols] = {
        "", "\x1b[36m", "\x1b[32m", "\x1b[33m", "\x1b[1;33m", "\x1b[32m",
        "\x1b[31m", "\x1b[90m", "\x1b[1;31m", "\x1b[35m", "\x1b[33m"};
    std::string out;
    for (size_t i = 0; i < jobs.size(); i++) {
        std::string line;
        pad(line, cells[i][0], width[0]);
        if (!jobs[i].st) {
            line += "  ";
            if (colour) line += "\x1b[31m";
            line += colour ? out::shown(jobs[i].why) : jobs[i].why;
            if (colour) line += "\x1b[0m";
        } else {
            for (size_t k = 1; k < kCols; k++) {
                // A column empty in every row goes away together with its gap.
                if (width[k] == 0) continue;
                line += "  ";
                if (colour && !cells[i][k].empty()) line += kColour[k];
                line += cells[i][k];
                if (colour && !cells[i][k].empty()) line += "\x1b[0m";
                // Padded by display width, not bytes, and after the colour is reset: "+5" in a
                // column 3 wide gets one space.
                for (size_t w = util::displayWidth(cells[i][k]); w < width[k]; w++) line += ' ';
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.append(line).push_back('\n');
    }
    // The total is that of the rows shown, so with onlyDirty the projects filtered out are not in
    // it.
    out.append(text::statusSummary(jobs.size(), dirty, ahead, behind, failed)).push_back('\n');
    if (colour)
        out::textRaw(out);
    else
        out::text(out);
}

}  // namespace

Outcome showStatus(State& s, const std::vector<Project>& projects, bool onlyDirty) {
    const auto settings = batchSettings(s, {cfg::Key::jobs});
    if (!settings) return Outcome::failed;
    const auto git = batchGit(s);
    if (!git) return Outcome::failed;
    std::vector<StatusJob> jobs = jobsOf<StatusJob>(projects);
    // One for the whole run, shared by the jobs through their pointers, so it has to outlive
    // runSteps.
    LocalAddresses addresses;
    for (StatusJob& j : jobs) {
        j.system = s.system;
        j.addresses = &addresses;
    }
    runSteps(*git, jobs, {.jobs = size_t(settings->jobs), .limits = {}, .progress = false},
             {GitCall{statusArgs()}, &readStatus},
             &notAWorkTree);
    // An interrupt can come after the status was parsed but before the unpushed branches were
    // judged. Clearing `st` makes such a row say interrupted, and also keeps it through the filter
    // below.
    for (StatusJob& j : jobs)
        if (j.kind == RowKind::unfinished) {
            j.st.reset();
            j.why = std::string(text::interrupted);
        }
    // Only those with work of their own, and those that cannot be told.
    if (onlyDirty)
        std::erase_if(jobs, [&](const StatusJob& j) {
            // A project in the middle of a git operation is looked at as well as its files and
            // unpushed branches; a missing verdict counts as 0 branches.
            return j.st && !hasOwnWork(*j.st, operationInProgress(*s.system, j).has_value(),
                                       j.verdict() ? j.verdict()->branches.size() : 0);
        });
    if (s.json)
        printStatusJson(jobs);
    else
        printStatusTable(*s.system, jobs);
    bool failed = false;
    // Looking only at the rows left is enough, as the filter never removes one without a status: a
    // failure still fails the command under onlyDirty.
    for (const StatusJob& j : jobs) failed = failed || !j.st;
    return outcomeOf(!failed);
}

}  // namespace zv::app
