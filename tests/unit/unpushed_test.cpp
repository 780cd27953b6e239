// Which local branches only this machine has, for status: the readers of a
// repository's own files (its config's remotes, packed-refs, loose refs),
// what the tips alone tell, and the questions asked of git where the
// files cannot tell, on the fake system.
#include <gtest/gtest.h>

#include <set>

#include "fake_system.h"

#include "git/git_held.h"
#include "git/git_ref_files.h"
#include "git/git_unpushed.h"

using namespace zv::app;
namespace platform = zv::platform;

namespace {

// Forty characters is the length of a SHA-1 id in hex, and a, b and c are all hex digits, so these
// pass as commit ids. They differ, so an id in a result shows which ref it came from.
const std::string kA(40, 'a'), kB(40, 'b'), kC(40, 'c');

// Each row's text goes through readConfiguredRemotes alone, with no file system or git. The result
// is either a list of remotes or "unclear", and apart from that a flag saying whether the refs may
// be kept elsewhere than in plain files.
TEST(ConfiguredRemotes, PlainRemotesAndWhatOnlyGitCanTell) {
    struct Case {
        std::string config;
        // Compared only when the config is clear, so the empty list in an unclear row claims
        // nothing.
        std::vector<std::string> names;  // of a plain config
        bool unclear = false, otherStorage = false;
    };
    // A plain remote that reads cleanly on its own. Rows join it to one more section, so that a
    // changed result comes from that section.
    const std::string origin = "[remote \"origin\"]\n\turl = https://h/o.git\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n";
    const Case cases[] = {
        {"", {}},
        {"[core]\n\tbare = false\n", {}},
        {origin, {"origin"}},
        // Sections in any case, keys in any case, comments after a value.
        {"[Remote \"up\"]\n  URL=git@h:o.git ; mine\n" + origin, {"up", "origin"}},
        {"[remote \"a/b\"]\n\turl = ../x.git\n", {"a/b"}},
        {"[remote \"gone\"]\n\tfetch = +refs/heads/*:refs/remotes/gone/*\n", {}},  // no address
        {"[remote \"o\"] url = x\n", {"o"}},  // a key on its header's line, as git reads it
        {"[remote \"o\"]\n\turl = x # a \"quoted\" comment\n", {"o"}},
        {origin + "[core]\n\tnot a key\n", {}, true, true},  // a file git refuses
        {"[extensions]\n\trefStorage = FILES\n" + origin, {"origin"}, false, true},
        {origin + "[include]\n\tpath = more\n", {}, true},
        {origin + "[includeIf \"gitdir:~/w/\"]\n\tpath = w\n", {}, true},
        {origin + "[url \"git@h:\"]\n\tinsteadOf = https://h/\n", {}, true},
        {"[remote.origin]\n\turl = x\n", {}, true},
        {"[remote \"o\\\"x\"]\n\turl = x\n", {}, true},
        {"[remote \"o\"]\n\turl = \"x y\"\n", {}, true},
        {"[remote \"o\"]\n\turl = a\n\turl = b\n", {}, true},
        {"[remote \"o\"]\n\tpushurl = b\n", {}, true},
        // A text only git reads: not even where the refs are kept is told.
        {"[remote \"o\"]\n\turl = a\\\n b\n", {}, true, true},
        {"[extensions]\n\tworktreeConfig = true\n" + origin, {}, true},
        {"[extensions]\n\trefStorage = reftable\n" + origin, {"origin"}, false, true},
        {"[extensions]\n\trefStorage = files\n" + origin, {"origin"}},
    };
    for (const auto& c : cases) {
        const auto got = readConfiguredRemotes(c.config);
        EXPECT_EQ(got.unclear, c.unclear) << c.config;
        EXPECT_EQ(got.otherRefStorage, c.otherStorage) << c.config;
        // Both flags are checked before this, as an unclear config can still have a definite
        // answer about where the refs are kept.
        if (c.unclear) continue;
        std::vector<std::string> names;
        for (const auto& r : got.remotes) names.push_back(r.name);
        EXPECT_EQ(names, c.names) << c.config;
    }
    // The table compares names only. Here the address is checked as well: the key is found in
    // capitals, and the comment and the space before it are cut from the value.
    EXPECT_EQ(readConfiguredRemotes("[remote \"up\"]\n  URL=git@h:o.git ; mine\n").remotes[0].fetch, "git@h:o.git");
}

TEST(RefFilesTest, PackedRefsAsGitWritesThem) {
    // A header line, three refs and a peeled line (^) for the tag. Two refs are expected back, in
    // file order: the tag and its peeled line are passed over without spoiling the rest.
    const auto refs = parsePackedRefs("# pack-refs with: peeled fully-peeled sorted \n" + kA +
                                      " refs/heads/main\n" + kB + " refs/remotes/origin/main\n" + kC +
                                      " refs/tags/v1\n^" + kA + "\n");
    ASSERT_TRUE(refs);
    ASSERT_EQ(refs->size(), 2u);
    EXPECT_EQ((*refs)[1].name, "refs/remotes/origin/main");
    EXPECT_EQ((*refs)[1].commit(), kB);
    // One bad line leaves the whole text without a result, not just that line. The cases are a
    // line with no id, an id with no name, a peeled line that is not hex, and an id of 39 digits
    // instead of 40.
    for (const std::string& bad : std::vector<std::string>{"nonsense\n", kA + "\n", "^xyz\n", std::string(39, 'a') + " refs/heads/x\n"})
        EXPECT_FALSE(parsePackedRefs(bad)) << bad;
}

// A repository's folder on the fake system, with HEAD and objects but no config, packed-refs or
// branches. Each test writes those it needs.
struct Repo {
    zv::test::FakeSystem fs;
    const std::string git = "/s/_home/p/.git";
    Repo() {
        fs.text(git + "/HEAD", "ref: refs/heads/main\n");
        fs.dir(git + "/objects");
    }
    // The name is relative to the .git folder. A newline is always added, so empty content gives a
    // file holding one newline, not a file of no bytes.
    void ref(const std::string& name, const std::string& content) { fs.text(git + "/" + name, content + "\n"); }
};

TEST(RefFilesTest, LooseRefsOverPackedOnes) {
    Repo r;
    // All three packed refs stand at kA, so a kB or kC in the results can only come from a loose
    // file.
    r.fs.text(r.git + "/packed-refs", kA + " refs/heads/main\n" + kA + " refs/heads/old\n" + kA +
                                         " refs/remotes/origin/main\n");
    r.ref("refs/heads/main", kB);
    r.ref("refs/heads/feature/x", kC);
    r.ref("refs/heads/main.lock", kC);  // git passes these over
    r.ref("refs/remotes/origin/HEAD", "ref: refs/remotes/origin/main");
    r.ref("refs/remotes/origin/topic", kC);
    const auto files = RefFiles::read(r.fs, r.git);
    ASSERT_TRUE(files);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& b : files->branches()) got.emplace_back(b.name, b.object);
    // Loose and packed refs come out as one list in name order. main is in both places but appears
    // once, with the loose kB; old is only packed and keeps kA.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"refs/heads/feature/x", kC}, {"refs/heads/main", kB}, {"refs/heads/old", kA}}));
    EXPECT_EQ(files->remoteTrackingRef("refs/remotes/origin/main")->object, kA);  // packed
    EXPECT_EQ(files->remoteTrackingRef("refs/remotes/origin/topic")->object, kC);
    // A ref that names another ref gives no answer here, just like one that does not exist.
    EXPECT_FALSE(files->remoteTrackingRef("refs/remotes/origin/HEAD"));
    EXPECT_FALSE(files->remoteTrackingRef("refs/remotes/origin/none"));
    // The listing holds the packed main and the loose topic. origin/HEAD is left out of it, and
    // unread is set to tell the caller that something was passed over.
    bool unread = false;
    const auto remotes = files->remoteTracking(unread);
    ASSERT_TRUE(remotes);
    EXPECT_EQ(remotes->size(), 2u);
    EXPECT_TRUE(unread);
}

// How far an odd ref reaches depends on its kind: among the local branches it makes the whole read
// fail, while among the remote-tracking ones the read succeeds and only their listing fails.
TEST(RefFilesTest, WhatIsNotPlainIsLeftToGit) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"refs/heads/alias", "ref: refs/heads/main"},  // a branch that names another
        {"refs/heads/half", "abc"},                     // being written, or broken
        {"refs/heads/empty", ""},
        {"refs/heads/indented", " " + std::string(kA)},  // git takes it for broken
    };
    for (const auto& [name, content] : cases) {
        Repo r;
        r.ref("refs/heads/main", kA);
        r.ref(name, content);
        EXPECT_FALSE(RefFiles::read(r.fs, r.git)) << name;
    }
    Repo r;
    r.ref("refs/heads/main", kA);
    r.ref("refs/remotes/odd/HEAD", "ref: refs/heads/main");  // not read: only said
    r.ref("refs/remotes/odd/x", "ref: refs/heads/main");
    const auto files = RefFiles::read(r.fs, r.git);
    ASSERT_TRUE(files);
    bool unread = false;
    EXPECT_FALSE(files->remoteTracking(unread));
}

// Takes pairs of name and id, in that order; both are strings, so the compiler will not catch a
// swap. The other two fields of LocalRef stay empty.
std::vector<LocalRef> refs(std::initializer_list<std::pair<std::string, std::string>> named) {
    std::vector<LocalRef> out;
    for (const auto& [name, id] : named) out.push_back({name, id, {}, {}});
    return out;
}

// Three outcomes must be kept apart: a set of the commits no remote holds, an empty set when all
// are held, and no value when the tips cannot settle it and a walk is needed.
TEST(UnheldByTips, WhatTheTipsAloneTell) {
    const auto branches = refs({{"refs/heads/main", kA}, {"refs/heads/topic", kB}});
    using Set = std::set<std::string>;
    // No remote-tracking branch: nothing is held.
    EXPECT_EQ(unheldByTips(branches, {}, {}), (Set{kA, kB}));
    // Every tip a remote's.
    EXPECT_EQ(unheldByTips(branches, refs({{"refs/remotes/o/main", kA}, {"refs/remotes/o/t", kB}}), {}), Set{});
    // A tip that is none: only a walk tells whether one lies above it.
    EXPECT_FALSE(unheldByTips(branches, refs({{"refs/remotes/o/main", kA}}), {}));
    // The untrusted remote's tips hold nothing.
    EXPECT_EQ(unheldByTips(branches, refs({{"refs/remotes/self/main", kA}, {"refs/remotes/self/t", kB}}), {"self"}),
              (Set{kA, kB}));
    // The name would match other remotes too if git took it as a pattern, so there is no answer,
    // although the plain name "self" above gets one.
    EXPECT_FALSE(unheldByTips(branches, refs({{"refs/remotes/s*/main", kA}}), {"s*"}));  // a pattern to git
    // Tips not read: nothing can be said to be unheld without a walk.
    EXPECT_FALSE(unheldByTips(branches, {}, {}, true));
    // With no branches nothing can be unheld, so even unread tips leave a definite empty set.
    EXPECT_EQ(unheldByTips({}, {}, {}, true), Set{});
}

// The questions asked of git, one at a time, and the verdict.
struct Asked {
    // Declared before q, so the repository and the addresses are built first and outlive it.
    Repo repo;
    LocalAddresses addresses;
    UnpushedQuestion q;
    // Every question answered so far, in order, so a test can compare the whole exchange and
    // notice an extra question.
    std::vector<std::vector<std::string>> asked;

    // The config and refs must be written before this call, since start may reach its verdict from
    // the files without any question.
    void start() {
        repo.fs.dir("/s/_home/p");
        q.start(repo.fs, addresses, "/s/_home/p", "/s/_home/p", ".git", {});
    }
    // Plays git's part for one question. The ASSERT leaves only this helper when no question is
    // pending; the test itself goes on.
    void answer(const std::string& out, uint32_t status = 0) {
        ASSERT_TRUE(q.question());
        // Copied before q.answer, after which question() may hold the next question or none.
        asked.push_back(*q.question());
        platform::ChildResult r;
        r.out = out;
        r.status = status;
        q.answer(r);
    }
};

// Both branch tips, kA and kB, are also tips of origin, so the comparison of tips settles it
// during start.
TEST(Unpushed, TheFilesTellMostAndNoGitIsAsked) {
    Asked a;
    a.repo.fs.text(a.repo.git + "/config", "[remote \"origin\"]\n\turl = https://h/o.git\n");
    a.repo.ref("refs/heads/main", kA);
    a.repo.ref("refs/heads/topic", kB);
    a.repo.ref("refs/remotes/origin/main", kA);
    a.repo.ref("refs/remotes/origin/topic", kB);
    a.start();
    EXPECT_FALSE(a.q.question());
    ASSERT_TRUE(a.q.verdict());
    EXPECT_TRUE(a.q.verdict()->branches.empty());
    EXPECT_EQ(a.q.verdict()->remotes, std::vector<std::string>{"origin"});
}

TEST(Unpushed, NoRemoteAtAll) {
    Asked a;
    a.repo.fs.text(a.repo.git + "/config", "[core]\n\tbare = false\n");
    a.repo.ref("refs/heads/main", kA);
    a.start();
    EXPECT_FALSE(a.q.question());
    ASSERT_TRUE(a.q.verdict());
    // The verdict gives the short name, main, not refs/heads/main.
    EXPECT_EQ(a.q.verdict()->branches, std::vector<std::string>{"main"});
    EXPECT_TRUE(a.q.verdict()->remotes.empty());
}

TEST(Unpushed, AWalkWhereATipIsNoRemotes) {
    Asked a;
    a.repo.fs.text(a.repo.git + "/config", "[remote \"origin\"]\n\turl = https://h/o.git\n");
    a.repo.ref("refs/heads/main", kA);
    a.repo.ref("refs/heads/old", kC);
    a.repo.ref("refs/heads/topic", kB);
    a.repo.ref("refs/remotes/origin/main", kA);
    a.start();
    // Neither old (kC) nor topic (kB) is a tip of origin, so the walk is asked for. Its output
    // names only kB, which makes old held by the remote and leaves topic alone in the verdict.
    a.answer(kB + "\n");
    EXPECT_EQ(a.asked, std::vector<std::vector<std::string>>{offlineUnheldArgs({})});
    ASSERT_TRUE(a.q.verdict());
    EXPECT_EQ(a.q.verdict()->branches, std::vector<std::string>{"topic"});
}

TEST(Unpushed, GitIsAskedWhatTheFilesCannotTell) {
    Asked a;
    // The include makes the remotes unclear and reftable puts the refs out of the files' reach, so
    // git is asked for both: first the refs, then the remotes.
    a.repo.fs.text(a.repo.git + "/config", "[include]\n\tpath = more\n[extensions]\n\trefStorage = reftable\n");
    a.start();
    a.answer(kA + "  refs/heads/main commit \n" + kA + "  refs/remotes/origin/main commit \n" + kB +
             "  refs/tags/v1 commit \n");
    // The fetch and push lines of one remote count once. main's kA is also origin/main's tip, so
    // no walk follows as a third question.
    a.answer("origin\thttps://h/o.git (fetch)\norigin\thttps://h/o.git (push)\n");
    EXPECT_EQ(a.asked, (std::vector<std::vector<std::string>>{localRefsArgs(), {"git", "remote", "-v"}}));
    ASSERT_TRUE(a.q.verdict());
    EXPECT_TRUE(a.q.verdict()->branches.empty());
    EXPECT_EQ(a.q.verdict()->remotes, std::vector<std::string>{"origin"});
}

TEST(Unpushed, AQuestionThatFailsIsTheFailure) {
    Asked a;
    a.repo.fs.text(a.repo.git + "/config", "[remote \"origin\"]\n\turl = https://h/o.git\n");
    a.repo.ref("refs/heads/main", kB);
    a.repo.ref("refs/remotes/origin/main", kA);
    a.start();
    // main at kB is not origin's tip kA, so a walk is pending. 128 is the status git exits with on
    // a fatal error; the failure then takes the verdict's place and no further question is put.
    a.answer("", 128);
    EXPECT_FALSE(a.q.verdict());
    EXPECT_TRUE(a.q.failure());
    EXPECT_FALSE(a.q.question());
}

// A third ending besides verdict and failure: neither is set, and nothing is asked. A caller
// cannot take a missing verdict as proof of a failure.
TEST(Unpushed, ARepositoryFolderWithoutItsConfigIsNotJudged) {
    Asked a;
    a.repo.ref("refs/heads/main", kB);
    a.start();
    EXPECT_FALSE(a.q.question());
    EXPECT_FALSE(a.q.verdict());
    EXPECT_FALSE(a.q.failure());
}

// A remote whose address is the repository itself holds nothing, as for
// rm --offline; the walk leaves its refs out.
TEST(Unpushed, ARemoteIntoItselfIsNotTrusted) {
    Asked a;
    a.repo.fs.text(a.repo.git + "/config", "[remote \"self\"]\n\turl = .\n");
    a.repo.ref("refs/heads/main", kA);
    // The same commit as main, so it would count as held if this remote were trusted. With its
    // tips set aside no other remote tip is left, and main is reported without a walk.
    a.repo.ref("refs/remotes/self/main", kA);
    a.start();
    EXPECT_FALSE(a.q.question());
    ASSERT_TRUE(a.q.verdict());
    EXPECT_EQ(a.q.verdict()->branches, std::vector<std::string>{"main"});
}

}  // namespace
