/*
 * Feeds fixed text, written as git prints it, to the parsers of git/git_refs.h and compares what
 * they return. No repository or process is involved, so a case fails only when a parser reads its
 * text differently. Most inputs mix good lines with a malformed one or a CR LF end, which must
 * neither stop the parse nor add an entry. The object ids below are shared by the cases and serve
 * only as text to match.
 */
#include <gtest/gtest.h>

#include "git/git_refs.h"

using namespace zv::app;

namespace {

const std::string kA = "477b0f6353b3b5a6bd9e35b7084a6ce4b3e648ac";
const std::string kB = "7e18b850b3807976d4e557e6dc6fa13a33214d46";
const std::string kT = "0d5e1a7c8c2f59c6b1b1d1f2a3a4b5c6d7e8f901";

// Lines of one remote are folded into one entry by name, in order of first appearance: five good
// lines give three remotes.
TEST(Remotes, FetchAndPushAddressesByName) {
    const auto r = parseRemotes(
        "origin\thttps://example.org/a b.git (fetch)\n"
        "origin\tssh://git@example.org/a.git (push)\n"
        "self\t. (fetch)\r\n"
        "self\t. (push)\r\n"
        "pushonly\t/srv/p.git (push)\n"
        "garbage line\n");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].name, "origin");
    // The address itself holds a blank, so the "(fetch)" mark has to be taken from the end of the
    // line, not from the first blank on.
    EXPECT_EQ(r[0].fetch, "https://example.org/a b.git");
    EXPECT_EQ(r[0].push, "ssh://git@example.org/a.git");
    // These two lines end in CR LF; a CR left on would keep the mark from matching or stay in the
    // address.
    EXPECT_EQ(r[1].fetch, ".");
    EXPECT_EQ(r[1].push, ".");
    // Only a push line exists for this remote, and its address stands in for the missing fetch
    // address.
    EXPECT_EQ(r[2].fetch, "/srv/p.git");
    EXPECT_TRUE(parseRemotes("").empty());
}

TEST(Remotes, LocalPathsOfAddresses) {
    struct Case {
        const char* url;
        bool windows;
        // Empty when the address names no folder of this machine, as with a host to reach over the
        // network.
        std::optional<std::string> path;
    } cases[] = {
        {".", false, "."},
        {"../p/.git", false, "../p/.git"},
        {"/srv/git/p.git", false, "/srv/git/p.git"},
        {"file:///srv/git/p.git", false, "/srv/git/p.git"},
        {"file:///C:/git/p.git", true, "C:/git/p.git"},
        {"C:\\git\\p", true, "C:\\git\\p"},
        {"C:\\git\\p", false, std::nullopt},  // "host:path" on POSIX
        {"git@example.org:me/p.git", false, std::nullopt},
        {"git@example.org:me/p.git", true, std::nullopt},
        {"https://example.org/p.git", false, std::nullopt},
        {"ssh://example.org/p.git", true, std::nullopt},
        {"./a:b", false, "./a:b"},  // a colon after a slash is part of a path
    };
    for (const auto& c : cases) EXPECT_EQ(localPathOfUrl(c.url, c.windows), c.path) << c.url;
}

TEST(LsRemote, PeeledTagsNameTheirCommit) {
    // kT is the id of the annotated tag v1 itself, and the "^{}" line after it gives the commit it
    // points to, kB.
    const auto refs = parseLsRemote(kA + "\tHEAD\n" + kA + "\trefs/heads/main\n" + kT +
                                    "\trefs/tags/v1\n" + kB + "\trefs/tags/v1^{}\n" + kB +
                                    "\trefs/tags/light\r\nnot a line\n");
    // Five good lines make four refs, because the "^{}" line changes the entry of v1 instead of
    // adding one.
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[0].name, "HEAD");
    EXPECT_EQ(refs[2].name, "refs/tags/v1");
    // The peeled commit has replaced kT; a comparison with known commits needs this id, not the
    // tag object's.
    EXPECT_EQ(refs[2].id, kB);
    EXPECT_EQ(refs[3].id, kB);
    EXPECT_TRUE(parseLsRemote("").empty());
}

TEST(LsRemote, MissingRefsAreThoseWhoseCommitIsUnknown) {
    const std::vector<RemoteRef> refs{{"refs/heads/main", kA}, {"refs/heads/new", kB}};
    // The second argument lists the ids that are known here, one to a line.
    EXPECT_TRUE(missingRefs(refs, kA + "\n" + kB + "\n").empty());
    const auto missing = missingRefs(refs, kA + "\r\n");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].name, "refs/heads/new");
    // An empty list means that no commit is known, so every ref is missing.
    EXPECT_EQ(missingRefs(refs, "").size(), 2u);
}

TEST(HiddenEntries, SkipWorktreeAndAssumeUnchangedOnly) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside each literal; as plain C strings they would end there and
    // the entries would run together. The first letter is git's tag: S for skip-worktree, a
    // lower-case letter for assume-unchanged, H for an ordinary entry.
    const std::string out = "H 100644 "s + kA + " 0\tplain\0"s + "S 100644 "s + kA +
                            " 0\tsparse/a b\0"s + "h 100755 "s + kB + " 0\tlocal.cfg\0"s +
                            "S 120000 "s + kB + " 0\tlink\0"s + "s 160000 "s + kT + " 0\tsub\0"s +
                            "broken\0"s;
    const auto e = parseHiddenEntries(out);
    // "plain" is left out for its H and "broken" for its missing fields, which leaves four of six.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].path, "sparse/a b");
    EXPECT_EQ(e[0].id, kA);
    EXPECT_TRUE(e[0].file);
    EXPECT_EQ(e[1].path, "local.cfg");
    EXPECT_TRUE(e[1].file);
    // Mode 120000 is a symbolic link and 160000 a submodule; only the modes 100644 and 100755
    // count as files.
    EXPECT_FALSE(e[2].file);
    EXPECT_FALSE(e[3].file);
}

// Git before 2.35 prints no "# stash" line in its status: the count comes
// from refs/stash itself, whatever the status says.
TEST(Stashes, CountedFromTheStashRef) {
    const std::string refs = kA + "  refs/heads/main\n" + kB + "  refs/stash\n";
    EXPECT_EQ(stashCount(refs, std::string_view("3\n")), 3);
    // With no count to read, the ref alone proves one stash.
    EXPECT_EQ(stashCount(refs, std::nullopt), 1);
    EXPECT_EQ(stashCount(refs, std::string_view("0\n")), 1);  // no reflog kept
    // Without refs/stash there is none, whatever the second argument holds; the next case has a
    // branch called stash and a count of 2, and still gives 0.
    EXPECT_EQ(stashCount(kA + "  refs/heads/main\n", std::string_view("")), 0);
    EXPECT_EQ(stashCount(kA + "  refs/heads/stash\n", std::string_view("2")), 0);
    EXPECT_EQ(stashCount("", std::nullopt), 0);
    // With the kinds of object after the name, as rm lists every ref.
    EXPECT_EQ(stashCount(kA + "  refs/heads/main commit \n" + kB + "  refs/stash commit \n",
                         std::string_view("2\n")), 2);
    // The name must match whole: refs/stashed only begins like the stash ref.
    EXPECT_EQ(stashCount(kA + "  refs/stashed commit \n", std::string_view("2")), 0);
}

TEST(Alternates, LinesCommentsAndQuotes) {
    const auto a = parseAlternates(
        "/srv/big/.git/objects\n# a comment\n\n../../other/.git/objects\r\n"
        "\"/with \\\"quote\\\"/\\303\\251/objects\"\n\"broken\n");
    // The comment, the blank line and the quote that is never closed give no entry.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], "/srv/big/.git/objects");
    EXPECT_EQ(a[1], "../../other/.git/objects");
    // Within quotes the escapes are undone: \" becomes a quote, and the octal \303\251 the two
    // bytes c3 a9.
    EXPECT_EQ(a[2], "/with \"quote\"/\xc3\xa9/objects");
}

TEST(NulList, EntriesInOrder) {
    using namespace std::string_literals;
    const auto v = parseNulList("build/\0.env\0a\nb\0"s);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], "build/");
    // Only NUL ends an entry, so a line feed stays part of the name.
    EXPECT_EQ(v[2], "a\nb");
    EXPECT_TRUE(parseNulList("").empty());
}

}  // namespace

// Where a push goes: the remote's own name for the branch when a push
// refspec gives one, else the upstream's when the upstream is where the
// push goes, else the branch's own name; no remote, no destination. A
// push remote other than the upstream's that git left unresolved is the
// branch of the same name there, to be looked up, under `simple`, the
// default and `current`; never the upstream's branch.
TEST(PushTargets, FromForEachRef) {
    const struct {
        // The fields of a line are parted by one blank each, and an empty field shows as two
        // blanks in a row. Runs of blanks must therefore not be merged, or later fields would move
        // up.
        std::string line, pushDefault;
        std::string remote, ref;
        bool gone, sameName;
        int64_t ahead;
    } cases[] = {
        {"origin refs/heads/dev refs/remotes/origin/dev refs/remotes/origin/main refs/heads/main "
         "origin ahead 3",
         "", "origin", "refs/heads/dev", false, false, 3},
        {"origin  refs/remotes/origin/trunk refs/remotes/origin/trunk refs/heads/trunk origin "
         "ahead 1, behind 2",
         "", "origin", "refs/heads/trunk", false, false, 1},
        {"fork  refs/remotes/fork/topic refs/remotes/origin/main refs/heads/main origin ",
         "current", "fork", "refs/heads/topic", false, false, 0},
        {"origin  refs/remotes/origin/topic refs/remotes/origin/topic refs/heads/topic origin gone",
         "", "origin", "refs/heads/topic", true, false, 0},
        {"fork   refs/remotes/origin/main refs/heads/main origin ", "", "fork",
         "refs/heads/topic", false, true, 0},
        {"fork   refs/remotes/origin/main refs/heads/main origin ", "simple", "fork",
         "refs/heads/topic", false, true, 0},
        {"fork      ", "", "fork", "refs/heads/topic", false, true, 0},
        {"fork   refs/remotes/origin/main refs/heads/main origin ", "nothing", "", "", false,
         false, 0},
        {"origin      ", "", "", "", false, false, 0},
        {"fork  refs/remotes/origin/main refs/remotes/origin/main refs/heads/main origin ahead 1",
         "upstream", "", "", false, false, 0},
        {"      ", "", "", "", false, false, 0},
        {"", "", "", "", false, false, 0},
    };
    for (const auto& c : cases) {
        // The branch is "topic" in all cases, which is where an expected refs/heads/topic comes
        // from when the line names no other ref.
        const PushTarget t = parsePushTarget(c.line + "\n", "topic", c.pushDefault);
        EXPECT_EQ(t.remote, c.remote) << c.line;
        // Without a remote there is no destination, so the ref is left unchecked.
        if (!c.remote.empty()) {
            EXPECT_EQ(t.ref, c.ref) << c.line;
        }
        EXPECT_EQ(t.gone, c.gone) << c.line;
        EXPECT_EQ(t.sameName, c.sameName) << c.line;
        EXPECT_EQ(t.ahead, c.ahead) << c.line;
    }
}

// Only a line of git's refusal tells: a remote with other commits, or the
// remote's own refusal with its words.
TEST(PushTargets, Refusals) {
    auto refusal = pushRefusal("To /r\n ! [rejected]        HEAD -> main (fetch first)\n", "main");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->cause, FailureCause::notFastForward);
    refusal = pushRefusal(" ! [remote rejected] HEAD -> main (hook declined)\nerror: failed\n", "main");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->cause, FailureCause::other);
    EXPECT_EQ(refusal->why, "[remote rejected] HEAD -> main (hook declined)");
    // A failure to connect has no line with "!", so it is no refusal and the result is empty.
    EXPECT_FALSE(pushRefusal("fatal: unable to access 'https://x/': Could not resolve host\n", "main"));
}
