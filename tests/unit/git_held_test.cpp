// The judge of what no remote holds: its readers of git's output, and the
// questions it asks local git, on a git that answers from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "fake_system.h"

#include "git/git_held.h"
#include "git/git_runner.h"

using namespace zv::app;
namespace platform = zv::platform;

namespace {

// Object ids as 40 equal characters. Neither t nor n is a hex digit, so a reader that insisted on
// hex would drop kT and kN and fail the cases below.
const std::string kA(40, 'a'), kB(40, 'b'), kC(40, 'c'), kT(40, 't'), kN(40, 'n');

TEST(Held, WhichRefsAreJudged) {
    struct Case {
        std::string name;
        bool judged;
    };
    // The left-out places match by whole path parts: refs/stash is out but refs/stashed/x is
    // judged, and refs/remotes/ is out but refs/remotesx/y is judged. Names outside refs/, such as
    // HEAD, are not judged.
    const Case cases[] = {
        {"refs/heads/main", true},          {"refs/tags/v1", true},
        {"refs/notes/commits", true},       {"refs/original/refs/heads/main", true},
        {"refs/backup/work", true},         {"refs/replace/" + std::string(40, '1'), true},
        {"refs/stash", false},              {"refs/stashed/x", true},
        {"refs/remotes/origin/main", false}, {"refs/prefetch/remotes/origin/main", false},
        {"refs/bisect/bad", false},         {"refs/rewritten/onto", false},
        {"refs/worktree/x", false},         {"refs/remotesx/y", true},
        {"HEAD", false},                    {"FETCH_HEAD", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isJudgedRef(c.name), c.judged) << c.name;
}

TEST(Held, LocalRefsAndTheirCommits) {
    // A line is object, peeled object, name, with one space between them. Two spaces in a row mean
    // an empty middle field: no annotated tag, so commit() falls back to the object. The CR after
    // v1 is cut off, and the lines without a name ("broken", the empty one, the cut-off last one)
    // are dropped, which leaves three.
    const auto refs = parseLocalRefs(kA + "  refs/heads/main\n" + kT + " " + kA +
                                     " refs/tags/v1\r\n" + kB + "  refs/notes/commits\n"
                                     "broken\n\n" + kC + " ");
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].name, "refs/heads/main");
    EXPECT_EQ(refs[0].commit(), kA);
    EXPECT_FALSE(refs[0].annotatedTag());
    EXPECT_EQ(refs[1].commit(), kA);
    EXPECT_EQ(refs[1].object, kT);
    EXPECT_TRUE(refs[1].annotatedTag());
    EXPECT_FALSE(refs[2].branchOrTag());
    EXPECT_EQ(shownRefName(refs[0].name), "main");
    EXPECT_EQ(shownRefName(refs[1].name), "v1");
    EXPECT_EQ(shownRefName(refs[2].name), "refs/notes/commits");
}

TEST(Held, RefsReachingUnheldCommitsAreJudgedOnesOnly) {
    const auto refs = parseLocalRefs(kA + "  refs/heads/main\n" + kT + " " + kB + " refs/tags/v1\n" +
                                     kB + "  refs/remotes/origin/topic\n" + kB + "  refs/stash\n" +
                                     kN + "  refs/notes/commits\n" + kC + "  refs/heads/done\n");
    std::vector<LocalRef> withHead = refs;
    // HEAD comes in by hand, as for a detached one. It is reported although isJudgedRef says no to
    // it.
    withHead.push_back({"HEAD", kB, {}, {}});
    std::vector<std::string> names;
    // v1 matches by its peeled commit kB, not by its tag object kT. The remote-tracking branch and
    // the stash sit on kB as well but are not judged, and main and done point at ids outside the
    // set. The result keeps the order of the input.
    for (const auto& r : refsReaching(withHead, {kB, kN})) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"refs/tags/v1", "refs/notes/commits", "HEAD"}));
    EXPECT_TRUE(refsReaching(withHead, {}).empty());
}

TEST(Held, AnnotatedTagsWhoseTagObjectNoAnswerAdvertises) {
    const auto refs = parseLocalRefs(kT + " " + kA + " refs/tags/pushed\n" + kN + " " + kA +
                                     " refs/tags/moved\n" + kA + "  refs/tags/light\n" + kC + " " +
                                     kA + " refs/tags/elsewhere\n");
    // One remote has the tag object; another advertises `moved` on the
    // same commit by a tag object of its own; a third has `elsewhere`'s
    // object under another name.
    const std::string first = kT + "\trefs/tags/pushed\n" + kA + "\trefs/tags/pushed^{}\n";
    const std::string second = kB + "\trefs/tags/moved\n" + kA + "\trefs/tags/moved^{}\n";
    const std::string third = kC + "\trefs/tags/renamed\n";
    // Tags are matched by the id of the tag object, whatever name it has there. So `moved` (kN)
    // counts as unadvertised although its name and its commit kA are both in the second answer.
    // `light` has no tag object to lose and is missing even from the list for no answers at all.
    EXPECT_EQ(unadvertisedTags(refs, {first, second, third}), (std::vector<std::string>{"moved"}));
    EXPECT_EQ(unadvertisedTags(refs, {}),
              (std::vector<std::string>{"pushed", "moved", "elsewhere"}));
    EXPECT_EQ(advertisedIds(first), (std::set<std::string>{kT, kA}));
}

TEST(Held, RefsWorthFetchingAreBranchesTagsAndNamesHeldHere) {
    const std::vector<RemoteRef> advertised = {
        {"refs/heads/main", kA},          {"refs/heads/new", kB},
        {"refs/tags/v2", kC},             {"refs/notes/commits", kN},
        {"refs/notes/other", kT},         {"refs/pull/1/head", kT},
    };
    const auto local = parseLocalRefs(kA + "  refs/heads/main\n" + kA + "  refs/notes/commits\n" +
                                      kT + "  refs/remotes/origin/pull\n");
    std::vector<std::string> names;
    // The second argument lists the ids already known here, one a line, so main at kA is skipped.
    // The notes at kN are wanted because a local ref has the same full name; refs/notes/other and
    // refs/pull/1/head have no such namesake and are passed over.
    for (const auto& r : refsToFetch(advertised, kA + "\n", local)) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"refs/heads/new", "refs/tags/v2", "refs/notes/commits"}));
}

// A git whose rev-list prints what the script gives for the first of its
// words after "rev-list" that the script names; every command is kept.
struct Judge {
    // Declared before git, which is built from it: members are initialised in the order of their
    // declaration.
    zv::test::FakeSystem fs;
    GitRunner git{fs, "/usr/bin/git", "/s/_home"};
    std::vector<std::vector<std::string>> ran;  // the words after the guard options
    std::function<platform::ChildResult(const std::vector<std::string>&)> answer;

    Judge() {
        // The lambda holds the address of this Judge, so a Judge must not be copied or moved once
        // made.
        fs.childAnswers = [this](const platform::ChildSpec& spec) {
            std::vector<std::string> words;
            for (size_t i = 1; i < spec.args.size(); i++) {
                // Leading "-c key=value" pairs are skipped in twos, and only until the first kept
                // word. Thus {git, -c, k=v, rev-list, --all} is kept as {rev-list, --all}, and a
                // -c further on would stay.
                if (spec.args[i] == "-c" && words.empty()) {
                    i++;
                    continue;
                }
                words.push_back(spec.args[i]);
            }
            // Kept before the script answers, so commands that are made to fail show up here too.
            ran.push_back(words);
            return answer ? answer(words) : platform::ChildResult{};
        };
    }
    static bool has(const std::vector<std::string>& words, std::string_view w) {
        return std::find(words.begin(), words.end(), w) != words.end();
    }
    HeldVerdict judge(const HeldQuestion& q) { return judgeHeld(git, "/s/_home/p", q, 5000); }
};

platform::ChildResult printing(std::string out) {
    platform::ChildResult r;
    r.out = std::move(out);
    return r;
}

TEST(Held, OfflineTrustsTheRemoteTrackingBranchesButTheUntrusted) {
    Judge j;
    j.answer = [&](const std::vector<std::string>& w) {
        // The reflog count carries --all as well, so --reflog has to be looked for first; the
        // other way round the count would get the answer meant for the walk.
        if (Judge::has(w, "--reflog")) return printing(kC + "\n");
        return printing(Judge::has(w, "--all") ? kN + "\n" : "");
    };
    HeldQuestion q;
    q.offline = true;
    q.refs = parseLocalRefs(kA + "  refs/heads/main\n" + kN + "  refs/notes/commits\n");
    q.untrusted = {"self"};
    const auto v = j.judge(q);
    EXPECT_FALSE(v.failure);
    EXPECT_TRUE(v.branchesAndTags.empty());
    EXPECT_EQ(v.otherRefs, (std::vector<std::string>{"refs/notes/commits"}));
    EXPECT_EQ(v.unheld, 1u);
    ASSERT_EQ(j.ran.size(), 1u);  // no reflog count while something is unheld
    const auto& w = j.ran[0];
    // Replacements never stand in for the commits judged.
    EXPECT_EQ(w[0], "--no-replace-objects");
    // git applies --exclude to the next --remotes, --all or the like and then forgets it, so the
    // pattern must come straight before --remotes. For --remotes it is written without
    // refs/remotes/, while the patterns for --all below need the full refs/ form.
    const auto self = std::find(w.begin(), w.end(), "--exclude=self/*");
    ASSERT_NE(self, w.end());
    EXPECT_EQ(*(self + 1), "--remotes");
    // Revisions after --not are subtracted. With --all behind it, the local refs would cancel
    // themselves out and nothing would be found unheld.
    EXPECT_LT(std::find(w.begin(), w.end(), "--all"), std::find(w.begin(), w.end(), "--not"));
    for (const auto* place : {"--exclude=refs/stash", "--exclude=refs/remotes/*", "--exclude=refs/bisect/*"})
        EXPECT_TRUE(Judge::has(w, place)) << place;
}

TEST(Held, WhenAllIsHeldTheReflogIsCounted) {
    Judge j;
    j.answer = [&](const std::vector<std::string>& w) {
        // The --no-walk question is which advertised tips exist here. Answering kA makes origin's
        // tip known, so it can bound the walks without a fetch.
        if (Judge::has(w, "--no-walk")) return printing(kA + "\n");
        if (Judge::has(w, "--reflog")) return printing(kB + "\n" + kC + "\n");
        return printing("");
    };
    HeldQuestion q;
    q.refs = parseLocalRefs(kA + "  refs/heads/main\n" + kT + " " + kA + " refs/tags/v1\n");
    // The second remote gave no answer. That alone is no failure of the verdict: it just holds
    // nothing.
    q.remotes = {{"origin", kA + "\trefs/heads/main\n", {}}, {"gone", std::nullopt, {}}};
    const auto v = j.judge(q);
    EXPECT_FALSE(v.failure);
    EXPECT_EQ(v.unheld, 0u);
    EXPECT_EQ(v.reflogOnly, 2u);
    EXPECT_EQ(v.annotatedTags, 1u);
    // The commit of v1 is held through main, yet its tag object kT is in no answer, so the tag is
    // still named.
    EXPECT_EQ(v.unadvertisedTags, (std::vector<std::string>{"v1"}));
    // The count stops at every ref and at the remotes' tips.
    const auto& count = j.ran.back();
    ASSERT_TRUE(Judge::has(count, "--reflog"));
    EXPECT_TRUE(Judge::has(count, "--all"));
    EXPECT_TRUE(Judge::has(count, kA));
}

TEST(Held, TipsNotKnownHereAreFetchedThenJudgedAgain) {
    Judge j;
    bool fetched = false;
    j.answer = [&](const std::vector<std::string>& w) {
        if (w[0] == "fetch") {
            fetched = true;
            return printing("");
        }
        if (Judge::has(w, "--no-walk")) return printing(kA + "\n");
        // Only the fetched tip holds the notes' commit.
        if (Judge::has(w, "--all") && !Judge::has(w, "--reflog"))
            return printing(fetched && Judge::has(w, kN) ? "" : kB + "\n");
        return printing("");
    };
    HeldQuestion q;
    q.refs = parseLocalRefs(kA + "  refs/heads/main\n" + kB + "  refs/notes/commits\n");
    q.remotes = {{"https://example.com/p.git",
                  kA + "\trefs/heads/main\n" + kN + "\trefs/notes/commits\n" + kT + "\trefs/pull/1/head\n",
                  {}}};
    const auto v = j.judge(q);
    EXPECT_FALSE(v.failure);
    EXPECT_EQ(v.unheld, 0u);
    const auto fetch = std::find_if(j.ran.begin(), j.ran.end(), [](auto& w) { return w[0] == "fetch"; });
    ASSERT_NE(fetch, j.ran.end());
    // An empty refmap makes git ignore the configured refspecs, so the fetch does not update
    // remote-tracking branches on the side.
    EXPECT_TRUE(Judge::has(*fetch, "--refmap="));
    EXPECT_TRUE(Judge::has(*fetch, "https://example.com/p.git"));
    EXPECT_EQ(fetch->back(), "refs/notes/commits");  // not refs/pull/
}

TEST(Held, AFailedQuestionJudgesNothing) {
    Judge j;
    j.answer = [&](const std::vector<std::string>& w) {
        platform::ChildResult r;
        // The question about known tips succeeds with no output, so kB counts as unknown here, and
        // whatever is asked next times out.
        if (!Judge::has(w, "--no-walk")) r.timedOut = true;
        return r;
    };
    HeldQuestion q;
    q.refs = parseLocalRefs(kA + "  refs/heads/main\n");
    q.remotes = {{"origin", kB + "\trefs/heads/main\n", {}}};
    const auto v = j.judge(q);
    // Look at failure before the rest: the empty lists and the zero below are also what a verdict
    // of "all held" looks like.
    ASSERT_TRUE(v.failure);
    EXPECT_TRUE(v.branchesAndTags.empty());
    EXPECT_EQ(v.unheld, 0u);
}

}  // namespace

// A ref to a tree or a file's contents (`git tag key <blob>`) is reached by
// no walk of commits: online it is held only where an answer advertises
// it; offline it is listed, since no remote-tracking branch can hold it.
TEST(Held, RefsToContentsAreJudgedByWhatTheRemotesAdvertise) {
    // Two more fields may follow the name: the object's type and, for an annotated tag, the type
    // of what it names. The blank after "commit" and "blob" is that last field left empty.
    const std::string listed = kA + "  refs/heads/main commit \n" + kB + "  refs/tags/key blob \n" +
                               kC + "  refs/tags/pushed-key blob \n" + kT + " " + kN +
                               " refs/tags/snapshot tag tree\n" + kN + "  refs/remotes/origin/odd tree \n";
    const auto refs = parseLocalRefs(listed);
    ASSERT_EQ(refs.size(), 5u);
    EXPECT_EQ(refs[0].name, "refs/heads/main");
    EXPECT_FALSE(refs[0].namesContents());
    EXPECT_EQ(refs[1].name, "refs/tags/key");
    EXPECT_TRUE(refs[1].namesContents());
    EXPECT_EQ(refs[3].name, "refs/tags/snapshot");
    EXPECT_EQ(refs[3].type, "tree");  // what the tag object names
    EXPECT_TRUE(refs[3].annotatedTag());

    Judge j;
    j.answer = [&](const std::vector<std::string>& w) {
        if (Judge::has(w, "--no-walk")) return printing(kA + "\n");
        // Each walk of commits comes back empty, so whatever the verdict lists below comes from
        // comparing ids with the answer.
        return printing("");
    };
    HeldQuestion q;
    q.refs = refs;
    q.remotes = {{"origin", kA + "\trefs/heads/main\n" + kC + "\trefs/tags/pushed-key\n", {}}};
    auto v = j.judge(q);
    EXPECT_FALSE(v.failure);
    EXPECT_EQ(v.unheld, 0u);
    // pushed-key is held since kC is advertised; kB is not, nor is snapshot's kT or the tree kN it
    // names. The tree under refs/remotes/ is not a judged ref and appears in neither list.
    EXPECT_EQ(v.unheldContents, (std::vector<std::string>{"key", "snapshot"}));
    EXPECT_TRUE(v.uncheckedContents.empty());

    q.remotes = {};
    q.offline = true;
    v = j.judge(q);
    EXPECT_TRUE(v.unheldContents.empty());
    // With no answers to compare, pushed-key joins the other two, and all go to the unchecked list
    // instead of the unheld one.
    EXPECT_EQ(v.uncheckedContents, (std::vector<std::string>{"key", "pushed-key", "snapshot"}));
}
