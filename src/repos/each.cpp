// zv each: the user's program run in every chosen project where git takes
// the project's folder for its work tree, several at once, its output in
// project order.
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
    startUnpushed(*j.system, *j.addresses, j, j.unpushed);
    return askUnpushed(j);
}

// Output keeps the order of the projects: the first project not yet done
// (the head) is printed as it comes, the others wait in spools, so that a
// program that prints without end costs no memory. Each block is the
// project's name, its output, then how it ended.
class EachOutput {
public:
    explicit EachOutput(const std::vector<EachJob>& jobs)
        : jobs_(jobs), waiting_(jobs.size()), lastByte_(jobs.size(), '\n'), ending_(jobs.size()) {}

    size_t failed() const { return failed_; }
    bool ended(size_t i) const { return ending_[i].has_value(); }
    size_t head() const { return head_; }

    // What the program in project i wrote.
    void take(size_t i, std::string_view chunk) {
        if (chunk.empty()) return;
        lastByte_[i] = chunk.back();
        if (i == head_)
            show(chunk);
        else
            waiting_[i].append(chunk);
    }

    void start() {
        if (jobs_.empty()) return;
        header(0);
        flush();
    }

    // The head and those done after it go out, up to one still running,
    // which becomes the head.
    void flush() {
        const size_t n = jobs_.size();
        while (head_ < n && ending_[head_]) {
            // The program's own output goes as it is (its colours too); the
            // lines around it are the tool's.
            waiting_[head_].replay(show);
            if (lastByte_[head_] != '\n') out::textRaw("\n");
            out::text(*ending_[head_] + "\n");
            if (++head_ < n) header(head_);
        }
        if (head_ < n) waiting_[head_].replay(show);
    }

    void end(size_t i, const ChildResult& r) {
        const bool bad = r.startError || r.interrupted || r.status != 0;
        failed_ += bad;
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
    void header(size_t i) { out::text(">->- " + jobs_[i].project->name + "\n"); }

    const std::vector<EachJob>& jobs_;
    std::vector<Spool> waiting_;
    std::vector<char> lastByte_;
    std::vector<std::optional<std::string>> ending_;  // the last line, once done
    size_t head_ = 0, failed_ = 0;
};

// Runs the program in the projects where it may run; the others end at
// once as no work tree.
Outcome runProgram(System& system, const std::vector<EachJob>& jobs, size_t parallel,
                   const std::string& program, const Args& command) {
    EachOutput output(jobs);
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
                const Args& command) {
    const auto settings = batchSettings(s, {cfg::Key::jobs});
    if (!settings) return Outcome::failed;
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
    return runProgram(system, jobs, parallel, *program, command);
}

}  // namespace zv::app
