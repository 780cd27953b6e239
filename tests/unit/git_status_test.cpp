/*
 * Checks the functions of git/git_status.h that turn git's printed output into facts about a
 * repository: its status, the cause of a failure, unpushed and moved refs, its work trees and the
 * files a change would overwrite. Each test hands in literal text, and where a function has to
 * look at the disk the test passes lambdas that answer from a small table. No git runs and no test
 * depends on another. Most tests loop over a table of cases and print the case's text or title on
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "git/git_status.h"

using zv::app::GitStatus;
using zv::app::parseGitStatus;

namespace {

// Outputs of git 2.39 for the states a work tree can be in.
struct Case {
    // Names the case in the failure trace.
    const char* what;
    const char* text;
    // Empty means that git did not tell: no branch when detached, no head before the first commit.
    std::optional<std::string> branch, head, upstream;
    // Kept apart from 0, which says that the branch is level with its upstream; they are empty
    // when git prints no branch.ab line.
    std::optional<int64_t> ahead, behind;
    // The cases fill these by position, five numbers in a row, so a field added or moved here
    // shifts the meaning of them all without a compile error.
    int64_t staged, changed, untracked, conflicts, stashes;
};

// Must stay above kCases, which copies it while being initialised; objects of one file are set up
// in the order they are defined. The texts below repeat the id by hand and have to match it.
const std::string kOid = "8d1f108c1a44d72d1a3c50d35d4b660e3367e4aa";

// In a "1" or "2" line the first letter of the pair is the index and the second the work tree,
// with a dot for no change. So in the rename case "RM", ".M" and "A." give staged 2 and changed 2,
// the two "?" lines untracked 2, and the "!" line counts nowhere. A "u" line adds to conflicts
// alone.
const Case kCases[] = {
    {"no commit yet", "# branch.oid (initial)\n# branch.head main\n", "main", {}, {}, {}, {},
     0, 0, 0, 0, 0},
    {"clean, no upstream",
     "# branch.oid 8d1f108c1a44d72d1a3c50d35d4b660e3367e4aa\n# branch.head main\n", "main",
     kOid, {}, {}, {}, 0, 0, 0, 0, 0},
    {"detached",
     "# branch.oid 8d1f108c1a44d72d1a3c50d35d4b660e3367e4aa\n# branch.head (detached)\n", {},
     kOid, {}, {}, {}, 0, 0, 0, 0, 0},
    {"staged and changed, untracked, a stash",
     "# branch.oid 8d1f108c1a44d72d1a3c50d35d4b660e3367e4aa\n# branch.head main\n# stash 1\n"
     "1 MM N... 100644 100644 100644 587be6b4c3f93f93c489c0111bba5596147a26cb "
     "206b37888d9b7affbbead76084a0419c3c868078 a\n? new\n",
     "main", kOid, {}, {}, {}, 1, 1, 1, 0, 1},
    {"renamed in the index, changed in the work tree",
     "# branch.oid 8d1f108c1a44d72d1a3c50d35d4b660e3367e4aa\n# branch.head main\n"
     "2 RM N... 100644 100644 100644 587be6b4c3f93f93c489c0111bba5596147a26cb "
     "206b37888d9b7affbbead76084a0419c3c868078 R50 b\ta\n"
     "1 .M N... 100644 100644 100644 587be6b4c3f93f93c489c0111bba5596147a26cb "
     "587be6b4c3f93f93c489c0111bba5596147a26cb c d\n"
     "1 A. N... 000000 100644 100644 0000000000000000000000000000000000000000 "
     "587be6b4c3f93f93c489c0111bba5596147a26cb e\n? \"f g\"\n? h\n! ignored\n",
     "main", kOid, {}, {}, {}, 2, 2, 2, 0, 0},
    {"diverged",
     "# branch.oid 157764c92d3adb931ab124b3421e3280ef1eda9a\n# branch.head main\n"
     "# branch.upstream origin/main\n# branch.ab +1 -1\n",
     "main", "157764c92d3adb931ab124b3421e3280ef1eda9a", "origin/main", 1, 1, 0, 0, 0, 0, 0},
    {"in a merge with a conflict",
     "# branch.oid 5154e49551e0f4f9ea8a3dfc0f9d1225bdd729f6\n# branch.head main\n"
     "# branch.upstream origin/main\n# branch.ab +2 -1\n# stash 1\n"
     "u UU N... 100644 100644 100644 100644 bca70f35318f31dd1d1d1d2d2e64c19b880899ff "
     "351be5bf6e17c59ea560546d69654115ecb2fd8d 950b81b7eee953d050aa05a641f8e056c85dd1bd a\n"
     "? new\n",
     "main", "5154e49551e0f4f9ea8a3dfc0f9d1225bdd729f6", "origin/main", 2, 1, 0, 0, 1, 1, 1},
    {"upstream gone from the remote",
     "# branch.oid 6d963afbbffa47313566da00972726ee8c58b539\n# branch.head main\n"
     "# branch.upstream origin/main\n",
     "main", "6d963afbbffa47313566da00972726ee8c58b539", "origin/main", {}, {}, 0, 0, 0, 0, 0},
    {"line ends of CR LF, a branch with a slash",
     "# branch.oid 8d1f108c1a44d72d1a3c50d35d4b660e3367e4aa\r\n# branch.head feature/x\r\n"
     "# branch.upstream origin/feature/x\r\n# branch.ab +0 -12\r\n? a\r\n",
     "feature/x", kOid, "origin/feature/x", 0, 12, 0, 0, 1, 0, 0},
    {"nothing, or lines it does not know", "garbage\n# branch.ab 1 2\n# stash x\n3 XY\n", {}, {},
     {}, {}, {}, 0, 0, 0, 0, 0},
};

}  // namespace

TEST(GitStatus, PorcelainV2Outputs) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh result for each case, so nothing carries over.
        const GitStatus st = parseGitStatus(c.text);
        EXPECT_EQ(st.branch, c.branch);
        EXPECT_EQ(st.head, c.head);
        EXPECT_EQ(st.upstream, c.upstream);
        EXPECT_EQ(st.ahead, c.ahead);
        // Git prints this number with a minus sign and the field holds it without: "+0 -12" gives
        // ahead 0 and behind 12. Numbers without their signs, as in the last case, are not taken.
        EXPECT_EQ(st.behind, c.behind);
        EXPECT_EQ(st.staged, c.staged);
        EXPECT_EQ(st.changed, c.changed);
        EXPECT_EQ(st.untracked, c.untracked);
        EXPECT_EQ(st.conflicts, c.conflicts);
        EXPECT_EQ(st.stashes, c.stashes);
    }
}

TEST(GitStatus, DirtyAndWhatStopsPull) {
    GitStatus st;
    EXPECT_FALSE(st.dirty());
    st.untracked = 1;
    EXPECT_TRUE(st.dirty());
    // An untracked file makes the tree dirty but does not by itself stop a pull.
    EXPECT_FALSE(st.blocksPull());
    // Pointers to members let one loop try each counter alone, so that none can hide behind
    // another that is also set.
    for (int64_t GitStatus::*field : {&GitStatus::staged, &GitStatus::changed, &GitStatus::conflicts}) {
        GitStatus s;
        s.*field = 1;
        EXPECT_TRUE(s.dirty());
        EXPECT_TRUE(s.blocksPull());
    }
}

TEST(GitStatus, CausesOfFailure) {
    using zv::app::FailureCause;
    struct {
        const char* tail;
        // Says that the caller ended the command for taking too long; it decides even when the
        // output is empty.
        bool timedOut;
        FailureCause want;
    } cases[] = {
        {"fatal: could not read Username for 'http://127.0.0.1:4711': terminal prompts disabled\n",
         false, FailureCause::credentials},
        {"git@example.org: Permission denied (publickey).\r\nfatal: Could not read from remote "
         "repository.\n",
         false, FailureCause::credentials},
        {"error: RPC failed; curl 28 Operation too slow. Less than 1000 bytes/sec transferred "
         "the last 2 seconds\n",
         false, FailureCause::timedOut},
        {"ssh: connect to host example.org port 22: Connection timed out\n", false,
         FailureCause::timedOut},
        {"", true, FailureCause::timedOut},
        {"hint: Diverging branches can't be fast-forwarded\nfatal: Not possible to fast-forward, "
         "aborting.\n",
         false, FailureCause::notFastForward},
        {"fatal: '/gone' does not appear to be a git repository\n", false, FailureCause::other},
    };
    // The texts also hold lines that fit no cause of their own: "Could not read from remote
    // repository" follows the denied key, and the denial must win. Curl's error 28 and ssh's
    // "Connection timed out" count as timeouts without the flag.
    for (const auto& c : cases)
        EXPECT_EQ(zv::app::failureCause(c.tail, c.timedOut), c.want) << c.tail;
}

TEST(GitStatus, LastErrorLine) {
    EXPECT_EQ(zv::app::lastErrorLine(""), "");
    // Blank lines at the end are skipped and the blank after "b" is trimmed.
    EXPECT_EQ(zv::app::lastErrorLine("a\nfatal: b \n\n  \n"), "fatal: b");
    // Progress output rewrites its line with a bare CR, so a CR parts lines too and only the last
    // state is returned.
    EXPECT_EQ(zv::app::lastErrorLine("Receiving objects: 10%\rReceiving objects: 50%\r\n"),
              "Receiving objects: 50%");
    EXPECT_EQ(zv::app::lastErrorLine("one line without its end"), "one line without its end");
    // The last line here is advice, so a "fatal:" line is preferred to it, and of two the later
    // one.
    EXPECT_EQ(zv::app::lastErrorLine("fatal: '/x' does not appear to be a git repository\n"
                                     "fatal: Could not read from remote repository.\n\n"
                                     "Please make sure you have the correct access rights\n"
                                     "and the repository exists.\n"),
              "fatal: Could not read from remote repository.");
}

TEST(GitStatus, UnpushedRefs) {
    // Each line holds the object id, the peeled commit and the ref name. The middle one is empty
    // for branches and light tags, hence the two blanks.
    const std::string_view refs =
        "aaa  refs/heads/main\n"
        "bbb  refs/heads/topic\r\n"
        "ccc ddd refs/tags/v1\n"   // an annotated tag: its commit is ddd
        "eee  refs/tags/light\n"
        "bbb  refs/tags/refs/heads/odd\n"
        "malformed\n";
    struct Case {
        // Ids of commits that no remote has, one to a line.
        std::string_view unpushed;
        std::vector<std::string> want;
    };
    // The results follow the order of refs, not of the ids: "eee" before "aaa" still gives main,
    // then light. Only the leading refs/heads/ or refs/tags/ is cut, so the odd tag keeps
    // "refs/heads/odd" as its name. A blank line must not match an empty middle field.
    const Case cases[] = {
        {"", {}},
        {"\n", {}},
        {"bbb\n", {"topic", "refs/heads/odd"}},
        {"ddd\nccc\n", {"v1"}},  // the tag object itself is no commit of rev-list's
        {"eee\r\naaa\n", {"main", "light"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zv::app::unpushedRefs(c.unpushed, refs), c.want) << c.unpushed;
}

TEST(GitStatus, WorktreeCount) {
    EXPECT_EQ(zv::app::worktreeCount(""), 0u);
    EXPECT_EQ(zv::app::worktreeCount("worktree /a\nHEAD 1\nbranch refs/heads/main\n\n"), 1u);
    // A detached and a bare entry count like any other, and CR LF within the list changes nothing.
    EXPECT_EQ(zv::app::worktreeCount("worktree /a\nHEAD 1\nbranch refs/heads/main\n\n"
                                     "worktree /b\r\nHEAD 2\r\ndetached\r\n\r\n"
                                     "worktree /c\nbare\n"),
              3u);
}

TEST(GitStatus, SameFolderText) {
    using zv::app::sameFolderText;
    // A slash at the end does not make another folder.
    EXPECT_TRUE(sameFolderText("/s/_home/p", "/s/_home/p/", false));
    EXPECT_FALSE(sameFolderText("/s/_home/P", "/s/_home/p", false));
    // Without the Windows flag a backslash is an ordinary character of the name, not a separator,
    // so it is not dropped.
    EXPECT_FALSE(sameFolderText("/s/_home/p\\", "/s/_home/p", false));
    // With the flag, letter case and the kind of slash are both ignored.
    EXPECT_TRUE(sameFolderText("C:/Src/_home/p", "c:\\src\\_home\\P\\", true));
    // The whole text has to match: neither a longer name with the same beginning nor the parent
    // folder will do.
    EXPECT_FALSE(sameFolderText("C:/src/_home/p2", "C:\\src\\_home\\p", true));
    EXPECT_FALSE(sameFolderText("C:/src/_home", "C:\\src\\_home\\p", true));
}

// git 2.39's setup trace, a submodule's status in the same stream.
TEST(GitStatus, TracedWorkTree) {
    using zv::app::tracedOwnWorkTree;
    // Builds the five lines git traces for one setup, with only the work tree and the current
    // folder varying.
    auto block = [](std::string_view worktree, std::string_view cwd) {
        return "05:58:16.459127 trace.c:311             setup: git_dir: .git\n"
               "05:58:16.459276 trace.c:312             setup: git_common_dir: .git\n"
               "05:58:16.459282 trace.c:313             setup: worktree: " +
               std::string(worktree) +
               "\n"
               "05:58:16.459286 trace.c:314             setup: cwd: " +
               std::string(cwd) +
               "\n"
               "05:58:16.459288 trace.c:315             setup: prefix: (null)\n";
    };
    const std::string own = block("/s/_home/p", "/s/_home/p");
    // A submodule's block names its own folder as cwd, which is how it can be told from the
    // project's.
    const std::string sub = block("/s/_home/p/sub", "/s/_home/p/sub");
    struct Case {
        const char* what;
        std::string tail;
        // Three answers: true for its own work tree, false for another or none, and empty when the
        // trace does not settle it.
        std::optional<bool> want;
    };
    // A block speaks for the project only if its cwd is the folder asked for. With cwd /s/_home/p,
    // the work tree /s gives false; the submodule's block alone has another cwd and gives no
    // answer. The lines that begin with "error:" look alike but lack the trace's prefix and must
    // not be believed.
    const Case cases[] = {
        {"its own", own, true},
        {"its own, then a submodule's", own + sub, true},
        {"a submodule's alone: the project's own was cut", sub, std::nullopt},
        {"another work tree", block("/elsewhere", "/s/_home/p"), false},
        {"none", block("(null)", "/s/_home/p"), false},
        {"the work tree above", block("/s", "/s/_home/p"), false},
        {"no trace", "fatal: not a git repository (or any of the parent directories): .git\n",
         std::nullopt},
        {"cut inside the block",
         "05:58:16.459286 trace.c:314             setup: cwd: /s/_home/p\n", std::nullopt},
        {"a backslash in the name", block("/s/_home/a\\\\b", "/s/_home/a\\\\b"), std::nullopt},
        {"a line of git's that mentions setup",
         "error: setup: worktree: /s/_home/p\nerror: setup: cwd: /s/_home/p\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tracedOwnWorkTree(c.tail, "/s/_home/p", false), c.want) << c.what;
    // The trace doubles a backslash of the path.
    EXPECT_EQ(
        tracedOwnWorkTree(block("/s/_home/a\\\\b", "/s/_home/a\\\\b"), "/s/_home/a\\b", false),
        true);
    // The Windows comparison applies to the trace as well, so slashes and letter case may differ.
    EXPECT_EQ(tracedOwnWorkTree(block("C:/s/_home/p", "C:/s/_home/p"), "c:\\s\\_home\\P", true),
              true);
    // Both blocks go, before and after the message, and git's real error is left for the user.
    EXPECT_EQ(zv::app::withoutSetupTrace(own + "fatal: bad index\n" + sub), "fatal: bad index\n");
}

TEST(GitStatus, RemoteSettings) {
    struct Case {
        const char* config;
        // pruneIsSafe turns false once a fetch refspec writes outside refs/remotes/, since pruning
        // could then delete local branches or tags.
        bool hasRemote, pruneIsSafe;
    };
    const Case cases[] = {
        {"", false, true},
        {"core.sshcommand ssh -i k\n", false, true},
        {"remote.origin.url /r.git\nremote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n",
         true, true},
        {"remote.origin.url /r.git\nremote.origin.fetch +refs/heads/*:refs/remotes/origin/*\n"
         "remote.origin.fetch +refs/tags/*:refs/tags/*\n",
         true, false},
        {"remote.a.b.url x\nremote.a.b.fetch refs/heads/main:refs/heads/main\n", true, false},
        {"remote.up.url x\nremote.up.fetch refs/heads/main\nremote.up.fetch "
         "^refs/heads/tmp/*\nremote.up.fetch refs/heads/x:\n",
         true, true},
        {"remote.my remote.url x\nremote.my remote.fetch +refs/heads/*:remotes/my/*\n", true,
         false},
    };
    for (const auto& c : cases) {
        const auto r = zv::app::parseRemoteSettings(c.config);
        EXPECT_EQ(r.hasRemote, c.hasRemote) << c.config;
        EXPECT_EQ(r.pruneIsSafe, c.pruneIsSafe) << c.config;
    }
}

TEST(GitStatus, PathsInTheWay) {
    using zv::app::OnDisk;
    using zv::app::PathChange;
    // Status letter and path alternate, each ended by NUL, as git prints them with -z.
    const char kZ[] = "A\0new\0M\0kept\0A\0cfg/x\0A\0out\0D\0out/tracked\0D\0was\0A\0was/now\0"
                      "A\0deep/er/file\0A\0clean\0";
    // The length is given because a string built from the pointer alone would stop at the first
    // NUL; the 1 taken off is the terminator the compiler adds.
    const std::string z(kZ, sizeof kZ - 1);
    const auto changes = zv::app::parseNameStatus(z);
    // Eighteen fields make nine changes.
    ASSERT_EQ(changes.size(), 9u);
    EXPECT_EQ(changes[4].status, 'D');
    EXPECT_EQ(changes[4].path, "out/tracked");
    const std::map<std::string, OnDisk> disk = {
        {"new", OnDisk::file},  {"kept", OnDisk::file}, {"cfg", OnDisk::file},
        {"out", OnDisk::dir},   {"was", OnDisk::file},  {"deep", OnDisk::dir},
        {"deep/er", OnDisk::file}};
    // Records each path looked up, for the check on "kept" below.
    std::vector<std::string> asked;
    const auto inTheWay = zv::app::pathsInTheWay(
        changes,
        [&](const std::string& p) {
            asked.push_back(p);
            const auto it = disk.find(p);
            // A path that the table lacks is not on disk, as with "clean" and "cfg/x".
            return it == disk.end() ? OnDisk::nothing : it->second;
        },
        [](const std::string& p) {
            // Only a folder standing where the change wants a file needs its contents listed, and
            // "out" is the only one.
            EXPECT_EQ(p, "out");
            return std::vector<std::string>{"out/tracked", "out/build/a.o"};
        });
    // "was" is tracked and deleted by the change; "clean" is not there.
    EXPECT_EQ(inTheWay, (std::vector<std::string>{"cfg", "deep/er", "new", "out/build/a.o"}));
    // A modified path is tracked already and cannot be an untracked file in the way, so the disk
    // is not asked about it.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "kept"), 0);

    // A file renamed in letter case alone: on disk under its old name,
    // which the change deletes.
    const std::vector<PathChange> renamed = {{'D', "readme"}, {'A', "README"}};
    // Answers as a disk that ignores letter case would: the old file is found under the new name.
    auto onDisk = [](const std::string& p) {
        return p == "README" ? OnDisk::file : OnDisk::nothing;
    };
    auto none = [](const std::string&) { return std::vector<std::string>{}; };
    // The last argument says that letter case is ignored. With true, the file found is the
    // "readme" being deleted; with false, it is another file and stands in the way.
    EXPECT_EQ(zv::app::pathsInTheWay(renamed, onDisk, none, true), std::vector<std::string>{});
    EXPECT_EQ(zv::app::pathsInTheWay(renamed, onDisk, none, false),
              std::vector<std::string>{"README"});
}

TEST(GitStatus, LeftRight) {
    // The numbers keep the order in which they are printed, left then right.
    EXPECT_EQ(zv::app::parseLeftRight("0\t3\n"), std::make_pair(int64_t(0), int64_t(3)));
    EXPECT_EQ(zv::app::parseLeftRight("2\t1\r\n"), std::make_pair(int64_t(2), int64_t(1)));
    // Text that holds no two numbers gives an empty result, not a pair of zeros, which would read
    // as level.
    EXPECT_EQ(zv::app::parseLeftRight("fatal: bad\n"), std::nullopt);
    EXPECT_EQ(zv::app::parseLeftRight(""), std::nullopt);
}

TEST(GitStatus, MovedRefs) {
    using zv::app::MovedRef;
    // One "id name" line per ref, as listed before a fetch and again after it.
    const std::string_view before =
        "aaa refs/remotes/origin/HEAD\n"
        "aaa refs/remotes/origin/main\n"
        "bbb refs/remotes/origin/old\n"
        "ccc refs/remotes/up/same\r\n";
    const std::string_view after =
        "ddd refs/remotes/origin/HEAD\n"
        "ddd refs/remotes/origin/main\n"
        "eee refs/remotes/origin/a-new\n"
        "ccc refs/remotes/up/same\n"
        "fff refs/tags/passed-over\n";
    // Refs are matched by name and come out sorted, without refs/remotes/. An empty old id marks a
    // new ref, an empty new id one that is gone. origin/HEAD moved from aaa to ddd too, but is
    // left out, as is the tag; up/same differs only by its CR and has not moved.
    EXPECT_EQ(zv::app::movedRefs(before, after),
              (std::vector<MovedRef>{{"origin/a-new", "", "eee"},
                                     {"origin/main", "aaa", "ddd"},
                                     {"origin/old", "bbb", ""}}));
    EXPECT_TRUE(zv::app::movedRefs(after, after).empty());
}
