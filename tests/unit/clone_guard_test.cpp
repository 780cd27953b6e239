// What a finished clone must be before it takes the project's name, the
// name of the lock a clone holds, and create and import meeting a name
// that another run is cloning.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_system.h"
#include "run_on_fake.h"

#include "core/texts.h"
#include "space/clone_guard.h"

using namespace zv::app;
using zv::test::FakeSpace;
using zv::test::Ran;

namespace {

// Only the status and the output are filled in, because CloneCheck judges a clone by these two.
// The remaining fields keep their defaults.
ChildResult answer(uint32_t status, std::string out = {}) {
    ChildResult r;
    r.status = status;
    r.out = std::move(out);
    return r;
}

using Args = std::vector<std::string>;
// One git call covers two questions. The first line of output is the work tree's top folder, and
// "HEAD:" resolves only if the commit at HEAD is there. Git prints the folder before it fails on
// "HEAD:", so an answer of status 128 can still carry a usable first line.
const Args kToplevel{"git", "rev-parse", "--show-toplevel", "HEAD:", "--"};
// With -q, a HEAD that is no symbolic ref gives a non-zero status and no message, as in the case
// answered with 1.
const Args kBranch{"git", "symbolic-ref", "-q", "HEAD"};
// The ref comes from the previous answer, so this constant fits only the cases where HEAD names
// refs/heads/main. Status 1 means the ref does not exist, which is an unborn branch and
// acceptable. Both 0 and 128 lead to a refusal.
const Args kUnborn{"git", "rev-parse", "-q", "--verify", "refs/heads/main"};

// Compares whole words. A search for part of a word would take the clone folder's own path, which
// has "clone" in its name, for the clone command.
bool has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

// The check starts no process itself. It hands out a question, takes the answer and decides
// whether another is needed, so canned answers can drive it through each path.
TEST(CloneCheck, AsksUntilJudged) {
    const std::string folder = "/s/_home/.zv-tmp-clone-1";
    struct Case {
        const char* what;
        std::vector<ChildResult> answers;  // in the order asked
        std::vector<Args> asked;
        std::optional<std::string_view> refusal;
    } cases[] = {
        {"a commit", {answer(0, folder + "\nabc\n--\n")}, {kToplevel}, {}},
        {"its folder with a separator at its end",
         {answer(0, folder + "/\nabc\n--\n")}, {kToplevel}, {}},
        {"an unborn branch",
         {answer(128, folder + "\n"), answer(0, "refs/heads/main\n"), answer(1)},
         {kToplevel, kBranch, kUnborn}, {}},
        {"a branch that is there, whose commit is not",
         {answer(128, folder + "\n"), answer(0, "refs/heads/main\n"), answer(0, "abc\n")},
         {kToplevel, kBranch, kUnborn}, text::cloneNoHead},
        {"a branch git could not look for",
         {answer(128, folder + "\n"), answer(0, "refs/heads/main\n"), answer(128)},
         {kToplevel, kBranch, kUnborn}, text::cloneNoHead},
        {"a work tree elsewhere", {answer(0, "/elsewhere\n")}, {kToplevel},
         text::cloneNotOwnWorkTree},
        {"a work tree below", {answer(0, folder + "/sub\n")}, {kToplevel},
         text::cloneNotOwnWorkTree},
        {"no repository git finds", {answer(128)}, {kToplevel}, text::cloneNotOwnWorkTree},
        {"nothing said", {answer(0, "")}, {kToplevel}, text::cloneNotOwnWorkTree},
        {"HEAD neither commit nor branch",
         {answer(128, folder + "\n"), answer(1)}, {kToplevel, kBranch}, text::cloneNoHead},
        {"HEAD names what is no branch",
         {answer(128, folder + "\n"), answer(0, "refs/remotes/origin/x\n")},
         {kToplevel, kBranch}, text::cloneNoHead},
    };
    // For an unborn branch the trace is: 128 with the right folder leads to kBranch,
    // refs/heads/main leads to kUnborn, and status 1 ends it without a refusal. A wrong folder
    // ends it after the first question.
    for (const auto& c : cases) {
        CloneCheck check(folder);
        std::vector<Args> asked;
        size_t k = 0;
        while (auto question = check.next()) {
            // Stops the test before it reads past the answers when the check asks more than the
            // case foresees.
            ASSERT_LT(k, c.answers.size()) << c.what;
            asked.push_back(*question);
            check.take(c.answers[k++]);
        }
        // Each case lists as many questions as answers, so equality here also shows that no answer
        // was left unused.
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(check.refusal(), c.refusal ? std::optional<std::string>(*c.refusal)
                                             : std::nullopt)
            << c.what;
    }
}

// Takes the fixed prefix off both names and compares the rest, so the lock and the temporary
// folder of one project can be matched by name.
TEST(CloneLock, OneFilePerNameBesideItsCloneFolder) {
    const std::string lock = cloneLockName("p3");
    EXPECT_TRUE(lock.starts_with(".zv-lock-clone-")) << lock;
    // the same hash as the clone folder's
    EXPECT_EQ(lock.substr(std::string_view(".zv-lock-").size()),
              cloneFolderName("p3").substr(kTemporaryPrefix.size()));
    EXPECT_EQ(cloneLockName("p3"), lock);
    EXPECT_NE(cloneLockName("p4"), lock);
    // where letter case names one folder, it names one lock
    EXPECT_EQ(cloneLockName("P3") == lock, kFamily == Family::windows);
}

namespace {

// git on the fake: a clone makes its folder, which git then takes for its
// work tree.
void fakeGit(FakeSpace& space) {
    // The folder is made at the last word of the clone command, so the target must stay the last
    // argument. Answering --show-toplevel with the child's own folder lets CloneCheck accept at
    // its first question.
    space.fs.childAnswers = [&space](const ChildSpec& spec) {
        ChildResult r;
        if (has(spec.args, "--show-toplevel")) r.out = spec.dir + "\n";
        if (has(spec.args, "clone")) space.fs.dir(spec.args.back());
        return r;
    };
}

}  // namespace

TEST(CloneLock, CreateHoldsItWithEveryGitInTheClone) {
    FakeSpace space;
    fakeGit(space);
    const std::string lock = "/s/_home/" + cloneLockName("tool");
    // Looks at the lock whenever a child is started, since looking only after the run would not
    // show whether it was held meanwhile.
    space.fs.childDoes = [&](const std::vector<std::string>&) {
        EXPECT_TRUE(space.fs.locked.contains(lock));
    };
    const Ran r = zv::test::runZv(space.state, {"create", "https://host/g/tool.git"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    // One clone and one check: the first answer already settles the matter, so the branch
    // questions are not asked.
    ASSERT_EQ(space.fs.started.size(), 2u);
    for (const auto& spec : space.fs.started)
        EXPECT_EQ(spec.holds, std::vector<intptr_t>{7}) << spec.args.back();
    // git clones from the user's current folder; the checks run in the clone
    EXPECT_EQ(space.fs.started[0].dir, "");
    EXPECT_TRUE(space.fs.started[1].dir.starts_with("/s/_home/.zv-tmp-clone-"));
    // The lock is free again at the end, and the clone stands under the project's real name
    // instead of the temporary one.
    EXPECT_TRUE(space.fs.locked.empty());  // given back
    EXPECT_TRUE(space.fs.isDir("/s/_home/tool"));
}

TEST(CloneLock, ANameHeldElsewhereIsLeftAlone) {
    FakeSpace space;
    fakeGit(space);
    const std::string partial = "/s/_home/" + cloneFolderName("tool");
    // This file shows later whether the refused run cleaned up a folder that belongs to the run
    // holding the lock.
    space.fs.file(partial + "/half");  // the other run's clone, going on
    space.fs.heldElsewhere.insert("/s/_home/" + cloneLockName("tool"));

    Ran r = zv::test::runZv(space.state, {"create", "https://host/g/tool.git"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    // The whole output is compared: the name and the cloning line come first, then the busy
    // message, with nothing after it.
    EXPECT_EQ(r.out, std::string(text::repositoryName) + "tool\n" + std::string(text::cloning) +
                         "\n" + text::cloneBusy("tool") + "\n");

    // One held name and one free name, to show that import reports the first and still clones the
    // second.
    space.fs.text("/m.yaml",
                  "projects:\n"
                  "- name: tool\n"
                  "  remotes: [{name: origin, url: 'https://host/g/tool.git'}]\n"
                  "- name: lib\n"
                  "  remotes: [{name: origin, url: 'https://host/g/lib.git'}]\n");
    r = zv::test::runZv(space.state, {"import", "/m.yaml"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_NE(r.out.find(std::string(text::mfCauseBusy) + "\n  tool: " +
                         std::string(text::clonedElsewhere) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(text::mfSummary(2, 1, 1, 0) + "\n")) << r.out;
    EXPECT_TRUE(space.fs.isDir("/s/_home/lib"));

    // neither cloned the held name nor touched its folder
    for (const auto& spec : space.fs.started) EXPECT_FALSE(has(spec.args, "https://host/g/tool.git"));
    EXPECT_TRUE(space.fs.has(partial + "/half"));
    EXPECT_FALSE(space.fs.has("/s/_home/tool"));
}

TEST(CloneLock, ACloneRefusedByItsCheckLeavesNothing) {
    FakeSpace space;
    // The clone itself succeeds and makes its folder. The refusal comes from the work tree answer,
    // which names another folder.
    space.fs.childAnswers = [&space](const ChildSpec& spec) {
        ChildResult r;
        if (has(spec.args, "--show-toplevel")) r.out = "/elsewhere\n";
        if (has(spec.args, "clone")) space.fs.dir(spec.args.back());
        return r;
    };
    // The branch gives import a checkout to do after the clone, so the search for "checkout" at
    // the end has something to catch.
    space.fs.text("/m.yaml",
                  "projects:\n"
                  "- name: lib\n"
                  "  remotes: [{name: origin, url: 'https://host/g/lib.git'}]\n"
                  "  branch: dev\n");
    // Both commands run in the same space, so import also meets whatever the refused create left
    // behind.
    for (const Args& words : {Args{"create", "https://host/g/lib.git"}, Args{"import", "/m.yaml"}}) {
        const Ran r = zv::test::runZv(space.state, words);
        EXPECT_EQ(r.outcome, Outcome::failed) << words[0];
        EXPECT_NE(r.out.find(text::cloneNotOwnWorkTree), std::string::npos) << r.out;
        // Lock files are the one thing allowed to remain. A temporary clone folder or a finished
        // "lib" would fail here.
        for (const auto e : space.fs.readDir("/s/_home", Entries::all))
            EXPECT_TRUE(e.name.starts_with(".zv-lock-clone-")) << words[0] << " " << e.name;
        EXPECT_TRUE(space.shortcuts->made.empty()) << words[0];
    }
    // no step after the clone ran in what was refused
    for (const auto& spec : space.fs.started) EXPECT_FALSE(has(spec.args, "checkout"));
}
