// The commands that work in many projects at once, on a space kept in
// memory and a git that answers from a table: which projects run, what is
// skipped or failed and why, the order of what is printed, the JSON rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "console_capture.h"
#include "fake_system.h"
#include "run_on_fake.h"

#include "app/app.h"

using namespace zv::app;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;
using zv::test::Ran;

namespace {

constexpr std::string_view kOid = "0123456789012345678901234567890123456789";

// A project's status as git prints it: on main, the upstream `ab` away.
std::string statusOn(std::string_view ab, std::string_view more = "") {
    return "# branch.oid " + std::string(kOid) + "\n# branch.head main\n" +
           "# branch.upstream origin/main\n# branch.ab " + std::string(ab) + "\n" +
           std::string(more);
}

// What `git for-each-ref` says of main's push destination, `track` being
// how far it is ahead ("ahead 2", "", "gone").
std::string pushTarget(std::string_view track) {
    return "origin  refs/remotes/origin/main refs/remotes/origin/main refs/heads/main origin " +
           std::string(track) + "\n";
}

// git for the projects of the space: each answers with its own status,
// push destination and push result; every child says in its setup trace
// that the project's folder is its work tree.
struct FakeGit {
    std::map<std::string, std::string> status, target;
    std::map<std::string, ChildResult> push;
    std::set<std::string> brokenStatus;  // their status fails

    static std::string word(const ChildSpec& c) {
        size_t i = 1;
        while (i + 1 < c.args.size() && c.args[i] == "-c") i += 2;
        return i < c.args.size() ? c.args[i] : std::string();
    }
    ChildResult answer(const ChildSpec& c) const {
        const std::string project = c.dir.substr(c.dir.rfind('/') + 1);
        ChildResult r;
        r.errTail = "10:00:00.000000 setup.c:1  setup: git_dir: .git\n"
                    "10:00:00.000000 setup.c:1  setup: worktree: " + c.dir + "\n" +
                    "10:00:00.000000 setup.c:1  setup: cwd: " + c.dir + "\n";
        const std::string w = word(c);
        auto from = [&](const std::map<std::string, std::string>& m) {
            auto it = m.find(project);
            return it == m.end() ? std::string() : it->second;
        };
        if (w == "status") r.out = from(status);
        if (w == "status" && brokenStatus.count(project)) r.status = 128;
        if (w == "config")
            r.out = "remote.origin.url /r/" + project +
                    "\nremote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n";
        if (w == "rev-parse") r.out = c.dir + "\n.git\n";
        if (w == "for-each-ref") r.out = from(target);
        if (w == "push")
            if (auto it = push.find(project); it != push.end()) r = it->second;
        return r;
    }
};

struct Batch : FakeSpace {
    FakeGit git;
    Batch() {
        fs.childAnswers = [this](const ChildSpec& c) { return git.answer(c); };
    }
    // A project whose folder holds a `.git`.
    void repo(const std::string& name, std::string status,
              std::initializer_list<std::string> tags = {}) {
        project(name, tags);
        fs.dir("/s/_home/" + name + "/.git");
        git.status[name] = std::move(status);
    }
    Ran run(std::initializer_list<std::string> words) { return zv::test::runZv(state, words); }
    // The projects in which a child with this command word ran, in order.
    std::vector<std::string> ranIn(std::string_view word) const {
        std::vector<std::string> out;
        for (const ChildSpec& c : fs.started)
            if (FakeGit::word(c) == word || (word.empty() && c.args[0] != "git"))
                out.push_back(c.dir.substr(c.dir.rfind('/') + 1));
        return out;
    }
};

std::vector<std::string> firstWords(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        const std::string line = text.substr(at, lf - at);
        out.push_back(line.substr(0, line.find(' ')));
        at = lf == std::string::npos ? text.size() : lf + 1;
    }
    return out;
}

}  // namespace

// Work of its own is what exists nowhere else yet: a clean project level
// with its upstream (or only behind it) is left out; one that cannot be
// told is kept and fails as it would without --dirty.
TEST(BatchCommands, DirtyKeepsProjectsWithWorkOfTheirOwn) {
    Batch b;
    b.repo("ahead", statusOn("+1 -0"));
    b.repo("behind", statusOn("+0 -3"));
    b.repo("changed", statusOn("+0 -0", "1 .M N... 100644 100644 100644 a a f\n"));
    b.repo("clean", statusOn("+0 -0"));
    b.repo("merging", statusOn("+0 -0"));
    b.fs.file("/s/_home/merging/.git/MERGE_HEAD");
    b.repo("stashed", statusOn("+0 -0", "# stash 2\n"));
    b.repo("untracked", statusOn("+0 -0", "? new\n"));
    b.project("plain");  // no .git: no work tree

    const Ran r = b.run({"status", "--dirty"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(firstWords(r.out), (std::vector<std::string>{"ahead", "changed", "merging", "plain",
                                                           "stashed", "untracked", "共"}))
        << r.out;
    EXPECT_NE(r.out.find("共 6 个项目, 2 个有改动, 1 个领先, 0 个落后, 1 个失败\n"),
              std::string::npos)
        << r.out;

    b.fs.started.clear();
    const Ran each = b.run({"each", "--dirty", "--", "make"});
    EXPECT_EQ(b.ranIn(""),
              (std::vector<std::string>{"ahead", "changed", "merging", "stashed", "untracked"}));
    EXPECT_NE(each.out.find("<-<- plain  不是 git 工作区\n"), std::string::npos) << each.out;
    EXPECT_NE(each.out.find("共 6 个项目, 1 个失败\n"), std::string::npos) << each.out;
}

// --dirty narrows what tags and -p chose, and is no tag of its own.
TEST(BatchCommands, DirtyWithTagsAndProjects) {
    Batch b;
    b.repo("a", statusOn("+1 -0"), {"web"});
    b.repo("b", statusOn("+0 -0"), {"web"});
    b.repo("c", statusOn("+2 -0"));
    const struct {
        std::initializer_list<std::string> words;
        std::vector<std::string> shown;
    } cases[] = {
        {{"status", "--json", "--dirty", "web"}, {"a"}},
        {{"status", "--json", "-p", "b,c", "--dirty"}, {"c"}},
        {{"status", "--json", "--dirty", "--dirty"}, {"a", "c"}},
    };
    for (const auto& c : cases) {
        const Ran r = b.run(c.words);
        EXPECT_EQ(r.outcome, Outcome::done) << r.out << r.err;
        std::vector<std::string> names;
        for (size_t at = r.out.find("\"name\":\""); at != std::string::npos;
             at = r.out.find("\"name\":\"", at + 1)) {
            const size_t from = at + 8;
            names.push_back(r.out.substr(from, r.out.find('"', from) - from));
        }
        EXPECT_EQ(names, c.shown) << r.out;
    }
}

// push runs only where the branch is ahead of its push destination and
// nothing is in progress; it is never forced.
TEST(BatchCommands, PushDecidesWhereToPush) {
    Batch b;
    b.repo("ahead", statusOn("+2 -0"));
    b.git.target["ahead"] = pushTarget("ahead 2");
    b.repo("bisecting", statusOn("+1 -0"));
    b.git.target["bisecting"] = pushTarget("ahead 1");
    b.fs.file("/s/_home/bisecting/.git/BISECT_LOG");
    b.repo("detached", "# branch.oid " + std::string(kOid) + "\n# branch.head (detached)\n");
    b.repo("gone", statusOn("+0 -0"));
    b.git.target["gone"] = pushTarget("gone");
    b.repo("level", statusOn("+0 -0"));
    b.git.target["level"] = pushTarget("");
    b.repo("nowhere", statusOn("+1 -0"));
    b.git.target["nowhere"] = "     \n";
    b.repo("refused", statusOn("+1 -1"));
    b.git.target["refused"] = pushTarget("ahead 1, behind 1");
    b.git.push["refused"].status = 1;
    b.git.push["refused"].errTail =
        "To /r/refused\n ! [rejected]        HEAD -> main (fetch first)\n"
        "error: failed to push some refs to '/r/refused'\n";
    b.repo("hooked", statusOn("+1 -0"));
    b.git.target["hooked"] = pushTarget("ahead 1");
    b.git.push["hooked"].status = 1;
    b.git.push["hooked"].errTail =
        " ! [remote rejected] HEAD -> main (pre-receive hook declined)\n"
        "error: failed to push some refs to '/r/hooked'\n";

    const Ran r = b.run({"push"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out,
              "ahead      已推送 2 个提交到 origin/main\n"
              "bisecting  bisect 正在进行，已跳过\n"
              "detached   HEAD 游离，不在分支上，已跳过\n"
              "gone       不知道 origin/main 上有什么（先 fetch，或手动推送新分支），已跳过\n"
              "hooked     失败\n"
              "level      没有要推送的提交，已跳过\n"
              "nowhere    分支没有推送目标，已跳过\n"
              "refused    失败\n"
              "不能快进:\n"
              "  refused: 远程有本地没有的提交，推送被拒绝；请 fetch 后手动合并或变基分支 main，再推送\n"
              "其它:\n"
              "  hooked: [remote rejected] HEAD -> main (pre-receive hook declined)\n"
              "共 8 个项目, 1 个已推送, 5 个已跳过, 2 个失败\n");
    EXPECT_EQ(b.ranIn("push"), (std::vector<std::string>{"ahead", "hooked", "refused"}));
    for (const ChildSpec& c : b.fs.started) {
        if (FakeGit::word(c) != "push") continue;
        // git push --progress origin HEAD:refs/heads/main, with the guards
        // of a child that talks to a remote
        const std::vector<std::string> tail(c.args.end() - 4, c.args.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"push", "--progress", "origin",
                                                  "HEAD:refs/heads/main"}));
        for (const std::string& a : c.args) EXPECT_EQ(a.find("force"), std::string::npos) << a;
        // no maintenance of git's own that could pass for a stall
        EXPECT_NE(std::find(c.args.begin(), c.args.end(), "gc.auto=0"), c.args.end());
        EXPECT_NE(std::find(c.args.begin(), c.args.end(), "maintenance.auto=false"), c.args.end());
        EXPECT_GT(c.stallMs, 0u);
        EXPECT_GT(c.deadlineMs, 0u);
        bool batchSsh = false;
        for (const auto& [k, v] : c.env) batchSsh |= k == "GIT_SSH_COMMAND";
        EXPECT_TRUE(batchSsh);
    }

    const Ran json = b.run({"push", "--json", "-p", "ahead,level,refused"});
    EXPECT_EQ(json.out,
              "[{\"name\":\"ahead\",\"result\":\"pushed\",\"remote\":\"origin\",\"branch\":\"main\","
              "\"commits\":2,\"reason\":null},"
              "{\"name\":\"level\",\"result\":\"skipped\",\"remote\":\"origin\",\"branch\":\"main\","
              "\"commits\":null,\"reason\":\"没有要推送的提交，已跳过\"},"
              "{\"name\":\"refused\",\"result\":\"failed\",\"remote\":\"origin\",\"branch\":\"main\","
              "\"commits\":null,\"reason\":\"远程有本地没有的提交，推送被拒绝；请 fetch 后手动合并或变基分支 main，再推送\"}]\n");
    EXPECT_EQ(json.err, "");
}

// A push the stall rule ended is told in words with the time; a name that
// is no project runs nothing anywhere.
TEST(BatchCommands, PushStalledAndUnknownProject) {
    Batch b;
    b.repo("quiet", statusOn("+1 -0"));
    b.git.target["quiet"] = pushTarget("ahead 1");
    b.git.push["quiet"].stalled = true;
    b.git.push["quiet"].status = 143;
    b.state.config.many.stalltime = "7";
    Ran r = b.run({"push"});
    EXPECT_EQ(r.out,
              "quiet  失败\n超时:\n  quiet: 7 秒没有收到任何数据，已停止\n"
              "共 1 个项目, 0 个已推送, 0 个已跳过, 1 个失败\n");
    EXPECT_EQ(b.fs.started.back().stallMs, 8000u);  // a second after ssh's and http's own limits

    b.fs.started.clear();
    r = b.run({"push", "-p", "nope"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(b.fs.started.empty());
}

// Results come out in name order whatever order the children end in, and
// an interrupt leaves the rest said as interrupted.
TEST(BatchCommands, InterruptedFetchSaysWhatDidNotFinish) {
    Batch b;
    for (const char* name : {"a", "b", "c"}) b.repo(name, statusOn("+0 -0"));
    b.fs.interruptAt = 4;  // a's settings, branches, fetch, branches after
    const Ran r = b.run({"fetch"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(firstWords(r.out), (std::vector<std::string>{"a", "b", "c", "共"})) << r.out;
    EXPECT_NE(r.out.find("b  已中断\nc  已中断\n"), std::string::npos) << r.out;
}

// A status that cannot be read keeps the project for each --dirty (its
// program runs there, as it would without --dirty); status says it failed.
// An interrupt before any status leaves every row without one.
TEST(BatchCommands, StatusThatCannotBeRead) {
    Batch b;
    b.repo("broken", statusOn("+0 -0"));
    b.git.brokenStatus.insert("broken");
    b.repo("clean", statusOn("+0 -0"));
    b.run({"each", "--dirty", "--", "make"});
    EXPECT_EQ(b.ranIn(""), (std::vector<std::string>{"broken"}));

    Ran r = b.run({"status", "--json"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_NE(r.out.find("{\"name\":\"broken\",\"path\":\"/s/_home/broken\",\"branch\":null"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"name\":\"clean\",\"path\":\"/s/_home/clean\",\"branch\":\"main\""),
              std::string::npos)
        << r.out;

    b.fs.started.clear();
    b.fs.interruptAt = 0;
    r = b.run({"status", "--json"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(b.fs.started.empty());
    size_t none = 0;
    for (size_t at = r.out.find("\"branch\":null"); at != std::string::npos;
         at = r.out.find("\"branch\":null", at + 1))
        none++;
    EXPECT_EQ(none, 2u) << r.out;
}
