// The engine of the commands that work in many projects at once: what each
// project's steps make of git's answers (the kinds of rows and their
// causes), and the report that groups failures by cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "fake_system.h"

#include "git/git_runner.h"
#include "git/git_urls.h"
#include "repos/batch.h"
#include "repos/sync.h"

using namespace zv::app;

namespace {

ChildResult ended(bool timedOut, bool stalled, std::string errTail = {}) {
    ChildResult r;
    r.status = 143;
    r.timedOut = timedOut;
    r.stalled = stalled;
    r.errTail = std::move(errTail);
    return r;
}

}  // namespace

// A child ended at its deadline and one ended for its silence are one
// cause, whatever git had said by then; one that never started is no
// question of the network.
TEST(FailureCauses, ChildResults) {
    ChildResult notStarted;
    notStarted.startError = zv::Error{"no git"};
    notStarted.errTail = "fatal: could not read Username\n";
    const struct {
        ChildResult r;
        FailureCause want;
    } cases[] = {
        {ended(true, false), FailureCause::timedOut},
        {ended(false, true), FailureCause::timedOut},
        {ended(false, true, "fatal: could not read Username\n"), FailureCause::timedOut},
        {ended(false, false, "fatal: could not read Username\n"), FailureCause::credentials},
        {notStarted, FailureCause::other},
    };
    for (const auto& c : cases) EXPECT_EQ(failureCause(c.r), c.want) << c.r.errTail;
}

// Groups come in the order given, each failure under its own, in the order
// of the rows; a cause no group names goes to the last group.
TEST(FailureReport, GroupsByCause) {
    const std::vector<Failure> failures = {
        {"a", FailureCause::other, "x"},
        {"b", FailureCause::timedOut, "y"},
        {"c", FailureCause::busy, "z"},
        {"d", FailureCause::timedOut, "w"},
    };
    const CauseGroup groups[] = {{FailureCause::timedOut, "T"}, {FailureCause::other, "O"}};
    EXPECT_EQ(failuresByCause(failures, groups), "T\n  b: y\n  d: w\nO\n  a: x\n  c: z\n");
    EXPECT_EQ(failuresByCause({}), "");
}

// ---- the steps of fetch, pull and push on the fake system ----

namespace {

using zv::test::FakeSystem;

constexpr std::string_view kHead = "0123456789012345678901234567890123456789";
constexpr std::string_view kNew = "abcdefabcdefabcdefabcdefabcdefabcdefabcd";

// A git that answers each project's children by their command word: what a
// test scripts for (project, word), else a project on main with an origin,
// behind its upstream by 3, whose every child says in its setup trace that
// the project's folder is its work tree.
struct ScriptedGit {
    std::map<std::pair<std::string, std::string>, ChildResult> script;
    std::set<std::string> untraced;  // projects whose children trace nothing
    std::map<std::string, std::string> workTree;  // where the trace says it is, if not there

    static std::string word(const ChildSpec& c) {
        size_t i = 1;
        while (i + 1 < c.args.size() && c.args[i] == "-c") i += 2;
        if (i >= c.args.size()) return {};
        if (c.args[i] == "rev-parse")
            return std::find(c.args.begin(), c.args.end(), "--show-toplevel") != c.args.end()
                       ? "toplevel"
                       : "upstream";
        return c.args[i];
    }
    static std::string projectOf(const ChildSpec& c) { return c.dir.substr(c.dir.rfind('/') + 1); }

    ChildResult answer(const ChildSpec& c) const {
        const std::string project = projectOf(c), w = word(c);
        ChildResult r;
        if (auto it = script.find({project, w}); it != script.end()) r = it->second;
        const bool shared = std::find(c.args.begin(), c.args.end(), "--show-scope") != c.args.end();
        if (shared && r.out.empty()) r.status = 1;  // nothing set for every project
        if (w == "config" && !shared && r.out.empty() && r.status == 0)
            r.out = "remote.origin.url /r/" + project +
                    "\nremote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n";
        if (w == "status" && r.out.empty())
            r.out = "# branch.oid " + std::string(kHead) +
                    "\n# branch.head main\n# branch.upstream origin/main\n# branch.ab +0 -3\n";
        if (w == "toplevel" && r.out.empty()) r.out = c.dir + "\n.git\n";
        if (w == "upstream" && r.out.empty()) r.out = std::string(kNew) + "\n";
        if (w == "rev-list" && r.out.empty()) r.out = "0\t3\n";
        bool traced = false;
        for (const auto& [k, v] : c.env) traced |= k == "GIT_TRACE_SETUP";
        if (traced && !untraced.count(project)) {
            const auto at = workTree.find(project);
            r.errTail = "10:00:00.000000 setup.c:1  setup: git_dir: .git\n"
                        "10:00:00.000000 setup.c:1  setup: worktree: " +
                        (at == workTree.end() ? c.dir : at->second) + "\n" +
                        "10:00:00.000000 setup.c:1  setup: cwd: " + c.dir + "\n" + r.errTail;
        }
        return r;
    }
};

struct SyncOnFake {
    FakeSystem fs;
    ScriptedGit git;
    std::vector<Project> projects;
    int64_t jobs = 2;
    SyncOnFake() {
        fs.childAnswers = [this](const ChildSpec& c) { return git.answer(c); };
    }
    // A project whose folder holds a `.git` (unless `repository` is false)
    // with an origin in its configuration file.
    void project(const std::string& name, bool repository = true) {
        const std::string path = "/s/_home/" + name;
        fs.dir(path);
        if (repository) {
            fs.dir(path + "/.git");
            fs.text(path + "/.git/config", "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = /r/" +
                                               name + "\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n");
        }
        projects.push_back({name, path});
    }
    ChildResult& on(const std::string& project, const std::string& word) {
        return git.script[{project, word}];
    }
    std::vector<SyncJob> run(Sync what) {
        const GitRunner runner(fs, "/bin/git", "/s/_home/");
        zv::cfg::BatchSettings settings;
        settings.fetchJobs = jobs;
        settings.timeoutSeconds = 60;
        settings.stallSeconds = 7;
        run_ = SyncRun{what, settings, &fs};
        return syncSteps(runner, projects, run_);
    }
    // The command words of the children run in the project, in order.
    std::vector<std::string> plan(const std::string& project) const {
        std::vector<std::string> out;
        for (const ChildSpec& c : fs.started)
            if (ScriptedGit::projectOf(c) == project) out.push_back(ScriptedGit::word(c));
        return out;
    }

private:
    SyncRun run_{};
};

using Kinds = std::vector<RowKind>;
using Causes = std::vector<FailureCause>;

Kinds kindsOf(const std::vector<SyncJob>& rows) {
    Kinds out;
    for (const auto& r : rows) out.push_back(r.kind);
    return out;
}
Causes causesOf(const std::vector<SyncJob>& rows) {
    Causes out;
    for (const auto& r : rows) out.push_back(r.cause);
    return out;
}

ChildResult failedWith(std::string errTail, int status = 128) {
    ChildResult r;
    r.status = status;
    r.errTail = std::move(errTail);
    return r;
}

}  // namespace

// A fetch ended for its silence and one ended at its deadline fail for one
// cause; git's own words tell the others.
TEST(SyncSteps, StallAndTimeoutAreOneCause) {
    SyncOnFake f;
    for (const char* name : {"fine", "late", "locked", "slow", "gone"}) f.project(name);
    f.on("late", "fetch").timedOut = true;
    f.on("locked", "fetch") = failedWith(
        "fatal: could not read Username for 'https://x': terminal prompts disabled\n");
    f.on("slow", "fetch").stalled = true;
    f.on("slow", "fetch").status = 143;
    f.on("slow", "fetch").errTail = "fatal: could not read Username\n";  // the stall decides
    f.on("gone", "fetch") = failedWith("fatal: '/r/gone' does not appear to be a git repository\n");
    const auto rows = f.run(Sync::fetch);
    EXPECT_EQ(kindsOf(rows), (Kinds{RowKind::upToDate, RowKind::failed, RowKind::failed,
                                    RowKind::failed, RowKind::failed}));
    EXPECT_EQ(causesOf(rows), (Causes{FailureCause::other, FailureCause::timedOut,
                                      FailureCause::credentials, FailureCause::timedOut,
                                      FailureCause::other}));
    EXPECT_EQ(f.plan("fine"), (std::vector<std::string>{"for-each-ref", "fetch"}));
    EXPECT_EQ(f.plan("_home"), (std::vector<std::string>{"config"}));  // once for the run
}

// A push the remote refused because it has other commits cannot be
// fast-forwarded; one a hook refused is some other cause; a stalled push
// is a stall whatever it printed before.
TEST(SyncSteps, PushRefusals) {
    SyncOnFake f;
    for (const char* name : {"hooked", "pushed", "quiet", "rejected"}) {
        f.project(name);
        f.on(name, "status").out = "# branch.oid " + std::string(kHead) +
                                   "\n# branch.head main\n# branch.upstream origin/main\n"
                                   "# branch.ab +2 -0\n";
        f.on(name, "for-each-ref").out =
            "origin  refs/remotes/origin/main refs/remotes/origin/main refs/heads/main origin ahead 2\n";
    }
    f.on("hooked", "push") = failedWith(" ! [remote rejected] HEAD -> main (hook declined)\n", 1);
    f.on("rejected", "push") = failedWith(" ! [rejected]        HEAD -> main (fetch first)\n", 1);
    f.on("quiet", "push") = failedWith(" ! [rejected]        HEAD -> main (fetch first)\n", 143);
    f.on("quiet", "push").stalled = true;
    const auto rows = f.run(Sync::push);
    EXPECT_EQ(kindsOf(rows),
              (Kinds{RowKind::failed, RowKind::updated, RowKind::failed, RowKind::failed}));
    EXPECT_EQ(causesOf(rows), (Causes{FailureCause::other, FailureCause::other,
                                      FailureCause::timedOut, FailureCause::notFastForward}));
    EXPECT_EQ(rows[1].commits, 2);
    EXPECT_EQ(rows[1].remote, "origin");
    EXPECT_EQ(rows[1].remoteBranch, "main");
    EXPECT_EQ(f.plan("pushed"), (std::vector<std::string>{"status", "for-each-ref", "push"}));
}

// A pull's steps, each one child: only children that talk to a remote show
// their progress and fall under the stall rule; every child has the
// deadline. Commits on both sides are no fast-forward; commits of its own
// alone, with nothing coming, are up to date.
TEST(SyncSteps, PullPlanAndLimits) {
    SyncOnFake f;
    f.project("behind");
    f.project("diverged");
    f.on("diverged", "rev-list").out = "1\t3\n";
    f.project("ahead");  // nothing comes: up to date, with its own commits counted
    f.on("ahead", "rev-list").out = "2\t0\n";
    const auto rows = f.run(Sync::pull);
    EXPECT_EQ(kindsOf(rows), (Kinds{RowKind::updated, RowKind::failed, RowKind::upToDate}));
    EXPECT_EQ(rows[2].ahead, 2);
    EXPECT_EQ(f.plan("ahead"), (std::vector<std::string>{"status", "fetch", "upstream", "rev-list"}));
    EXPECT_EQ(rows[1].cause, FailureCause::notFastForward);
    EXPECT_EQ(rows[0].commits, 3);
    EXPECT_EQ(rows[0].to, kNew);
    EXPECT_EQ(f.plan("behind"), (std::vector<std::string>{"status", "fetch", "upstream", "rev-list",
                                                          "diff", "merge"}));
    EXPECT_EQ(f.plan("diverged"),
              (std::vector<std::string>{"status", "fetch", "upstream", "rev-list"}));
    for (const ChildSpec& c : f.fs.started) {
        const bool remote = ScriptedGit::word(c) == "fetch";
        const bool progress = std::find(c.args.begin(), c.args.end(), "--progress") != c.args.end();
        EXPECT_EQ(progress, remote) << c.args.back();
        EXPECT_EQ(c.stallMs, remote ? 8000u : 0u) << c.args.back();
        EXPECT_EQ(c.deadlineMs, 60000u) << c.args.back();
    }
}

// Where git takes another folder for the work tree, or the folder has no
// `.git`, nothing more runs; where the first child's trace does not tell,
// git is asked, and the steps go on with the first child's answer.
TEST(SyncSteps, OnlyTheProjectsOwnWorkTree) {
    SyncOnFake f;
    f.project("asked");
    f.git.untraced.insert("asked");
    f.project("elsewhere");
    f.git.workTree["elsewhere"] = "/s";
    f.project("plain", false);
    const auto rows = f.run(Sync::fetch);
    EXPECT_EQ(kindsOf(rows), (Kinds{RowKind::upToDate, RowKind::failed, RowKind::failed}));
    EXPECT_EQ(f.plan("asked"), (std::vector<std::string>{"for-each-ref", "toplevel", "fetch"}));
    EXPECT_EQ(f.plan("elsewhere"), (std::vector<std::string>{"for-each-ref"}));
    EXPECT_TRUE(f.plan("plain").empty());
}

// A project's settings come from its own configuration file, or from git
// where only git can tell (an include, a file this reader leaves to git,
// or a file the user's settings include on a condition); git is asked for
// what the branches moved only when the fetch printed something.
TEST(SyncSteps, SettingsFromTheFileOrFromGit) {
    SyncOnFake f;
    for (const char* name : {"included", "moved", "plain", "unread"}) f.project(name);
    f.fs.text("/s/_home/included/.git/config", "[include]\n\tpath = ../id\n");
    f.fs.text("/s/_home/unread/.git/config", "[remote \"origin\"]\n\turl = \\\n\t/r/x\n");
    f.on("moved", "fetch").errTail = "From /r/moved\n   0123456..abcdef0  main -> origin/main\n";
    f.on("moved", "for-each-ref").out = "0123456789 refs/remotes/origin/main\n";
    auto rows = f.run(Sync::fetch);
    EXPECT_EQ(kindsOf(rows), (Kinds(4, RowKind::upToDate)));
    EXPECT_EQ(f.plan("plain"), (std::vector<std::string>{"for-each-ref", "fetch"}));
    EXPECT_EQ(f.plan("included"), (std::vector<std::string>{"for-each-ref", "config", "fetch"}));
    EXPECT_EQ(f.plan("unread"), (std::vector<std::string>{"for-each-ref", "config", "fetch"}));
    EXPECT_EQ(f.plan("moved"),
              (std::vector<std::string>{"for-each-ref", "fetch", "for-each-ref"}));

    SyncOnFake g;
    g.project("plain");
    g.on("_home", "config").out = "global\tincludeif.gitdir:/w/.path /w/id\n";
    rows = g.run(Sync::fetch);
    EXPECT_EQ(g.plan("plain"), (std::vector<std::string>{"for-each-ref", "config", "fetch"}));

    // The user's ssh command holds for every project; what a repository
    // around the space sets holds for none.
    SyncOnFake h;
    h.project("plain");
    h.fs.text("/s/_home/plain/.git/config", "[core]\n\tbare = false\n");
    h.on("_home", "config").out = "global\tcore.sshcommand ssh -i k\nlocal\tremote.o.url /r\n";
    rows = h.run(Sync::fetch);
    EXPECT_EQ(rows[0].kind, RowKind::skipped);  // no remote of its own
    EXPECT_EQ(h.plan("plain"), (std::vector<std::string>{"for-each-ref"}));
    h.fs.text("/s/_home/plain/.git/config", "[remote \"o\"]\n\turl = /r\n");
    h.fs.started.clear();
    rows = h.run(Sync::fetch);
    EXPECT_EQ(h.plan("plain"), (std::vector<std::string>{"for-each-ref", "fetch"}));
    for (const ChildSpec& c : h.fs.started)
        for (const auto& [k, v] : c.env) EXPECT_NE(k, "GIT_SSH_COMMAND") << v;
}

// An interrupt leaves unfinished every project whose steps had not ended,
// and a child it ended leaves its project unfinished, not failed.
TEST(SyncSteps, InterruptedRun) {
    SyncOnFake f;
    for (const char* name : {"a", "b", "c"}) f.project(name);
    f.fs.interruptAt = 4;  // the run's question, a's two children and b's first
    auto rows = f.run(Sync::fetch);
    EXPECT_EQ(kindsOf(rows), (Kinds{RowKind::upToDate, RowKind::unfinished, RowKind::unfinished}));
    EXPECT_TRUE(f.plan("c").empty());

    SyncOnFake g;
    g.project("a");
    g.on("a", "fetch").interrupted = true;
    rows = g.run(Sync::fetch);
    EXPECT_EQ(kindsOf(rows), (Kinds{RowKind::unfinished}));

    SyncOnFake h;  // during the run's one question: nothing more runs
    h.project("a");
    h.on("_home", "config").interrupted = true;
    rows = h.run(Sync::fetch);
    EXPECT_EQ(kindsOf(rows), (Kinds{RowKind::unfinished}));
    EXPECT_TRUE(h.plan("a").empty());
}

// However many children the setting allows, at most kChildrenPerHost talk
// to one host at once, while children for other hosts and for local
// remotes (no host, no cap) run beside them. The host is that of the
// remote the child talks to: a push names it; a fetch takes the current
// branch's remote, else the only one, else origin.
TEST(SyncSteps, AtMostEightChildrenTalkToOneHost) {
    SyncOnFake f;
    f.jobs = 32;
    f.fs.concurrent = true;
    auto withConfig = [&](const std::string& name, const std::string& config,
                          const std::string& head = "ref: refs/heads/main\n") {
        f.project(name);
        f.fs.text("/s/_home/" + name + "/.git/config", config);
        f.fs.text("/s/_home/" + name + "/.git/HEAD", head);
    };
    for (int k = 0; k < 20; k++)
        withConfig("a" + std::to_string(k),
                   "[remote \"origin\"]\n\turl = ssh://git@Big.Example:2222/p" + std::to_string(k) +
                       "\n[remote \"fork\"]\n\turl = https://other.example/p\n");
    // the branch's remote decides, not origin
    for (int k = 0; k < 12; k++)
        withConfig("b" + std::to_string(k),
                   "[remote \"origin\"]\n\turl = git@big.example:x\n[remote \"up\"]\n"
                   "\turl = git@small.example:p\n[branch \"main\"]\n\tremote = up\n");
    for (int k = 0; k < 10; k++)
        withConfig("local" + std::to_string(k), "[remote \"origin\"]\n\turl = /r/local\n");
    for (int k = 0; k < 10; k++)
        withConfig("file" + std::to_string(k), "[remote \"mine\"]\n\turl = file:///r/f\n");
    const auto rows = f.run(Sync::fetch);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const SyncJob& j) { return j.kind == RowKind::upToDate; }),
              52);
    EXPECT_EQ(f.fs.mostForHost["big.example"], 8u);
    EXPECT_EQ(f.fs.mostForHost["small.example"], 8u);
    EXPECT_GT(f.fs.mostForHost[""], 8u);
    EXPECT_EQ(f.fs.mostForHost.count("other.example"), 0u);
    EXPECT_EQ(f.fs.mostAtOnce, 32u);
    for (const ChildSpec& c : f.fs.started) {
        const bool fetch = ScriptedGit::word(c) == "fetch";
        const std::string p = ScriptedGit::projectOf(c);
        const std::string want = !fetch ? "" : p[0] == 'a' ? "big.example" : p[0] == 'b' ? "small.example" : "";
        EXPECT_EQ(c.host, want) << p;
    }
}

// The host of an URL, as the cap counts it.
TEST(RemoteHosts, OfUrls) {
    const std::pair<const char*, const char*> cases[] = {
        {"ssh://git@Host.Example:22/a/b.git", "host.example"},
        {"https://user:pw@host.example/a", "host.example"},
        {"git://host.example/a", "host.example"},
        {"git@host.example:a/b.git", "host.example"},
        {"host.example:a", "host.example"},
        {"ssh://[::1]:2222/a", "[::1]"},
        {"file:///srv/a.git", ""},
        {"/srv/a.git", ""},
        {"../a", ""},
        {"C:\\repos\\a", ""},
        {"./x:y", ""},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(urlHost(url), host) << url;
}

// The question alone (each without --dirty): answered from the
// repository's own files where they surely tell, else git is asked.
TEST(EngineSteps, TheWorkTreeQuestionAsksGitOnlyWhereTheFilesLeaveDoubt) {
    struct WorkTreeJob : BatchJob {};
    SyncOnFake f;
    auto repository = [&](const std::string& dir, const std::string& config,
                          const std::string& head = "ref: refs/heads/main\n") {
        f.fs.text(dir + "/HEAD", head);
        f.fs.dir(dir + "/objects");
        f.fs.dir(dir + "/refs");
        f.fs.text(dir + "/config", config);
    };
    const std::string plain = "[core]\n\trepositoryformatversion = 0\n\tbare = false\n";
    const std::string branch = "ref: refs/heads/main\n";
    const struct {
        const char* name;
        std::string config, head;
        bool asked;
    } cases[] = {
        {"bare", "[core]\n\tbare = true\n", branch, true},
        {"barekey", "[core]\n\tbare\n", branch, true},
        {"detached", plain, std::string(kHead) + "\n", false},
        {"extension", "[extensions]\n\tworktreeConfig = true\n", branch, true},
        {"garbage", plain, "garbage\n", true},
        {"included", "[include]\n\tpath = x\n", branch, true},
        {"moved", "[core]\n\tworktree = /elsewhere\n", branch, true},
        {"own", plain, branch, false},
        {"theirs", plain, branch, true},
    };
    for (const auto& c : cases) {
        f.project(c.name);
        repository("/s/_home/" + std::string(c.name) + "/.git", c.config, c.head);
    }
    f.fs.othersOwn.insert("/s/_home/theirs");
    // a linked worktree: a file names its folder, which names the shared one
    f.fs.dir("/s/_home/linked");
    f.projects.push_back({"linked", "/s/_home/linked"});
    f.fs.text("/s/_home/linked/.git", "gitdir: /s/_home/own/.git/worktrees/linked\n");
    f.fs.text("/s/_home/own/.git/worktrees/linked/HEAD", "ref: refs/heads/side\n");
    // (git writes "../..": the fake system takes no ".." steps)
    f.fs.text("/s/_home/own/.git/worktrees/linked/commondir", "/s/_home/own/.git\n");
    // without its shared folder's refs, only git can tell
    f.fs.dir("/s/_home/orphan");
    f.projects.push_back({"orphan", "/s/_home/orphan"});
    f.fs.text("/s/_home/orphan/.git", "gitdir: /s/gone\n");
    f.fs.text("/s/gone/HEAD", "ref: refs/heads/main\n");

    auto jobs = jobsOf<WorkTreeJob>(f.projects);
    const GitRunner runner(f.fs, "/bin/git", "/s/_home/");
    const Next<WorkTreeJob> first{{}, [](WorkTreeJob& j, ChildResult&) -> Next<WorkTreeJob> {
                                      j.end(RowKind::done);
                                      return {};
                                  }};
    runSteps(runner, jobs, {.jobs = 4, .limits = {}, .progress = false}, first,
             +[](WorkTreeJob& j) { j.fail(FailureCause::other, "no"); });
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(f.plan(cases[i].name).size(), cases[i].asked ? 1u : 0u) << cases[i].name;
        // git, asked, says each is its own work tree (the fake's default)
        EXPECT_EQ(jobs[i].kind, RowKind::done) << cases[i].name;
    }
    EXPECT_TRUE(f.plan("linked").empty());
    EXPECT_EQ(jobs[std::size(cases)].gitDir, "/s/_home/own/.git/worktrees/linked");
    EXPECT_EQ(jobs[std::size(cases) - 2].gitDir, ".git");
    EXPECT_EQ(f.plan("orphan").size(), 1u);
}
