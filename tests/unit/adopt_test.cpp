// zv adopt on a space kept in memory: which work trees are found, which are
// refused and why, the dry run, and the moves (a rename, or a copy checked
// across volumes).
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "console_capture.h"
#include "fake_system.h"
#include "run_on_fake.h"

#include "app/app.h"
#include "core/texts.h"
#include "space/adopt.h"

using namespace zv::app;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;
using zv::test::Ran;

namespace {

// Puts the word "adopt" before the given words and sends the line through runZv, so a test built
// on this covers the reading of options, the plan, the moves and the printed text together. Tests
// that use plan() below skip the command line.
Ran run(FakeSpace& space, std::initializer_list<std::string> words) {
    std::vector<std::string> line{"adopt"};
    line.insert(line.end(), words.begin(), words.end());
    return zv::test::runZv(space.state, line);
}

// A work tree with its repository.
void repo(FakeSpace& space, const std::string& path, const std::string& config = "") {
    // HEAD and the objects folder make .git count as a repository: a case further down leaves .git
    // an empty folder and is refused with noRepository. README holds "hello", five bytes, and
    // later tests depend on that length: "HELLO" keeps the size and changes the contents, "hello!"
    // changes the size to six.
    space.fs.file(path + "/.git/HEAD");
    space.fs.dir(path + "/.git/objects");
    space.fs.text(path + "/.git/config", config);
    space.fs.text(path + "/README", "hello");
}

// Calls the planner directly, so that a test can compare the kind and detail of a refusal rather
// than the sentence printed for it.
AdoptPlan plan(FakeSpace& space, std::vector<std::string> folders) {
    return planAdoption(spaceOf(space.state), gitRunner(space.state), folders);
}

// Reduces a plan to pairs of source path and project name, in the plan's own order. Comparing the
// result with a Moves value therefore checks the order of the moves as well as their contents.
std::vector<std::pair<std::string, std::string>> moves(const AdoptPlan& p) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : p.moves) out.emplace_back(m.from, m.name);
    return out;
}

using Moves = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(AdoptFinds, WorkTreesAtAnyDepthButNotInsideHiddenLinkedOrFoundOnes) {
    FakeSpace space;
    repo(space, "/src/a/deep/p1");
    repo(space, "/src/p2");
    repo(space, "/src/p2/vendor/inner");  // part of p2
    space.fs.file("/src/p2/sub/.git");    // a submodule stays with p2
    repo(space, "/src/.cache/p3");        // hidden
    space.fs.link("/src/elsewhere");      // not followed
    space.fs.dir("/src/plain/empty");
    const auto p = plan(space, {"/src"});
    // The project's name is the last part of the path, however deep the tree lies:
    // "/src/a/deep/p1" becomes "p1".
    EXPECT_EQ(moves(p), (Moves{{"/src/a/deep/p1", "p1"}, {"/src/p2", "p2"}}));
    // Trees passed over during the walk (nested, hidden or behind a link) are left out without a
    // refusal. The plain folder is not reported as empty either, because it was not named and
    // "/src" itself held work trees.
    EXPECT_TRUE(p.refused.empty());
    EXPECT_TRUE(p.empty.empty());
}

// Both folders named: the inner work tree is part of the outer one and is
// not split off, in either order.
TEST(AdoptFinds, AWorkTreeInsideAnotherNamedIsPartOfIt) {
    // With the inner folder named first, the planner meets it before it has seen the outer one, so
    // it cannot settle each folder as it comes. Both orders must give the same single move and the
    // same refusal.
    for (const auto& folders : {std::vector<std::string>{"/src/a/b", "/src/a"},
                                std::vector<std::string>{"/src/a", "/src/a/b"}}) {
        FakeSpace space;
        repo(space, "/src/a");
        repo(space, "/src/a/b");
        const auto p = plan(space, folders);
        EXPECT_EQ(moves(p), (Moves{{"/src/a", "a"}})) << folders[0];
        // An inner tree met by walking is skipped in silence, as in the test above. This one was
        // asked for by name, so the user is told, and the detail names the outer tree it belongs
        // to.
        ASSERT_EQ(p.refused.size(), 1u) << folders[0];
        EXPECT_EQ(p.refused[0].path, "/src/a/b");
        EXPECT_EQ(p.refused[0].kind, AdoptKind::partOf);
        EXPECT_EQ(p.refused[0].detail, "/src/a");
    }
}

TEST(AdoptFinds, TheFolderItselfOnceAndSaysWhereNoneIs) {
    FakeSpace space;
    repo(space, "/src/p2");
    repo(space, "/src/.dots");  // a hidden folder given by name is looked at
    space.fs.dir("/src/plain");
    // "/src/p2" is reached three times here: by name, with a slash at its end, and by the walk
    // from "/src". It must give one move, and the repeats must not show up as refusals for a name
    // already taken.
    const auto p = plan(space, {"/src/p2", "/src/p2/", "/src", "/src/.dots", "/src/plain", "/nope"});
    EXPECT_EQ(moves(p), (Moves{{"/src/p2", "p2"}, {"/src/.dots", ".dots"}}));
    // "/src/plain" is listed because it was named and holds no work tree. "/nope" does not exist,
    // which is a refusal and not an empty result.
    EXPECT_EQ(p.empty, std::vector<std::string>{"/src/plain"});
    ASSERT_EQ(p.refused.size(), 1u);
    EXPECT_EQ(p.refused[0].path, "/nope");
    EXPECT_EQ(p.refused[0].kind, AdoptKind::notFolder);
}

TEST(AdoptFinds, NothingInsideTheSpaceWhenWalkingFromAbove) {
    FakeSpace space;
    // Moves the space from the fake's usual "/s/" to a folder below the one that is walked. Both
    // paths are set together and end in a slash, as the space's own paths do elsewhere in these
    // tests.
    space.state.spacePath = "/w/s/";
    space.state.spaceHomePath = "/w/s/_home/";
    space.fs.dir("/w/s/_home");
    repo(space, "/w/s/_home/demo");
    repo(space, "/w/mine");
    const auto p = plan(space, {"/w"});
    EXPECT_EQ(moves(p), (Moves{{"/w/mine", "mine"}}));
    // The walk from "/w" passes the space's own project without a word. Only naming it, as below,
    // brings the refusal.
    EXPECT_TRUE(p.refused.empty());
    // Named, a project of the space is refused.
    const auto named = plan(space, {"/w/s/_home/demo"});
    ASSERT_EQ(named.refused.size(), 1u);
    EXPECT_EQ(named.refused[0].kind, AdoptKind::inSpace);
}

TEST(AdoptRefuses, EachWithItsReasonWhileTheOthersGoOn) {
    // Each row builds "/w/r" in a fresh space, and the loop then adds a sound repository "/w/ok"
    // beside it. A row whose reason is empty expects both to move; it guards against refusing too
    // much.
    struct Case {
        const char* what;
        std::function<void(FakeSpace&)> make;  // makes /w/r
        std::optional<AdoptKind> why;          // none: it moves
        std::string detail = {};               // what the reason names
    };
    const Case cases[] = {
        {"a linked worktree or submodule", [](FakeSpace& s) { s.fs.text("/w/r/.git", "gitdir: /x"); },
         AdoptKind::gitFile},
        {"a link for .git", [](FakeSpace& s) { s.fs.link("/w/r/.git"); },
         AdoptKind::gitLink},
        {"no repository in .git", [](FakeSpace& s) { s.fs.dir("/w/r/.git"); },
         AdoptKind::noRepository},
        {"core.worktree", [](FakeSpace& s) { repo(s, "/w/r", "[core]\n\tbare = false\n\tworktree = /x\n"); },
         AdoptKind::coreWorktree},
        {"core.worktree in any case, after the header",
         [](FakeSpace& s) { repo(s, "/w/r", "[Core] WorkTree=/x\n"); },
         AdoptKind::coreWorktree},
        {"core.worktree in the work tree's own settings",
         [](FakeSpace& s) {
             // Git reads config.worktree only when extensions.worktreeConfig is on, so the row
             // needs both files. The main config alone names no other work tree.
             repo(s, "/w/r", "[extensions]\n\tworktreeConfig = true\n");
             s.fs.text("/w/r/.git/config.worktree", "[core]\n\tworktree = /x\n");
         },
         AdoptKind::coreWorktree},
        {"worktree of another section",
         [](FakeSpace& s) { repo(s, "/w/r", "[core]\n\tbare = false\n[remote \"core\"]\n\tworktree = x\n"); },
         std::nullopt},
        {"a merge", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.file("/w/r/.git/MERGE_HEAD"); },
         AdoptKind::inProgress, "merge"},
        {"a rebase", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.dir("/w/r/.git/rebase-merge"); },
         AdoptKind::inProgress, "rebase"},
        {"a bisect", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.file("/w/r/.git/BISECT_LOG"); },
         AdoptKind::inProgress, "bisect"},
        {"an index lock", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.file("/w/r/.git/index.lock"); },
         AdoptKind::indexLock},
        {"a file system mounted inside",
         [](FakeSpace& s) {
             // The mount lies two levels down, so looking only at the direct children of "/w/r"
             // would miss it. The next row mounts "/w/r" itself, which has a reason of its own,
             // isMount.
             repo(s, "/w/r");
             s.fs.dir("/w/r/data/cache");
             s.fs.mounts = {"/w/r/data/cache"};
         },
         AdoptKind::holdsMount},
        {"itself a mount's root",
         [](FakeSpace& s) {
             repo(s, "/w/r");
             s.fs.mounts = {"/w/r"};
         },
         AdoptKind::isMount},
        {"a name taken", [](FakeSpace& s) { repo(s, "/w/r"); s.project("r"); }, AdoptKind::taken},
        {"a file of that name in _home", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.file("/s/_home/r"); },
         AdoptKind::taken},
        {"the home folder", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.home = "/w/r"; },
         AdoptKind::holdsHome},
        {"above the home folder", [](FakeSpace& s) { repo(s, "/w/r"); s.fs.home = "/w/r/me"; },
         AdoptKind::holdsHome},
        {"above the space",
         [](FakeSpace& s) {
             // The space lies inside the repository here, so adopting "/w/r" would mean moving a
             // folder into its own subfolder.
             repo(s, "/w/r");
             s.fs.dir("/w/r/s/_home");
             s.state.spacePath = "/w/r/s/";
             s.state.spaceHomePath = "/w/r/s/_home/";
         },
         AdoptKind::holdsSpace},
    };
    for (const auto& c : cases) {
        FakeSpace space;
        c.make(space);
        repo(space, "/w/ok");
        const auto p = plan(space, {"/w"});
        // The rows without a reason expect "/w/ok" before "/w/r", although "/w/r" was created
        // first: the plan's order does not follow the order of creation.
        if (!c.why) {
            EXPECT_EQ(moves(p), (Moves{{"/w/ok", "ok"}, {"/w/r", "r"}})) << c.what;
            EXPECT_TRUE(p.refused.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(moves(p), (Moves{{"/w/ok", "ok"}})) << c.what;
        ASSERT_EQ(p.refused.size(), 1u) << c.what;
        EXPECT_EQ(p.refused[0].path, "/w/r") << c.what;
        EXPECT_EQ(p.refused[0].kind, *c.why) << c.what;
        // Most rows leave the detail empty, so this also checks that a reason with nothing to name
        // carries no stray text. The rows for a merge, a rebase and a bisect expect the
        // operation's name.
        EXPECT_EQ(p.refused[0].detail, c.detail) << c.what;
    }
}

TEST(AdoptRefuses, TheSecondOfTwoWithOneNameAndNamesNoProjectCanHave) {
    FakeSpace space;
    repo(space, "/w/a/tool");
    repo(space, "/w/b/tool");
    repo(space, "/w/.zv-tmp-x");
    // A walk from "/w" skips ".zv-tmp-x" because it is hidden, so the test names it as well to
    // reach the check of the name. Of the two trees called "tool", the one found first keeps the
    // name and the second is refused as taken.
    const auto p = plan(space, {"/w", "/w/.zv-tmp-x"});
    EXPECT_EQ(moves(p), (Moves{{"/w/a/tool", "tool"}}));
    ASSERT_EQ(p.refused.size(), 2u);
    EXPECT_EQ(p.refused[0].path, "/w/b/tool");
    EXPECT_EQ(p.refused[0].kind, AdoptKind::taken);
    EXPECT_EQ(p.refused[1].kind, AdoptKind::badName);
}

TEST(AdoptCommand, DryRunSaysWhatWouldMoveAndChangesNothing) {
    FakeSpace space;
    repo(space, "/w/a");
    repo(space, "/w/b");
    space.fs.file("/w/b/.git/MERGE_HEAD");
    const auto r = run(space, {"/w", "--dry-run", "--tag", "work"});
    EXPECT_EQ(r.outcome, Outcome::failed);  // one was refused
    // The whole output is compared, which fixes its order: refusals come first, then the moves
    // that would be made, then the closing line. The outcome is failed even for a dry run when
    // something was refused.
    EXPECT_EQ(r.out, text::adoptRefused("/w/b", text::adoptInProgress("merge")) + "\n" +
                         text::adoptMove("/w/a", "/s/_home/a") + "\n" +
                         std::string(text::dryRunDone) + "\n");
    // The fake file system notes each change it is asked for in done, so an empty list shows that
    // nothing was touched, not merely that the result looks the same.
    EXPECT_TRUE(space.fs.done.empty());
    EXPECT_TRUE(space.shortcuts->made.empty());
    // Taking the marker away ends the merge in the fake. With nothing left to refuse, the same dry
    // run succeeds, this time with the option ahead of the folder.
    space.fs.nodes.erase("/w/b/.git/MERGE_HEAD");
    EXPECT_EQ(run(space, {"--dry-run", "/w"}).outcome, Outcome::done);
}

TEST(AdoptCommand, MovesEachWithItsShortcutAndTags) {
    FakeSpace space;
    repo(space, "/w/x/a");
    repo(space, "/w/b");
    // Gives the tags in both spellings, "--tag work" and "--tag=go", with another option between
    // them. They are expected below in the order in which they were given.
    const auto r = run(space, {"/w", "--tag", "work", "--yes", "--tag=go"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    // The tag folders are made once, after the first project's rename, and the second project
    // finds them there. "/w/b" goes before the deeper "/w/x/a".
    EXPECT_EQ(space.fs.done, (std::vector<std::string>{
                                 "rename /w/b /s/_home/b", "mkdir /s/work", "mkdir /s/go",
                                 "rename /w/x/a /s/_home/a"}));
    EXPECT_TRUE(space.fs.has("/s/_home/a/README"));
    using Made = std::vector<std::pair<std::string, std::string>>;
    // Each project gets one shortcut in the space's own folder and then one per tag, and a
    // project's shortcuts are finished before those of the next begin. They point at the new place
    // in _home, not at the old path.
    EXPECT_EQ(space.shortcuts->made, (Made{{"/s/b.lnk", "/s/_home/b"},
                                           {"/s/work/b.lnk", "/s/_home/b"},
                                           {"/s/go/b.lnk", "/s/_home/b"},
                                           {"/s/a.lnk", "/s/_home/a"},
                                           {"/s/work/a.lnk", "/s/_home/a"},
                                           {"/s/go/a.lnk", "/s/_home/a"}}));
    EXPECT_NE(r.out.find(text::adoptDone("/s/_home/a", "/w/x/a", false, {"work", "go"})), std::string::npos);
    EXPECT_TRUE(space.fs.children.empty());  // a rename needs no git
    // The renames wait for the disk once, by the file system of _home.
    EXPECT_EQ(space.fs.synced, (std::vector<std::string>{"/s/_home/"}));
}

TEST(AdoptCommand, AsksOnAConsoleAndNeedsYesWithoutOne) {
    const struct {
        bool console;
        // No value means that nothing is queued as typed, which the command sees as the end of
        // input and must take as a refusal.
        std::optional<std::string> answer;
        bool moved;
        std::string_view says;
    } cases[] = {
        {false, std::nullopt, false, text::adoptNeedsYes},
        {true, "y", true, ""},
        {true, " YES ", true, ""},
        {true, "n", false, text::adoptNotConfirmed},
        {true, std::nullopt, false, text::adoptNotConfirmed},  // end of input
    };
    for (const auto& c : cases) {
        FakeSpace space;
        repo(space, "/w/a");
        space.fs.consoleIn = c.console;
        if (c.answer) space.fs.typed = {*c.answer};
        const auto r = run(space, {"/w"});
        // Declining, or having no console to ask on, counts as failed and not as done. The two
        // checks that follow make sure the folder is in exactly one of the two places.
        EXPECT_EQ(r.outcome, outcomeOf(c.moved)) << r.out;
        EXPECT_EQ(space.fs.has("/s/_home/a"), c.moved) << r.out;
        EXPECT_EQ(space.fs.has("/w/a"), !c.moved) << r.out;
        if (c.console) {
            EXPECT_NE(r.out.find(text::adoptQuestion(1)), std::string::npos);
        }
        if (!c.says.empty()) {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        }
    }
}

TEST(AdoptCommand, WrongWordsAndRefusedTagsChangeNothing) {
    // The four lines are a tag option with no value and no folder, an unknown option, no folder at
    // all, and a folder followed by a tag option without its value. Each must end in the usage
    // text before anything moves.
    for (auto words : {std::vector<std::string>{"--tag"}, {"/w", "--force"}, {"--yes"}, {"/w", "--tag"}}) {
        FakeSpace space;
        repo(space, "/w/a");
        // The arguments are put together by hand, program name included, because run() takes only
        // a literal list of words and these come from a vector.
        Args args{"zv", "adopt"};
        args.insert(args.end(), words.begin(), words.end());
        CapturedConsole console;
        EXPECT_EQ(runWithArgs(space.state, args), Outcome::failed);
        // a word it does not know is named above the usage
        EXPECT_TRUE(console.takeOut().ends_with(std::string(text::adoptUsage) + "\n"));
        EXPECT_TRUE(space.fs.done.empty());
    }
    FakeSpace space;
    repo(space, "/w/a");
    // The tag would lead out of the space. It is rejected before the first move although --yes was
    // given, so no project is left moved but untagged.
    const auto r = run(space, {"/w", "--yes", "--tag", "../out"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, text::adoptBadTag("../out") + "\n");
    EXPECT_TRUE(space.fs.done.empty());
}

namespace {

// A space where /other is another volume and git answers each status with
// the folder's text given, or "same".
struct Across : FakeSpace {
    // Keyed by the folder git is started in. A folder without an entry answers "same", so source
    // and copy agree unless a test sets one of them to something else.
    std::map<std::string, std::string> status;
    // The answering function keeps a pointer to this object, so an Across must stay where it was
    // built: a copy of it would still read the status map of the first one.
    Across() {
        fs.otherVolume = "/other";
        repo(*this, "/other/r");
        fs.childAnswers = [this](const zv::platform::ChildSpec& spec) {
            zv::platform::ChildResult r;
            auto it = status.find(spec.dir);
            r.out = it == status.end() ? "same" : it->second;
            return r;
        };
    }
    // Builds the path of the unfinished copy with the program's own function, so the tests follow
    // if that name changes. The name of the source set aside, "/other/.zv-tmp-adopt-r", is written
    // out in the tests.
    std::string copy() const { return "/s/_home/" + adoptCopyFolderName("r"); }
};

}  // namespace

TEST(AdoptAcrossVolumes, CopiesChecksAndOnlyThenRemovesTheSource) {
    Across space;
    const auto r = run(space, {"/other/r", "--yes"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    // The source goes aside on its own volume before the copy takes the
    // project's name, and goes only then.
    EXPECT_EQ(space.fs.done, (std::vector<std::string>{"copy /other/r " + space.copy(),
                                                       "rename /other/r /other/.zv-tmp-adopt-r",
                                                       "rename " + space.copy() + " /s/_home/r",
                                                       "rmtree /other/.zv-tmp-adopt-r"}));
    EXPECT_TRUE(space.fs.has("/s/_home/r/README"));
    // git's status in the source, then in the copy, with the runner's
    // guards; then the index of the project, written once.
    ASSERT_EQ(space.fs.started.size(), 3u);
    EXPECT_EQ(space.fs.started[0].dir, "/other/r");
    EXPECT_EQ(space.fs.started[1].dir, space.copy());
    EXPECT_EQ(space.fs.started[1].args.back(), "--show-stash");
    EXPECT_EQ(space.fs.started[2].dir, "/s/_home/r");
    const auto& refresh = space.fs.started[2].args;
    // Needed before the comparison below, which steps back three places from the end of the
    // arguments.
    ASSERT_GE(refresh.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(refresh.end() - 3, refresh.end()),
              (std::vector<std::string>{"update-index", "-q", "--refresh"}));
}

TEST(AdoptAcrossVolumes, AFailedCopyOrCheckDropsTheCopyAndKeepsTheSource) {
    const struct {
        const char* what;
        std::function<void(Across&)> make;
        std::string says;
    } cases[] = {
        {"the copy fails", [](Across& s) { s.fs.failCopying("/other/r", "disk full"); },
         text::adoptCopyFailed("disk full")},
        {"git's status differs", [](Across& s) { s.status[s.copy()] = "other"; },
         text::adoptCheckFailed(text::adoptCheckStatus)},
        {"a size differs",
         [](Across& s) {
             // Changes the copy and not the source: README there becomes six bytes against five.
             // The faked git status still agrees, so only the comparison of the files can notice
             // it.
             s.fs.copied = [&s](const std::string& to) { s.fs.text(to + "/README", "hello!"); };
         },
         text::adoptCheckFailed(text::adoptCheckFiles)},
        {"git fails", [](Across& s) { s.fs.childStatus = 1; s.fs.childAnswers = nullptr; },
         text::adoptGitFailed("退出码 1")},
        {"a file of the source changes while it is copied",
         [](Across& s) {
             // "HELLO" is as long as "hello", so a comparison of sizes would let it pass, and the
             // faked status says "same". Only a second look at the source for changes finds it.
             s.fs.copied = [&s](const std::string&) { s.fs.text("/other/r/README", "HELLO"); };
         },
         text::adoptChanged("/other/r/README")},
        {"a file appears in the source while git is asked",
         [](Across& s) {
             // Replaces the answers set up by Across. Both folders now get the same empty status,
             // so the failure must come from the new file in the source, which appears only after
             // the copy was made.
             s.fs.childAnswers = [&s](const zv::platform::ChildSpec&) {
                 s.fs.text("/other/r/notes.txt", "saved late");
                 return zv::platform::ChildResult{};
             };
         },
         text::adoptChanged("/other/r/notes.txt")},
    };
    for (const auto& c : cases) {
        Across space;
        c.make(space);
        const auto r = run(space, {"/other/r", "--yes", "--tag", "t"});
        EXPECT_EQ(r.outcome, Outcome::failed) << c.what;
        // These checks describe the state after each failure: the source under its own name, no
        // unfinished copy, no project, and no shortcut, although a tag was asked for.
        EXPECT_TRUE(space.fs.has("/other/r/.git/HEAD")) << c.what;
        EXPECT_FALSE(space.fs.has(space.copy())) << c.what;
        EXPECT_FALSE(space.fs.has("/s/_home/r")) << c.what;
        EXPECT_TRUE(space.shortcuts->made.empty()) << c.what;
        EXPECT_NE(r.out.find(text::adoptRefused("/other/r", c.says)), std::string::npos)
            << c.what << "\n" << r.out;
    }
}

// Where the source's file system keeps coarse times, an edit of as many
// bytes shows in no stamp: the contents of the source, aside, and of the
// copy are compared.
TEST(AdoptAcrossVolumes, WhereTimesAreCoarseTheContentsAreCompared) {
    // The run without an edit shows that coarse times alone do not stop an adoption. The run with
    // one must fail although size and git's status both match.
    for (const bool edited : {false, true}) {
        Across space;
        space.fs.coarse = "/other";
        if (edited)
            space.fs.copied = [&space](const std::string&) { space.fs.text("/other/r/README", "HELLO"); };
        const auto r = run(space, {"/other/r", "--yes"});
        EXPECT_EQ(r.outcome, edited ? Outcome::failed : Outcome::done) << r.out;
        // When the contents differ, the source must be back under its own name and not left aside.
        // When they match, it is gone from both places and the project holds the files.
        EXPECT_EQ(space.fs.has("/other/r/README"), edited);
        EXPECT_FALSE(space.fs.has("/other/.zv-tmp-adopt-r"));
        EXPECT_EQ(space.fs.has("/s/_home/r/README"), !edited);
        if (edited) {
            EXPECT_NE(r.out.find(text::adoptRefused("/other/r", text::adoptChanged("/other/r/README"))),
                      std::string::npos) << r.out;
        }
    }
}

// A folder that took the project's name while the copy was made is someone
// else's: it gets no shortcut, no tag and no repair, and the source stays.
TEST(AdoptAcrossVolumes, ANameTakenMeanwhileIsLeftAlone) {
    Across space;
    // The folder appears only once copying has begun, after the plan found the name free. The
    // check made while planning cannot catch this, so the final rename has to.
    space.fs.copied = [&space](const std::string&) { space.fs.text("/s/_home/r/mine", "x"); };
    const auto r = run(space, {"/other/r", "--yes", "--tag", "t"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(space.fs.has("/other/r/.git/HEAD"));
    EXPECT_TRUE(space.fs.has("/s/_home/r/mine"));
    EXPECT_FALSE(space.fs.has(space.copy()));
    EXPECT_TRUE(space.shortcuts->made.empty());
    EXPECT_EQ(r.out.find("已收入"), std::string::npos) << r.out;
}

TEST(AdoptCommand, LinkedWorktreesArePointedAtTheMovedRepository) {
    FakeSpace space;
    repo(space, "/w/r");
    // Each gitdir file names the .git of one linked worktree. "in" lies inside the repository and
    // moves with it, so its new path is expected in the repair; "out" keeps its path; "gone" names
    // a folder that does not exist and is left out.
    space.fs.text("/w/r/.git/worktrees/in/gitdir", "/w/r/inner/.git\n");
    space.fs.dir("/w/r/inner");
    space.fs.text("/w/r/.git/worktrees/out/gitdir", "/elsewhere/wt/.git\n");
    space.fs.dir("/elsewhere/wt");
    space.fs.text("/w/r/.git/worktrees/gone/gitdir", "/pruned/.git\n");
    const auto r = run(space, {"/w/r", "--yes"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    // One git call in total: the move is a rename on the same volume, so no status is asked, and
    // one repair serves both worktrees.
    ASSERT_EQ(space.fs.started.size(), 1u);
    const auto& args = space.fs.started[0].args;
    EXPECT_EQ(space.fs.started[0].dir, "/s/_home/r");
    EXPECT_EQ(std::vector<std::string>(args.end() - 4, args.end()),
              (std::vector<std::string>{"worktree", "repair", "/s/_home/r/inner", "/elsewhere/wt"}));
}

// A repository that stays keeps what it borrows from where it is: a chain
// of borrowers stays whole when its first one cannot move.
TEST(AdoptPlan, WhatAStayingRepositoryBorrowsFromStaysToo) {
    FakeSpace space;
    repo(space, "/w/a");
    repo(space, "/w/b");
    repo(space, "/w/c");
    repo(space, "/w/d");
    space.fs.text("/w/a/.git/objects/info/alternates", "/w/b/.git/objects\n");
    // The second line is relative to the objects folder of b: from "/w/b/.git/objects", three
    // steps up give "/w", and so "/w/c/.git/objects". The comment line before it must be skipped.
    space.fs.text("/w/b/.git/objects/info/alternates", "# a comment\n../../../c/.git/objects\n");
    space.project("a");  // a's name is taken: a stays
    const auto p = plan(space, {"/w"});
    // Only d, which is not part of the chain, moves. The refusal passes from a to b, and from b on
    // to c, so one look at direct borrowers of a is not enough.
    EXPECT_EQ(moves(p), (Moves{{"/w/d", "d"}}));
    std::vector<std::tuple<std::string, AdoptKind, std::string>> refused;
    for (const auto& r : p.refused) refused.emplace_back(r.path, r.kind, r.detail);
    EXPECT_EQ(refused, (std::vector<std::tuple<std::string, AdoptKind, std::string>>{
                           {"/w/a", AdoptKind::taken, ""},
                           {"/w/b", AdoptKind::borrowedBy, "/w/a"},
                           {"/w/c", AdoptKind::borrowedBy, "/w/b"}}));
}

TEST(AdoptPlan, ANameGivenIsForOneRepositoryAndAClashInTheRunIsOne) {
    FakeSpace space;
    repo(space, "/src/alice/utils");
    repo(space, "/src/bob/utils");
    const AdoptPlan both = plan(space, {"/src"});
    EXPECT_EQ(moves(both), (Moves{{"/src/alice/utils", "utils"}}));
    ASSERT_EQ(both.refused.size(), 1u);
    EXPECT_EQ(both.refused[0].path, "/src/bob/utils");
    EXPECT_EQ(both.refused[0].kind, AdoptKind::taken);

    const auto named = [&](const std::string& folder) {
        return planAdoption(spaceOf(space.state), gitRunner(space.state), {folder}, 0, "bob-utils");
    };
    EXPECT_EQ(moves(named("/src/bob")), (Moves{{"/src/bob/utils", "bob-utils"}}));
    // Two repositories lie below "/src", and one name cannot serve both. Neither moves, and there
    // is a single refusal for the whole request rather than one for each repository.
    const AdoptPlan many = named("/src");
    EXPECT_TRUE(many.moves.empty());
    ASSERT_EQ(many.refused.size(), 1u);
    EXPECT_EQ(many.refused[0].kind, AdoptKind::manyForName);
}

TEST(AdoptAcrossVolumes, TheCopyAndTheRenamesWaitForTheirFileSystemOnce) {
    Across space;
    const auto r = run(space, {"/other/r", "--yes"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    // The copy while git's status is asked, before its source goes; its
    // rename to the project's name before the source goes; the renames of
    // _home at the end.
    EXPECT_EQ(space.fs.synced, (std::vector<std::string>{space.copy(), "/s/_home/", "/s/_home/"}));
}

TEST(AdoptAcrossVolumes, TheCopysNameIsOnTheDiskBeforeItsSourceGoes) {
    Across space;
    const auto r = run(space, {"/other/r", "--yes"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    const auto& done = space.fs.done;
    // Gives a step's position in the list of changes, or the list's length when the step is not
    // there.
    const auto at = [&](const std::string& step) {
        return size_t(std::find(done.begin(), done.end(), step) - done.begin());
    };
    const size_t named = at("rename " + space.copy() + " /s/_home/r");
    const size_t gone = at("rmtree /other/.zv-tmp-adopt-r");
    ASSERT_LT(named, gone);
    // A sync of _home's file system after the rename, before the removal.
    bool between = false;
    // syncedAfter is compared with the number of changes made before that sync. Here the copy is
    // step 0, the source's rename aside 1, the copy's rename 2 and the removal 3, so the sync
    // looked for has the count 3. The one at the end of the run comes after the removal and does
    // not match.
    for (size_t k = 0; k < space.fs.synced.size(); k++)
        between = between || (space.fs.synced[k] == "/s/_home/" && space.fs.syncedAfter[k] == named + 1 &&
                              gone == named + 1);
    EXPECT_TRUE(between);
}
