// zv each: the user's program run in every chosen project where git takes
// the project's folder for its work tree, several at once, its output in
// project order.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/texts.h"
#include "git/git_status.h"
#include "repos/batch.h"
#include "repos/commands.h"
#include "space/space.h"

namespace zv::app {
namespace {

// Whether the program runs in the project: where git takes its folder for
// the work tree (its row `done`), and with --dirty only where there is
// work of its own.
struct EachJob : BatchJob {
    System* system = nullptr;
    bool clean = false;  // --dirty: nothing of its own, so left out
    GitStatus st;        // --dirty: its status, once read
    UnpushedQuestion unpushed;
    LocalAddresses* addresses = nullptr;  // the run's

    // Unpushed branches that cannot be judged keep it, as a status that
    // cannot be read does.
    void judged() {
        const auto& v = unpushed.verdict();
        clean = !unpushed.failure() &&
                !hasOwnWork(st, operationInProgress(*system, *this).has_value(), v ? v->branches.size() : 0);
        end(RowKind::done);
    }
};

Next<EachJob> ownWorkTree(EachJob& j, ChildResult&) {
    j.end(RowKind::done);
    return {};
}

void notAWorkTree(EachJob& j) { j.fail(FailureCause::other, std::string(text::notAWorkTree)); }

// A status that cannot be read keeps the project: it fails as it would
// without --dirty. A git that never ran (or was ended) told nothing of the
// work tree it takes: the program does not run there, as without --dirty,
// where git is asked and cannot answer either.
Next<EachJob> readClean(EachJob& j, ChildResult& r) {
    if (r.startError || r.interrupted || r.timedOut) {
        notAWorkTree(j);
        return {};
    }
    if (childFailed(r)) {
        j.end(RowKind::done);
        return {};
    }
    j.st = parseGitStatus(r.out);
    startUnpushed(*j.system, *j.addresses, j, j.st, j.unpushed);
    return askUnpushed(j);
}

// Output keeps the order of the projects: the first project not yet done
// (the head) is printed as it comes, the others wait in spools, so that a
// program that prints without end costs no memory. Each block is the
// project's name, its output, then how it ended. Compact, a project whose
// program ended well having printed at most one line is one line, its
// name and that line: the head's output waits too until a second line
// begins (the block form then) or the program ends.
class EachOutput {
public:
    EachOutput(const std::vector<EachJob>& jobs, bool compact)
        : jobs_(jobs), waiting_(jobs.size()), lastByte_(jobs.size(), '\n'),
          newlines_(jobs.size()), well_(jobs.size()), ending_(jobs.size()), compact_(compact) {}

    size_t failed() const { return failed_; }
    bool ended(size_t i) const { return ending_[i].has_value(); }
    size_t head() const { return head_; }

    // What the program in project i wrote.
    void take(size_t i, std::string_view chunk) {
        if (chunk.empty()) return;
        lastByte_[i] = chunk.back();
        newlines_[i] += size_t(std::count(chunk.begin(), chunk.end(), '\n'));
        if (i == head_ && open_) {
            show(chunk);
            return;
        }
        waiting_[i].append(chunk);
        if (i == head_ && lines(i) > 1) openHead();
    }

    void start() {
        if (jobs_.empty()) return;
        if (!compact_) openHead();
        flush();
    }

    // The head and those done after it go out, up to one still running,
    // which becomes the head.
    void flush() {
        const size_t n = jobs_.size();
        while (head_ < n && ending_[head_]) {
            if (!open_ && well_[head_] && lines(head_) <= 1) {
                oneLine(head_);
            } else {
                if (!open_) openHead();
                // The program's own output goes as it is (its colours too);
                // the lines around it are the tool's.
                waiting_[head_].replay(show);
                if (lastByte_[head_] != '\n') out::textRaw("\n");
                out::text(*ending_[head_] + "\n");
            }
            open_ = false;
            if (++head_ < n && (!compact_ || lines(head_) > 1)) openHead();
        }
        if (head_ < n && open_) waiting_[head_].replay(show);
    }

    void end(size_t i, const ChildResult& r) {
        const bool bad = r.startError || r.interrupted || r.status != 0;
        failed_ += bad;
        well_[i] = !bad;
        std::string line = "<-<- " + jobs_[i].project->name + "  ";
        if (r.interrupted)
            line += text::interrupted;
        else if (r.startError)
            line += r.startError->text;
        else if (r.status != 0)
            line += text::exitedWith(r.status);
        else
            line += text::eachDone;
        ending_[i] = std::move(line);
    }

private:
    static void show(std::string_view chunk) { out::textRaw(chunk); }

    // The lines project i's program has begun.
    size_t lines(size_t i) const { return newlines_[i] + (lastByte_[i] != '\n'); }

    // The head's name, then its output as it comes.
    void openHead() {
        out::text(">->- " + jobs_[head_].project->name + "\n");
        open_ = true;
        waiting_[head_].replay(show);
    }

    // The project's name and its one line, without the line's end (a
    // "\r\n" too): the blanks and breaks at the end of what it printed
    // are held back until something follows them, and so dropped.
    void oneLine(size_t i) {
        out::text(jobs_[i].project->name + ": ");
        std::string held;
        waiting_[i].replay([&](std::string_view chunk) {
            const size_t kept = chunk.find_last_not_of("\r\n");
            if (kept == std::string_view::npos) {
                held.append(chunk);
                return;
            }
            show(held);
            show(chunk.substr(0, kept + 1));
            held.assign(chunk.substr(kept + 1));
        });
        out::text("\n");
    }

    const std::vector<EachJob>& jobs_;
    std::vector<Spool> waiting_;
    std::vector<char> lastByte_;
    std::vector<size_t> newlines_;
    std::vector<char> well_;                          // ended with status 0
    std::vector<std::optional<std::string>> ending_;  // the last line, once done
    size_t head_ = 0, failed_ = 0;
    bool compact_ = false;
    bool open_ = false;  // the head's name is out and its output goes as it comes
};

// Runs the program in the projects where it may run; the others end at
// once as no work tree.
Outcome runProgram(System& system, const std::vector<EachJob>& jobs, size_t parallel,
                   const std::string& program, const Args& command, bool compact) {
    EachOutput output(jobs, compact);
    std::vector<ChildSpec> specs;
    std::vector<size_t> projectOf;
    for (size_t i = 0; i < jobs.size(); i++) {
        if (jobs[i].kind != RowKind::done) {
            ChildResult r;
            r.startError = Error{std::string(text::notAWorkTree)};
            output.end(i, r);
            continue;
        }
        projectOf.push_back(i);
        ChildSpec c;
        c.program = program;
        c.args = command;
        c.dir = jobs[i].project->path;
        c.mergeErr = true;
        // git in a project works on that project
        c.unset = gitLocationVariables();
        c.output = [&output, i](std::string_view chunk) { output.take(i, chunk); };
        specs.push_back(std::move(c));
    }
    output.start();
    // The program is the user's, not git: it runs as it is, without the
    // runner's guards.
    system.runChildren(
        std::move(specs), parallel,
        [&](size_t k, ChildResult&& r) -> std::optional<ChildSpec> {
            output.end(projectOf[k], r);
            output.flush();
            return std::nullopt;
        },
        {});
    // Projects never started (an interrupt) are said as such.
    for (size_t i = output.head(); i < jobs.size(); i++) {
        if (output.ended(i)) continue;
        ChildResult r;
        r.interrupted = true;
        output.end(i, r);
    }
    output.flush();
    out::line(text::runSummary(jobs.size(), output.failed()));
    return outcomeOf(output.failed() == 0);
}

}  // namespace

Outcome runEach(State& s, const std::vector<Project>& projects, bool onlyDirty,
                std::optional<bool> compact, const Args& command) {
    const auto settings = batchSettings(s, {cfg::Key::jobs});
    // Without --compact or --no-compact the setting decides; a wrong one
    // stops the run, as a wrong number does, even where an option decides,
    // and is said beside a wrong number, so that one run shows both.
    const auto compactSetting = cfg::readSetting(s.config, cfg::Key::eachcompact);
    if (!compactSetting) out::line(compactSetting.error().text);
    if (!settings || !compactSetting) return Outcome::failed;
    if (!compact) compact = *compactSetting == "yes";
    // A name with a folder is taken from the current folder, not from each
    // project's; a bare name only from PATH.
    const std::string& word = command[0];
    System& system = *s.system;
    auto program = hasFolder(word) ? system.absolutePath(word) : system.programPath(word);
    if (!program) {
        out::line(program.error().text);
        return Outcome::failed;
    }
    // Only where git takes the project's own folder for its work tree: a
    // git command run there then works on that project.
    const auto git = batchGit(s);
    if (!git) return Outcome::failed;
    std::vector<EachJob> jobs = jobsOf<EachJob>(projects);
    LocalAddresses addresses;
    for (EachJob& j : jobs) {
        j.system = &system;
        j.addresses = &addresses;
    }
    const size_t parallel = size_t(settings->jobs);
    const Next<EachJob> first =
        onlyDirty ? Next<EachJob>{GitCall{statusArgs()}, &readClean} : Next<EachJob>{{}, &ownWorkTree};
    const bool interrupted = runSteps(*git, jobs, {.jobs = parallel, .limits = {}, .progress = false}, first,
                                      &notAWorkTree);
    // With --dirty only those with work of their own, and those that
    // cannot be told (which fail as they would without it).
    if (onlyDirty) {
        if (interrupted) {
            out::line(text::interrupted);
            return Outcome::failed;
        }
        std::erase_if(jobs, [](const EachJob& j) { return j.clean; });
    }
    return runProgram(system, jobs, parallel, *program, command, *compact);
}

}  // namespace zv::app
