// zv import: a space made (added to, never cut down) from a manifest. The
// plan (import_plan.h) says what is to be done; here it is done: the
// clones, then the shortcuts, tags and editors, then the report.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/handlers.h"
#include "core/texts.h"
#include "git/git_runner.h"
#include "git/git_urls.h"
#include "repos/batch.h"
#include "repos/import_plan.h"
#include "repos/manifest.h"
#include "space/clone_guard.h"
#include "space/space.h"

namespace zv::app {
namespace {

constexpr size_t kMaxManifestBytes = size_t(16) << 20;
constexpr std::string_view kDryRun = "--dry-run";
constexpr std::string_view kVerbose = "--verbose";

// Reads the manifest file, or standard input for "-".
Result<std::string> manifestText(System& system, const std::string& file) {
    if (file != "-") return system.readFile(file, kMaxManifestBytes);
    return system.readInput(kMaxManifestBytes);
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// What became of each project of the plan.
enum class Fate { present, clash, pending, cloned, failed };

// The shortcuts a project got.
struct Shortcuts {
    bool given = false;  // they were made (or tried)
    bool top = false;    // the one at the top of the space
    std::vector<std::string> tags;
    bool failed = false;  // one could not be made (its lines were printed)
};

struct EntryRun {
    Fate fate = Fate::present;
    FailureCause cause = FailureCause::other;
    std::string why;  // why it failed
    Shortcuts shortcuts;
};

struct ImportRun {
    std::vector<EntryRun> entries;  // as the plan's
    // The steps after a clone that failed, each with git's words.
    std::vector<std::string> afterClone;
    bool interrupted = false;
};

ImportRun startRun(const ImportPlan& plan) {
    ImportRun run;
    for (const ImportEntry& e : plan.entries) {
        EntryRun& r = run.entries.emplace_back();
        switch (e.kind) {
        case ImportKind::clone: r.fate = Fate::pending; break;
        case ImportKind::present: r.fate = Fate::present; break;
        case ImportKind::clash: r.fate = Fate::clash; break;
        case ImportKind::refused:
            r.fate = Fate::failed;
            r.why = e.refusal == ImportRefusal::noRemote ? std::string(text::mfNoOrigin) : e.detail;
            break;
        }
    }
    run.interrupted = plan.interrupted;
    return run;
}

// The clones of a plan. Each name being cloned is locked for the whole
// clone, its git and every step after it that writes in it holding the
// lock too (clone_guard.h); the check only reads the clone, so it runs
// without a process of its own to hold the lock. A clone takes the
// project's name only once git finished it, the check passed and the
// steps after it ran.
class Cloner {
public:
    Cloner(const SpaceModel& space, const GitRunner& runner, int64_t stallSeconds,
           const ImportPlan& plan, ImportRun& run)
        : space_(space), runner_(runner), stall_(stallSeconds), plan_(plan), run_(run),
          env_(quietGitEnv(space.system(), "", stallSeconds)), locks_(plan.entries.size()),
          phase_(plan.entries.size(), Phase::clone), nextStep_(plan.entries.size(), 0),
          checks_(plan.entries.size()) {}

    // The clones' children, each under its name's lock, its folder cleared
    // of what an earlier run left; a name another run clones is skipped.
    std::vector<ChildSpec> start() {
        std::vector<ChildSpec> specs;
        for (size_t i = 0; i < plan_.entries.size() && !plan_.interrupted; i++) {
            if (run_.entries[i].fate != Fate::pending) continue;
            const ManifestProject& p = plan_.entries[i].project;
            auto lock = lockClone(space_, p.name);
            if (!lock || !*lock) {
                if (lock) fail(i, std::string(text::clonedElsewhere), FailureCause::busy);
                else fail(i, lock.error().text, FailureCause::other);
                continue;
            }
            locks_[i] = std::move(*lock);
            const std::string partial = space_.cloneFolder(p.name);
            if (auto removed = space_.system().removeTree(partial); !removed) {
                fail(i, removed.error().text, FailureCause::other);
                continue;
            }
            // In the folder import was run in, as `git clone` typed there:
            // a relative URL means what it means there. Its progress counts
            // as its activity: a clone that says nothing for the stall time
            // is ended; no deadline ends one that goes on.
            const ManifestRemote& first = p.remotes.front();
            ChildSpec clone = runner_.remoteSpec("",
                                                 {"git", "clone", "--progress", "--origin",
                                                  first.name, "--", first.url, partial},
                                                 env_, {0, stall_});
            clone.host = urlHost(first.url);
            specs.push_back(holding(i, std::move(clone)));
            entryOf_.push_back(i);
            cloning_.push_back({p.name, partial});
        }
        return specs;
    }

    // The projects being cloned, in the order of start()'s children.
    const std::vector<Project>& cloning() const { return cloning_; }

    // The next child of clone k once one ended: the check of the clone,
    // the steps after it, the branch's checkout, the submodules'; none
    // once it took its name or failed.
    std::optional<ChildSpec> done(size_t k, const ChildResult& r) {
        const size_t i = entryOf_[k];
        const ImportEntry& e = plan_.entries[i];
        const std::string& partial = cloning_[k].path;
        const bool ok = !childFailed(r);
        auto failed = [&](std::string why, FailureCause c) -> std::optional<ChildSpec> {
            fail(i, std::move(why), c);
            [[maybe_unused]] auto removed = space_.system().removeTree(partial);
            locks_[i].reset();
            return std::nullopt;
        };
        switch (phase_[i]) {
        case Phase::clone: {
            if (!ok) return failed(childFailureText(r, 0, stall_), cloneCause(r));
            auto real = space_.system().realPath(partial);
            if (!real) return failed(real.error().text, FailureCause::other);
            phase_[i] = Phase::check;
            checks_[i].emplace(*real);
            return runner_.spec(partial, *checks_[i]->next());
        }
        case Phase::check:
            if (r.interrupted || r.startError) return failed(childFailureText(r), FailureCause::other);
            checks_[i]->take(r);
            if (auto question = checks_[i]->next())
                return runner_.spec(partial, std::move(*question));
            if (checks_[i]->refusal()) return failed(*checks_[i]->refusal(), FailureCause::other);
            phase_[i] = Phase::steps;
            break;
        case Phase::steps:
            if (!ok)
                stepFailed(e.project.name, joined(e.afterClone[nextStep_[i] - 1]), r);
            break;
        case Phase::checkout:
            // A clone on another branch than the manifest's is not that
            // project: it does not take the name.
            if (!ok && !r.interrupted)
                return failed(text::mfCheckoutFailed(e.project.branch, childFailureText(r)),
                              FailureCause::other);
            break;
        case Phase::submodules:
            if (!ok) stepFailed(e.project.name, kSubmoduleStep, r, stall_);
            break;
        }
        if (r.interrupted) return failed(std::string(text::interrupted), FailureCause::other);
        if (auto next = nextStep(i, partial)) return next;
        auto renamed = space_.system().renameDir(partial, space_.projectFolder(e.project.name));
        run_.entries[i].fate = Fate::cloned;
        if (!renamed) return failed(renamed.error().text, FailureCause::other);
        locks_[i].reset();
        if (landed_) landed_(i);
        return std::nullopt;
    }

    // What is done with a project once its clone took the name, while the
    // other clones go on.
    void onLanded(std::function<void(size_t)> landed) { landed_ = std::move(landed); }

    // Clones never started or never finished (an interrupt) made nothing.
    void finish() {
        for (size_t i = 0; i < plan_.entries.size(); i++) {
            if (run_.entries[i].fate != Fate::pending) continue;
            fail(i, std::string(text::interrupted), FailureCause::other);
            if (!locks_[i]) continue;  // never began: nothing of it is there
            [[maybe_unused]] auto removed =
                space_.system().removeTree(space_.cloneFolder(plan_.entries[i].project.name));
        }
    }

private:
    enum class Phase { clone, check, steps, checkout, submodules };
    static constexpr std::string_view kSubmoduleStep = "git submodule update --init --recursive";

    // The step after the one that ended, once the clone was judged.
    std::optional<ChildSpec> nextStep(size_t i, const std::string& partial) {
        const ImportEntry& e = plan_.entries[i];
        if (phase_[i] == Phase::steps && nextStep_[i] < e.afterClone.size())
            return holding(i, runner_.spec(partial, e.afterClone[nextStep_[i]++], env_));
        if (phase_[i] == Phase::steps && !e.checkout.empty()) {
            phase_[i] = Phase::checkout;
            return holding(i, runner_.spec(partial, e.checkout, env_));
        }
        // The submodules talk to their remotes: the clone's guards, its
        // stall rule with their progress for activity.
        if (phase_[i] != Phase::submodules && !e.submodules.empty()) {
            phase_[i] = Phase::submodules;
            return holding(i, runner_.remoteSpec(partial, e.submodules, env_, {0, stall_}));
        }
        return std::nullopt;
    }
    void stepFailed(const std::string& name, std::string_view step, const ChildResult& r,
                    int64_t stall = 0) {
        run_.afterClone.push_back(name + ": " + std::string(step) + ": " +
                                  childFailureText(r, 0, stall));
    }

    ChildSpec holding(size_t i, ChildSpec c) const {
        if (locks_[i]) c.holds = {locks_[i]->handle()};
        return c;
    }
    void fail(size_t i, std::string why, FailureCause cause) {
        run_.entries[i] = {Fate::failed, cause, std::move(why), {}};
    }

    const SpaceModel& space_;
    const GitRunner& runner_;
    int64_t stall_;
    const ImportPlan& plan_;
    ImportRun& run_;
    EnvVars env_;
    std::vector<std::unique_ptr<platform::ChildLock>> locks_;  // per entry
    std::vector<Phase> phase_;
    std::vector<size_t> nextStep_;
    std::vector<std::optional<CloneCheck>> checks_;
    std::vector<size_t> entryOf_;   // per child: its entry
    std::vector<Project> cloning_;  // per child
    std::function<void(size_t)> landed_;
};

// The one line of a project: its name and what was done (or, `done`
// false, what would be) beside what `what` says already.
std::string projectLine(const ImportEntry& e, std::vector<std::string> what, bool topShortcut,
                        const std::vector<std::string>& tags, bool remembered, bool done) {
    if (topShortcut && e.kind == ImportKind::present) what.push_back(text::mfAddShortcut(done));
    if (!tags.empty()) what.push_back(text::mfAddTags(done, joined(tags)));
    if (remembered) what.push_back(text::mfRemember(done, e.project.editor));
    if (e.kind == ImportKind::present && e.branchMissing)
        what.push_back(text::mfNoLocalBranch(e.project.branch));
    std::string line = e.project.name + " ";
    for (size_t k = 0; k < what.size(); k++) line += (k ? "，" : " ") + what[k];
    return line;
}

// Makes one shortcut of the project; false when it could not be made (the
// lines that say why are printed).
bool makeShortcut(State& s, const SpaceModel& space, const std::string& name,
                  const ImportShortcut& sc) {
    if (!sc.refusal.empty()) {
        for (const auto& line : sc.refusal) out::line(line);
        return false;
    }
    if (!sc.tag.empty())
        if (auto made = space.system().makeDirs(space.tagFolder(sc.tag)); !made) {
            out::line(made.error().text);
            return false;
        }
    return s.Shortcuter->CreateShortcut(space.shortcutPath(sc.tag, name), space.projectFolder(name));
}

// The shortcuts of the project, the top one first.
Shortcuts giveShortcutsOf(State& s, const SpaceModel& space, const ImportEntry& e) {
    Shortcuts made;
    made.given = true;
    for (const ImportShortcut& sc : e.shortcuts) {
        if (!makeShortcut(s, space, e.project.name, sc)) {
            made.failed = true;
            continue;
        }
        if (sc.tag.empty()) made.top = true;
        else made.tags.push_back(sc.tag);
    }
    return made;
}

// Clones the planned projects, `fetchjobs` at once, with the progress line.
// A clone gets its shortcuts as soon as it has its name, while the others
// go on: their writes wait for the disk then, not after the last clone.
void runClones(State& s, const SpaceModel& space, const GitRunner& runner,
               const cfg::BatchSettings& set, const ImportPlan& plan, ImportRun& run) {
    Cloner cloner(space, runner, set.stallSeconds, plan, run);
    std::vector<ChildSpec> specs = cloner.start();
    Progress progress(cloner.cloning(), text::mfCloning);
    size_t finishedSoFar = 0;
    std::vector<size_t> runningNow;
    // What the shortcuts print goes below the progress line, which is
    // drawn again at once.
    cloner.onLanded([&](size_t i) {
        progress.clear();
        run.entries[i].shortcuts = giveShortcutsOf(s, space, plan.entries[i]);
        progress.show(finishedSoFar, runningNow);
    });
    const bool interrupted = runner.run(
        std::move(specs), size_t(set.fetchJobs),
        [&](size_t k, ChildResult&& r) { return cloner.done(k, r); },
        [&](size_t finished, const std::vector<size_t>& running) {
            finishedSoFar = finished;
            runningNow = running;
            progress.show(finished, running);
        });
    progress.clear();
    run.interrupted = run.interrupted || interrupted;
    cloner.finish();
}

// Shortcuts, tags and editors, where the project is there now and nothing
// clashed (a clone has its shortcuts already), and a line for each project
// that says what became of it; after an interrupt nothing more is made and
// no line is said (the clones that had their names keep their shortcuts).
Outcome giveShortcuts(State& s, const SpaceModel& space, const ImportPlan& plan, ImportRun& run) {
    Outcome outcome = Outcome::done;
    if (run.interrupted) return outcome;
    for (size_t i = 0; i < plan.entries.size(); i++) {
        const ImportEntry& e = plan.entries[i];
        const Fate fate = run.entries[i].fate;
        const std::string& name = e.project.name;
        if (fate == Fate::failed || fate == Fate::clash) {
            out::line(name + "  " +
                      std::string(fate == Fate::failed ? text::mfFailedSeeBelow
                                                       : text::mfClashSeeBelow));
            continue;
        }
        Shortcuts& made = run.entries[i].shortcuts;
        if (!made.given) made = giveShortcutsOf(s, space, e);
        if (made.failed) outcome = Outcome::failed;
        bool remembered = false;
        if (e.editor == ImportEditor::remember) {
            auto updated = s.projectConfig.UpdateOpenMethod(s.spacePath, name, e.project.editor,
                                                           cfg::ProjectConfig::Remembered::keep);
            if (!updated) {
                logError(updated.error());
                outcome = Outcome::failed;
            } else {
                s.projectConfig = std::move(*updated);
                remembered = true;
            }
        }
        std::vector<std::string> what{
            std::string(fate == Fate::cloned ? text::mfCloned : text::mfPresent)};
        out::line(projectLine(e, std::move(what), made.top, made.tags, remembered, true));
    }
    return outcome;
}

// The projects of the space that the manifest does not name: all with
// --verbose, else how many and the first few.
std::string notInManifest(const std::vector<std::string>& names, bool verbose) {
    constexpr size_t kFirst = 5;
    if (names.empty()) return {};
    std::string out;
    if (verbose) {
        out = std::string(text::mfNotInManifest) + "\n";
        for (const auto& name : names) out += "  " + name + "\n";
        return out;
    }
    std::vector<std::string> first(names.begin(), names.begin() + std::min(kFirst, names.size()));
    return text::mfNotInManifestCount(names.size(), joined(first), names.size() > kFirst) + "\n";
}

// --dry-run: a line for each project with what import would do, then what
// the report would say before any clone.
Outcome printPlan(const ImportPlan& plan, bool verbose) {
    Outcome outcome = Outcome::done;
    std::vector<std::string> clashes;
    for (const ImportEntry& e : plan.entries) {
        std::vector<std::string> what;
        if (e.kind == ImportKind::refused) {
            outcome = Outcome::failed;
            const std::string why = e.refusal == ImportRefusal::noRemote
                                        ? std::string(text::mfNoOrigin)
                                        : e.detail;
            out::line(e.project.name + "  " + text::mfWouldNotClone(why));
            continue;
        }
        if (e.kind == ImportKind::clash) {
            outcome = Outcome::failed;
            for (const auto& c : e.clashes)
                clashes.push_back(text::mfClash(e.project.name, c.remote, c.have, c.wanted));
            out::line(e.project.name + "  " + std::string(text::mfClashSeeBelow));
            continue;
        }
        if (e.kind == ImportKind::clone) {
            const auto& remotes = e.project.remotes;
            what.push_back(text::mfWillClone(remotes.front().url));
            for (size_t k = 1; k < remotes.size(); k++)
                what.push_back(text::mfAddRemote(remotes[k].name, remotes[k].url));
            if (!e.checkout.empty()) what.push_back(text::mfCheckOutBranch(e.project.branch));
            if (!e.submodules.empty()) what.push_back(std::string(text::mfCheckOutSubmodules));
        } else {
            what.push_back(std::string(text::mfPresent));
            if (e.branchMissing) outcome = Outcome::failed;
        }
        bool top = false;
        std::vector<std::string> tags;
        for (const ImportShortcut& sc : e.shortcuts) {
            for (const auto& line : sc.refusal) out::line(line);
            if (!sc.refusal.empty()) outcome = Outcome::failed;
            else if (sc.tag.empty()) top = true;
            else tags.push_back(sc.tag);
        }
        out::line(projectLine(e, std::move(what), top, tags,
                              e.editor == ImportEditor::remember, false));
    }
    std::string out;
    if (!clashes.empty()) {
        out += std::string(text::mfClashes) + "\n";
        for (const auto& line : clashes) out += "  " + line + "\n";
    }
    out::text(out + notInManifest(plan.notInManifest, verbose) + std::string(text::dryRunDone) +
              "\n");
    return outcome;
}

// A project that was there already without a local branch of the
// manifest's: its checkout failed before, and is said again each time.
bool branchLacking(const ImportPlan& plan, const ImportRun& run, size_t i) {
    return run.entries[i].fate == Fate::present && plan.entries[i].branchMissing;
}

// The report: failures grouped by cause, each group with what mends it,
// the steps after a clone that failed, the clashes, the programs not
// remembered, the projects the manifest does not name, and the sum.
std::string importReport(const ImportPlan& plan, const ImportRun& run, bool verbose) {
    static constexpr CauseGroup kGroups[] = {
        {FailureCause::hostKey, text::mfCauseHostKey},
        {FailureCause::credentials, text::mfCauseCredentials},
        {FailureCause::missing, text::mfCauseMissing},
        {FailureCause::timedOut, text::mfCauseStalled},
        {FailureCause::busy, text::mfCauseBusy},
        {FailureCause::other, text::mfCauseOther},
    };
    const size_t n = plan.entries.size();
    auto nameOf = [&](size_t i) -> const std::string& { return plan.entries[i].project.name; };
    std::vector<Failure> failures;
    for (size_t i = 0; i < n; i++)
        if (run.entries[i].fate == Fate::failed)
            failures.push_back({nameOf(i), run.entries[i].cause, run.entries[i].why});
        else if (branchLacking(plan, run, i))
            failures.push_back({nameOf(i), FailureCause::other,
                                text::mfNoLocalBranch(plan.entries[i].project.branch)});
    std::string out = failuresByCause(failures, kGroups);
    auto section = [&](std::string_view title, const std::vector<std::string>& lines) {
        if (lines.empty()) return;
        out += std::string(title) + "\n";
        for (const auto& line : lines) out += "  " + line + "\n";
    };
    section(text::mfAfterClone, run.afterClone);
    std::vector<std::string> clashes, programs;
    size_t cloned = 0, failed = 0, clashed = 0;
    for (size_t i = 0; i < n; i++) {
        const ImportEntry& e = plan.entries[i];
        if (run.entries[i].fate == Fate::clash)
            for (const auto& c : e.clashes)
                clashes.push_back(text::mfClash(e.project.name, c.remote, c.have, c.wanted));
        if (e.editor == ImportEditor::notAnEditor)
            programs.push_back(text::mfProgramNotRemembered(e.project.name, e.project.editor));
        cloned += run.entries[i].fate == Fate::cloned;
        failed += run.entries[i].fate == Fate::failed || branchLacking(plan, run, i);
        clashed += run.entries[i].fate == Fate::clash;
    }
    section(text::mfClashes, clashes);
    section(text::mfProgramsNotRemembered, programs);
    return out + notInManifest(plan.notInManifest, verbose) +
           text::mfSummary(n, cloned, failed, clashed) + "\n";
}

bool anyFailed(const ImportPlan& plan, const ImportRun& run) {
    if (run.interrupted || !run.afterClone.empty()) return true;
    for (size_t i = 0; i < run.entries.size(); i++) {
        const Fate fate = run.entries[i].fate;
        if (fate == Fate::failed || fate == Fate::clash || branchLacking(plan, run, i)) return true;
    }
    return false;
}

}  // namespace

// zv import <file | -> [--dry-run] [--verbose]
Outcome importCommand(State& s, const Words& words) {
    const std::string& file = words[0];
    const bool dryRun = words.flag(kDryRun), verbose = words.flag(kVerbose);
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
    for (const auto& line : read->refused) {
        out::line(file + ": " + line);
        outcome = Outcome::failed;
    }
    const auto set =
        batchSettings(s, {cfg::Key::fetchjobs, cfg::Key::stalltime}, SaidOn::standardError);
    if (!set) return Outcome::failed;
    const auto runner = batchGit(s, SaidOn::standardError);
    if (!runner) return Outcome::failed;
    const SpaceModel space = spaceOf(s);
    auto plan = planImport(space, *runner, size_t(set->fetchJobs), read->projects, s.projectConfig);
    if (!plan) {
        out::errLine(plan.error().text);
        return Outcome::failed;
    }
    if (dryRun) return outcome & printPlan(*plan, verbose);
    if (!verbose) s.Shortcuter->Quiet();
    // One wait for the disk at the end for all the shortcuts, not one per
    // shortcut in the loop that starts the next clones.
    s.Shortcuter->Batch();
    ImportRun run = startRun(*plan);
    runClones(s, space, *runner, *set, *plan, run);
    outcome &= giveShortcuts(s, space, *plan, run);
    out::text(importReport(*plan, run, verbose));
    if (anyFailed(*plan, run)) outcome = Outcome::failed;
    return outcome;
}

}  // namespace zv::app
