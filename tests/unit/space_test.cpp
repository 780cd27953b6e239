// The space model and the space commands, on a space kept in memory.
#include <gtest/gtest.h>

#include <algorithm>

#include "console_capture.h"
#include "test_words.h"
#include "fake_system.h"
#include "run_on_fake.h"

#include "app/app.h"
#include "space/space.h"
#include "core/texts.h"

using namespace zv::app;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;
using zv::test::Ran;

namespace {

// The state lives in the space and is passed on by reference, so a second run on the same space
// starts from what the first one left. The output in the result belongs to this run alone, as each
// run has a console capture of its own.
Ran run(FakeSpace& space, std::initializer_list<std::string> words) {
    return zv::test::runZv(space.state, words);
}

// Asks for the model anew at each call, which lets a test compare the answers of two models over
// one state.
SpaceModel model(FakeSpace& space) { return spaceOf(space.state); }

}  // namespace

TEST(SpaceModel, PathsOfTheLayout) {
    FakeSpace space;
    const SpaceModel m = model(space);
    EXPECT_EQ(m.projectFolder("demo"), "/s/_home/demo");
    EXPECT_EQ(m.tagFolder("work"), "/s/work");
    EXPECT_EQ(m.shortcutPath("work", "demo"), "/s/work/demo.lnk");
    // An empty tag stands for the top of the space: the path becomes /s/demo.lnk, with no empty
    // folder name and no doubled slash in between.
    EXPECT_EQ(m.shortcutPath("", "demo"), "/s/demo.lnk");
    EXPECT_EQ(SpaceModel::shortcutName("work", "demo"), "work/demo.lnk");
    // Unlike shortcutPath, which adds .lnk to a project's name, tagEntry and topEntry take a file
    // name as it stands. That is how a copy such as "demo - Shortcut.lnk" can be addressed at all.
    EXPECT_EQ(m.tagEntry("work", "demo - Shortcut.lnk"), "/s/work/demo - Shortcut.lnk");
    EXPECT_EQ(m.topEntry("demo.lnk"), "/s/demo.lnk");
    EXPECT_EQ(SpaceModel::homeOf("/s/"), m.home());
    EXPECT_EQ(m.homeFolder(), "/s/_home");
    EXPECT_EQ(m.gitEntry("demo"), "/s/_home/demo/.git");
}

// The folders and files a clone or a removal keeps in `_home` are the
// space's own: one per project, the same on every run, and never a project.
TEST(SpaceModel, TemporaryPathsOfAProject) {
    FakeSpace space;
    const SpaceModel m = model(space);
    const std::string paths[] = {m.cloneFolder("demo"), m.cloneLock("demo"), m.removalFolder("demo")};
    for (const auto& path : paths) {
        // The assertion must come before the cut below: substr at the length of home is meaningful
        // only when the path really starts with it, and throws if the path is shorter.
        ASSERT_TRUE(path.starts_with(m.home())) << path;
        const std::string name = path.substr(m.home().size());
        EXPECT_TRUE(SpaceModel::isTemporary(name)) << name;
        // Both answers matter together. A name that is temporary and also passed as a project's
        // would let a half-made clone be listed, opened or tagged.
        EXPECT_FALSE(isProjectName(name)) << name;
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_NE(paths[0], paths[2]);
    EXPECT_NE(m.cloneFolder("demo"), m.cloneFolder("other"));
    // Two separate models give the same folder, so the name depends on the project and the space
    // and on nothing drawn at random. A later run can therefore find what an earlier one left
    // behind.
    EXPECT_EQ(m.cloneFolder("demo"), model(space).cloneFolder("demo"));
    EXPECT_TRUE(isRemovalFolder(m.removalFolder("demo").substr(m.home().size())));
}

// One rule for every command: a folder of `_home` under a project name.
TEST(SpaceModel, WhichProjectsExist) {
    FakeSpace space;
    space.project("demo");
    space.fs.file("/s/_home/notes.txt");
    space.fs.dir("/s/_home/.zv-tmp-clone-1");
    space.fs.dir("/s/_home/locked");
    // Makes the test of this path end in an error, which is a third answer beside "exists" and
    // "does not exist".
    space.fs.fail("/s/_home/locked", "no access");
    const SpaceModel m = model(space);
    // `ok` says whether the question could be answered, `exists` what the answer was. For "locked"
    // the second value is a filler: the loop looks at it only when there is an answer.
    const struct {
        const char* name;
        bool ok, exists;
    } cases[] = {
        {"demo", true, true},      {"gone", true, false},
        {"notes.txt", true, false},  // a file is no project
        {".zv-tmp-clone-1", true, false}, {"..", true, false}, {"a/b", true, false},
        {"", true, false},         {"locked", false, false},
    };
    for (const auto& c : cases) {
        auto exists = m.projectExists(c.name);
        ASSERT_EQ(bool(exists), c.ok) << c.name;
        if (exists) {
            EXPECT_EQ(*exists, c.exists) << c.name;
        }
    }
    // A folder that cannot be tested still counts in the list, although projectExists gives an
    // error for it. The file and the temporary folder are left out.
    EXPECT_EQ(m.projects(), (std::vector<std::string>{"demo", "locked"}));
}

// tagsOf gives one entry per tag that carries the project or could not be asked, in name order.
// Here "b" is readable and lacks demo.lnk, so it gives no entry; "b2" gives an error between "a"
// and "c"; the temporary folder is passed by although it holds a demo.lnk.
TEST(SpaceModel, TagsOfAProjectKeepTheirErrorsInPlace) {
    FakeSpace space;
    space.project("demo", {"a", "c"});
    space.project("other", {"b"});
    space.fs.dir("/s/.zv-tmp-x");
    space.fs.file("/s/.zv-tmp-x/demo.lnk");
    space.fs.dir("/s/b2");
    // No such shortcut was put there; the test of its path fails. The error must not be read as
    // "not carried".
    space.fs.fail("/s/b2/demo.lnk", "no access");
    const auto tags = model(space).tagsOf("demo");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(*tags[0], "a");
    // Asserted first because error() may be called only on a result that holds no value.
    ASSERT_FALSE(tags[1]);
    EXPECT_EQ(tags[1].error().text, "no access");
    EXPECT_EQ(*tags[2], "c");
}

// tagRefusal returns the lines to print, so an empty list means the word is accepted. With true as
// the second argument a tag must be a single folder name; with false a path of several parts such
// as "a/b" passes too, as long as it stays inside the space.
TEST(SpaceModel, TagWordsRefused) {
    FakeSpace space;
    space.fs.link("/s/elsewhere");
    const SpaceModel m = model(space);
    const std::string refused(text::invalidTag);
    EXPECT_TRUE(m.tagRefusal("work", true).empty());
    // One slash at the end, as shell completion leaves it, does not make the word a path of two
    // parts.
    EXPECT_TRUE(m.tagRefusal("work/", true).empty());
    EXPECT_TRUE(m.tagRefusal("a/b", false).empty());
    EXPECT_EQ(m.tagRefusal("a/b", true), std::vector<std::string>{refused + "a/b"});
    EXPECT_EQ(m.tagRefusal("_home", false), std::vector<std::string>{refused + "_home"});
    EXPECT_EQ(m.tagRefusal("../x", false), std::vector<std::string>{refused + "../x"});
    // The link is the first part of the path, not the last: whatever lies below it would be
    // outside the space, so the whole word is refused.
    EXPECT_EQ(m.tagRefusal("elsewhere/x", false),
              std::vector<std::string>{refused + "elsewhere/x"});
    space.fs.fail("/s/bad", "no access");
    // When the folder itself cannot be tested the reason comes first and the refusal second,
    // giving two lines for one word.
    EXPECT_EQ(m.tagRefusal("bad", true), (std::vector<std::string>{"no access", refused + "bad"}));
}

TEST(TagAdd, MakesTheFolderAndTheShortcutForEachTag) {
    FakeSpace space;
    space.project("demo");
    space.fs.dir("/s/old");
    // "demo/" and "old/" come with the slash that completion adds; the paths checked below show it
    // is dropped from project and tag alike.
    const Ran r = run(space, {"tag", "add", "demo/", "new", "old/"});
    EXPECT_EQ(r.outcome, Outcome::done);
    // "old" is there already, so a single mkdir is recorded. Shortcuts go through their own fake
    // and show up in `made`, not in this list.
    EXPECT_EQ(space.fs.done, std::vector<std::string>{"mkdir /s/new"});
    using Made = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(space.shortcuts->made, (Made{{"/s/new/demo.lnk", "/s/_home/demo"},
                                           {"/s/old/demo.lnk", "/s/_home/demo"}}));
}

TEST(TagAdd, RefusedAndFailedTagsFailTheRunButNotTheOthers) {
    FakeSpace space;
    space.project("demo");
    // Only the making of this folder fails. "a/b" is refused earlier, for its form, so the run
    // meets both kinds of failure before it reaches "ok".
    space.fs.failMaking("/s/stuck", "cannot make");
    const Ran r = run(space, {"tag", "add", "demo", "a/b", "stuck", "ok"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_NE(r.out.find(std::string(text::invalidTag) + "a/b\n"), std::string::npos);
    EXPECT_NE(r.out.find("cannot make\n"), std::string::npos);
    // The shortcut is still tried where its folder could not be made.
    ASSERT_EQ(space.shortcuts->made.size(), 2u);
    EXPECT_EQ(space.shortcuts->made[0].first, "/s/stuck/demo.lnk");
    EXPECT_EQ(space.shortcuts->made[1].first, "/s/ok/demo.lnk");
}

TEST(TagAdd, MissingWordsAndProjects) {
    const struct {
        std::initializer_list<std::string> words;
        std::string out;
    } cases[] = {
        {{"tag", "add"}, std::string(text::askProject) + "\n"},
        {{"tag", "add", "demo"}, std::string(text::askTag) + "\n"},
        {{"tag", "add", "gone", "t"}, std::string(text::projectNotExist) + "\n  /s/_home/gone\n"},
        {{"tag", "add", "notes", "t"},
         std::string(text::projectNotExist) + "\n  /s/_home/notes\n"},
        {{"tag", "add", "..", "t"}, std::string(text::projectNotExist) + "\n  /s/_home/..\n"},
    };
    for (const auto& c : cases) {
        // A new space for each case, so the check that nothing was done cannot be upset by an
        // earlier case.
        FakeSpace space;
        space.project("demo");
        space.fs.file("/s/_home/notes");
        const Ran r = run(space, c.words);
        EXPECT_EQ(r.outcome, Outcome::failed);
        EXPECT_EQ(r.out, c.out);
        // Tag "t" has no folder in these spaces. An empty list shows that the project is checked
        // before any tag folder is made; otherwise a mistyped project would leave an empty tag
        // behind.
        EXPECT_TRUE(space.fs.done.empty());
        EXPECT_TRUE(space.shortcuts->made.empty());
    }
}

TEST(TagRemove, RemovesTheShortcutOnlyAndSaysWhatWasNotCarried) {
    FakeSpace space;
    space.project("demo", {"a"});
    // A tag folder without demo's shortcut. Removing it from there is no failure: the state asked
    // for already holds, and the run ends as done.
    space.fs.dir("/s/b");
    const Ran r = run(space, {"tag", "rm", "demo", "a", "b"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(space.fs.done, std::vector<std::string>{"rm /s/a/demo.lnk"});
    // The folder stays although its last shortcut went. Empty tag folders are removed by tidy, not
    // here.
    EXPECT_TRUE(space.fs.isDir("/s/a"));
    const std::string removing(text::removingTag), removed(text::removedTag);
    // For "a" two lines are printed, removing and removed. For "b" the line that it was not
    // carried comes between these two, and the closing line is printed all the same.
    EXPECT_EQ(r.out, removing + "\n" + removed + "a\n" + removing + "\n" +
                         text::notCarried("demo", "b") + "\n" + removed + "b\n");
}

TEST(TagRemove, AShortcutThatCannotGoFailsTheRun) {
    FakeSpace space;
    space.project("demo", {"a"});
    space.fs.fail("/s/a/demo.lnk", "busy");
    const Ran r = run(space, {"tag", "rm", "demo", "a"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(space.fs.has("/s/a/demo.lnk"));
    EXPECT_NE(r.out.find(std::string(text::cannotRemoveTag) + "a\n"), std::string::npos);
}

// In "b" the order of steps shows: a copy first gets its plain name and is then judged by it.
// "gone - Shortcut.lnk" becomes gone.lnk, no project "gone" exists, and so it is removed in a
// second step.
TEST(Tidy, RemovesDanglingShortcutsAndEmptyTagsAndRenamesCopies) {
    FakeSpace space;
    space.project("demo", {"a", "b"});
    space.fs.file("/s/a/gone.lnk");
    // "b" already holds demo.lnk, so this rename lands on an existing shortcut of the same
    // project. One demo.lnk is left afterwards.
    space.fs.file("/s/b/demo - Shortcut.lnk");
    space.fs.file("/s/b/gone - Shortcut.lnk");
    space.fs.dir("/s/empty");
    space.fs.file("/s/top - Shortcut.lnk");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(r.out, "");
    // The list is compared in order: the tag folders by name, then the files at the top of the
    // space. Removal of "empty" comes as its turn is reached, while "a" and "b" stay since each
    // still holds demo.lnk.
    EXPECT_EQ(space.fs.done, (std::vector<std::string>{
                                 "rm /s/a/gone.lnk",
                                 "rename /s/b/demo - Shortcut.lnk /s/b/demo.lnk",
                                 "rename /s/b/gone - Shortcut.lnk /s/b/gone.lnk",
                                 "rm /s/b/gone.lnk",
                                 "rm /s/empty",
                                 // at the top: renamed, never tested or removed
                                 "rename /s/top - Shortcut.lnk /s/top.lnk",
                             }));
    EXPECT_TRUE(space.fs.has("/s/a/demo.lnk"));
    EXPECT_TRUE(space.fs.has("/s/b/demo.lnk"));
}

// What tidy does not know it names and leaves alone, and this does not fail the run. The
// unfinished clone in `_home` is told before the contents of the tags.
TEST(Tidy, LeavesWhatIsNotItsOwnAndSaysSo) {
    FakeSpace space;
    space.project("demo", {"a"});
    space.fs.dir("/s/a/inner");
    space.fs.file("/s/a/notes.txt");
    space.fs.link("/s/away");  // a link at the top is passed by
    space.fs.dir("/s/_home/.zv-tmp-clone-0123");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(r.out, text::unfinishedClone("/s/_home/.zv-tmp-clone-0123") + "\n" +
                         text::foreignFolder("a", "inner") + "\n" +
                         text::foreignFile("a", "notes.txt") + "\n");
    EXPECT_TRUE(space.fs.done.empty());
}

TEST(Tidy, AFolderThatLeadsElsewhereIsNoTag) {
    FakeSpace space;
    space.fs.dir("/s/a");
    // This shortcut would be removed as dangling if "a" were taken for a tag. Since the folder may
    // lead out of the space, its contents must not be touched, and the failed test is enough to
    // stop that.
    space.fs.file("/s/a/gone.lnk");
    // Wine shows a Unix link as a folder: only the test finds it.
    space.fs.fail("/s/a", "cannot test");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, "cannot test\n");
    EXPECT_TRUE(space.fs.done.empty());
}

TEST(Tidy, AnEmptyHomeBesideShortcutsTouchesNothing) {
    FakeSpace space;
    // With no project in `_home` each shortcut looks dangling, and going on would delete them all.
    // An empty home together with existing shortcuts is therefore taken for a disk that is not
    // mounted.
    space.fs.file("/s/a/demo.lnk");
    // Even this empty folder, which tidy would otherwise remove, must stay: the check of the home
    // comes before any change.
    space.fs.dir("/s/empty");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, std::string(text::homeLooksUnmounted) + "\n");
    EXPECT_TRUE(space.fs.done.empty());
}

TEST(Tidy, WithoutHomeNothingIsTouched) {
    FakeSpace space;
    // Here the home is absent rather than empty, and the message differs: the space cannot be
    // read, instead of a home that looks unmounted.
    space.fs.nodes.erase("/s/_home");
    space.fs.file("/s/a/demo.lnk");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, std::string(text::cannotReadSpace) + "\n");
    EXPECT_TRUE(space.fs.done.empty());
}

TEST(Tidy, LeftoversGoOnceOldAndAShortcutOfAnUntestableProjectStays) {
    FakeSpace space;
    space.project("demo", {"a"});
    // The second argument is the file's age. 61 goes and 60 stays, so an age exactly at the limit
    // still counts as new; the young file is kept without a word, as the output below holds
    // nothing about it.
    space.fs.file("/s/.zv-tmp-old", 61);
    space.fs.file("/s/.zv-tmp-new", 60);
    space.fs.file("/s/a/.zv-tmp-old", 3600);
    space.fs.file("/s/a/odd.lnk");
    // Whether project "odd" exists cannot be told, and that is not the same as its being gone. Its
    // shortcut is kept, the error is printed and the run fails, while the old leftovers are still
    // cleared.
    space.fs.fail("/s/_home/odd", "no access");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, "no access\n");
    EXPECT_EQ(space.fs.done,
              (std::vector<std::string>{"rm /s/.zv-tmp-old", "rm /s/a/.zv-tmp-old"}));
    EXPECT_TRUE(space.fs.has("/s/a/odd.lnk"));
}

TEST(Tidy, AShortcutThatCannotGoFailsTheRun) {
    FakeSpace space;
    space.project("demo");
    space.fs.file("/s/a/gone.lnk");
    space.fs.file("/s/a/x - Shortcut.lnk");
    space.fs.fail("/s/a/gone.lnk", "busy");
    // The failure is set on the new name, so the rename fails on its target. The later removal of
    // the same path fails too, which is why this one file gives two of the three lines expected
    // below.
    space.fs.fail("/s/a/x.lnk", "taken");
    const Ran r = run(space, {"tidy"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, text::cannotRemoveShortcut("a/gone.lnk") + "\n" +
                         text::renameFailed("/s/a/x - Shortcut.lnk", "taken") + "\n" +
                         // from there on it is taken to have its plain name
                         text::cannotRemoveShortcut("a/x.lnk") + "\n");
}

TEST(Listings, ProjectsAndTags) {
    FakeSpace space;
    space.project("beta", {"work"});
    space.project("alpha", {"work", "home"});
    space.fs.dir("/s/_home/.zv-tmp-clone-1");
    space.fs.file("/s/_home/file");
    space.fs.dir("/s/.zv-tmp-tag");
    Ran r = run(space, {"ls"});
    EXPECT_EQ(r.outcome, Outcome::done);
    // Names come out sorted although beta was made first. In this form each name is followed by
    // four spaces and the text has no line end after the last one, so the expected string ends in
    // blanks.
    EXPECT_EQ(r.out, std::string(text::listingProjects) + "\nalpha    beta    ");
    r = run(space, {"tag"});
    EXPECT_EQ(r.out, std::string(text::allTags) + "\nhome    work    ");
    r = run(space, {"tag", "ls", "--json"});
    EXPECT_EQ(r.out, "[\"home\",\"work\"]\n");
}

// An exact name is taken as it is; a part must match just one project: "bet" finds beta, while
// "alp" fits alpha and alps and is refused. With --json the output stays a valid list, "[]" on
// failure, and the message moves to the error stream; the note about a matched name goes there
// even without --json.
TEST(Listings, TagsOfAProject) {
    const struct {
        std::initializer_list<std::string> words;
        Outcome outcome;
        std::string out, err;
    } cases[] = {
        {{"ls", "alpha"}, Outcome::done,
         std::string(text::listingTagsOfProject) + "\nhome\nwork\n", ""},
        {{"ls", "alpha/", "--json"}, Outcome::done, "[\"home\",\"work\"]\n", ""},
        // a part of a name stands for the one project it matches
        {{"ls", "bet"}, Outcome::done,
         std::string(text::listingTagsOfProject) + "\nwork\n",
         text::matchedProject("bet", "beta") + "\n"},
        {{"ls", "gamma"}, Outcome::failed, std::string(text::noProjectListed) + "\n", ""},
        {{"ls", "gamma", "--json"}, Outcome::failed, "[]\n", std::string(text::noProjectListed) + "\n"},
        {{"ls", ".."}, Outcome::failed, std::string(text::noProjectListed) + "\n", ""},
        {{"ls", "alp", "--json"}, Outcome::failed, "[]\n", text::ambiguous("alp") + "\nalpha\nalps\n"},
    };
    for (const auto& c : cases) {
        FakeSpace space;
        space.project("beta", {"work"});
        space.project("alpha", {"work", "home"});
        space.project("alps");
        const Ran r = run(space, c.words);
        EXPECT_EQ(r.outcome, c.outcome) << *c.words.begin() << " " << *(c.words.begin() + 1);
        EXPECT_EQ(r.out, c.out) << *(c.words.begin() + 1);
        EXPECT_EQ(r.err, c.err) << *(c.words.begin() + 1);
    }
}

// The result is what every named tag holds: work has alpha, beta and gamma, home has alpha and
// gamma, so beta drops out. Only .lnk is cut from a name, hence readme.txt, present in both,
// appears in full, while the temporary files are left out.
TEST(Listings, ProjectsCarryingEveryTag) {
    FakeSpace space;
    space.project("alpha", {"work", "home"});
    space.project("beta", {"work"});
    space.project("gamma", {"work", "home"});
    space.fs.file("/s/work/.zv-tmp-1");
    space.fs.file("/s/home/.zv-tmp-1");
    space.fs.file("/s/home/readme.txt");
    space.fs.file("/s/work/readme.txt");
    Ran r = run(space, {"tag", "ls", "work", "home", "--json"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(r.out, "[\"alpha\",\"gamma\",\"readme.txt\"]\n");
    // A missing or refused tag fails the run; the others still count.
    r = run(space, {"tag", "--json", "ls", "home", "none", "../x"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, "[\"alpha\",\"gamma\",\"readme.txt\"]\n");
    EXPECT_EQ(r.err, std::string(text::noTag) + "none\n" + std::string(text::invalidTag) +
                         "../x\n");
}

namespace {

// A clone that succeeds leaves the folder git was given, which git then
// takes for its work tree.
void cloneMakesFolder(FakeSpace& space) {
    // The lambda is stored inside the very object it refers to, so the space must stay where it
    // is, neither moved nor copied, while children can still be started.
    space.fs.childAnswers = [&fs = space.fs](const ChildSpec& spec) {
        ChildResult r;
        // The word is searched for rather than read at a fixed place, because git's own options
        // stand before it.
        if (std::find(spec.args.begin(), spec.args.end(), "clone") != spec.args.end()) {
            // The folder is made whatever the status, so a clone told to fail leaves something
            // behind that the command has to remove.
            fs.dir(spec.args.back());
            r.status = fs.childStatus;
        }
        // Answers the check after the clone: naming the folder the child runs in says that the
        // clone is a work tree of its own, not a folder inside some other one.
        if (std::find(spec.args.begin(), spec.args.end(), "--show-toplevel") != spec.args.end())
            r.out = spec.dir + "\n";
        return r;
    };
}

}  // namespace

TEST(Create, ClonesBesideAndGivesTheProjectItsNameWhenDone) {
    FakeSpace space;
    cloneMakesFolder(space);
    const Ran r = run(space, {"create", "https://host/group/tool.git"});
    EXPECT_EQ(r.outcome, Outcome::done);
    // the clone, then the question of its check
    ASSERT_EQ(space.fs.children.size(), 2u);
    const auto& args = space.fs.children[0];
    // git's own options come before its command word
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], "git");
    const std::vector<std::string> git(std::find(args.begin(), args.end(), "clone"), args.end());
    // Five words: clone, --progress, --, the address and the folder. The "--" ends the options, so
    // an address that starts with a dash cannot be read as one. The assertion also guards the
    // access to git[4] below.
    ASSERT_EQ(git.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(git.begin(), git.begin() + 4),
              (std::vector<std::string>{"clone", "--progress", "--",
                                        "https://host/group/tool.git"}));
    // git is given the folder with a slash at its end, whereas the rename names it without one.
    const std::string partial = git[4].substr(0, git[4].size() - 1);
    EXPECT_TRUE(partial.starts_with("/s/_home/.zv-tmp-clone-")) << partial;
    // The project's own name appears in a single rename, after the clone and its check. Until then
    // nothing under that name exists, so a broken clone cannot be taken for a project.
    EXPECT_EQ(space.fs.done, (std::vector<std::string>{"rename " + partial + " /s/_home/tool"}));
    EXPECT_TRUE(space.fs.isDir("/s/_home/tool"));
    using Made = std::vector<std::pair<std::string, std::string>>;
    // No tag was given, so the shortcut goes to the top of the space.
    EXPECT_EQ(space.shortcuts->made, (Made{{"/s/tool.lnk", "/s/_home/tool"}}));
    EXPECT_EQ(r.out, std::string(text::repositoryName) + "tool\n" + std::string(text::cloning) +
                         "\n");
}

TEST(Create, AFailedCloneLeavesNothing) {
    FakeSpace space;
    cloneMakesFolder(space);  // and then fails
    space.fs.childStatus = 128;
    const Ran r = run(space, {"create", "https://host/tool"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_NE(r.out.find(std::string(text::cloneFailed) + "128\n"), std::string::npos);
    // A single child: after a failed clone there is nothing to check, so the second question is
    // not asked.
    ASSERT_EQ(space.fs.children.size(), 1u);
    const std::string partial =
        space.fs.children[0].back().substr(0, space.fs.children[0].back().size() - 1);
    // The partial folder goes with its contents, and no rename was tried before that.
    EXPECT_EQ(space.fs.done, std::vector<std::string>{"rmtree " + partial});
    EXPECT_FALSE(space.fs.has(partial));
    EXPECT_FALSE(space.fs.has("/s/_home/tool"));
    EXPECT_TRUE(space.shortcuts->made.empty());
}

// git is never asked to clone into a folder that is there: a name taken
// by what git cannot tell the origin of is refused, nothing made.
TEST(Create, AProjectThatIsThereIsNeverClonedInto) {
    FakeSpace space;
    space.project("tool");
    space.fs.childStatus = 128;  // no repository of its own
    const Ran r = run(space, {"create", "https://host/tool.git"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    ASSERT_EQ(space.fs.children.size(), 1u);
    // The last word is the key that a question about settings ends in, so the one child started
    // asked for the origin and was no clone.
    EXPECT_EQ(space.fs.children[0].back(), "^remote\\.origin\\.url$");
    EXPECT_TRUE(space.fs.done.empty());
    EXPECT_TRUE(space.shortcuts->made.empty());
}

TEST(Create, ANameThatIsNoProjectClonesNothing) {
    // Taking the last part and dropping .git leaves "..", an empty name and again an empty name.
    // They are refused before any child is started.
    for (const char* url : {"https://host/..", "https://host/.git", ""}) {
        FakeSpace space;
        const Ran r = run(space, {"create", url});
        EXPECT_EQ(r.outcome, Outcome::failed) << url;
        EXPECT_TRUE(space.fs.children.empty()) << url;
        EXPECT_TRUE(space.fs.done.empty()) << url;
    }
}

TEST(Completion, CandidatesComeFromTheModel) {
    FakeSpace space;
    space.project("alpha", {"work", "home"});
    space.project("beta");
    space.fs.dir("/s/.zv-tmp-x");
    // If `_home` were read as a tag folder, this file would make it a tag of alpha and it would be
    // offered after "tag rm alpha".
    space.fs.file("/s/_home/alpha.lnk");  // `_home` is no tag
    space.fs.dir("/home/me/code");
    space.fs.file("/home/me/cfile");
    space.fs.link("/home/me/clink");
    const struct {
        std::initializer_list<std::string> words;
        std::string out;
    } cases[] = {
        {{"__complete", "open", ""}, "alpha\nbeta\n"},
        {{"__complete", "tag", "ls", ""}, "home\nwork\n"},
        {{"__complete", "tag", "rm", "alpha", ""}, "home\nwork\n"},
        // folders below the home folder, a file and a link that leads nowhere aside
        {{"__complete", "config", "spacelocation", "~/c"}, "~/code/\n"},
    };
    for (const auto& c : cases) {
        const Ran r = run(space, c.words);
        EXPECT_EQ(r.out, c.out) << *(c.words.begin() + 1);
    }
    // Without a space set up, completion prints nothing at all: an error line here would be
    // offered to the user as a candidate.
    space.state.inited = false;
    EXPECT_EQ(run(space, {"__complete", "tag", "rm", "alpha", ""}).out, "");
}

// Standard output holds the folder or nothing, and every message goes to the error stream, so a
// shell can use the output as it is. Case and a slash at the end do not count: "BET/" finds beta.
TEST(Path, FindsTheFolderFromPartOfAName) {
    const struct {
        std::initializer_list<std::string> words;
        Outcome outcome;
        std::string out, err;
    } cases[] = {
        {{"path"}, Outcome::done, "/s/_home\n", ""},
        {{"path", "beta"}, Outcome::done, "/s/_home/beta\n", ""},
        {{"path", "BET/"}, Outcome::done, "/s/_home/beta\n", ""},
        {{"path", "alp"}, Outcome::failed, "", text::ambiguous("alp") + "\nalpha\nalps\n"},
        {{"path", "gamma"}, Outcome::failed, "", std::string(text::noProjectOpened) + "\n"},
        {{"path", "a/b"}, Outcome::failed, "", std::string(text::noProjectOpened) + "\n"},
    };
    for (const auto& c : cases) {
        FakeSpace space;
        space.project("alpha");
        space.project("alps");
        space.project("beta");
        const Ran r = run(space, c.words);
        EXPECT_EQ(r.outcome, c.outcome) << r.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(space.fs.children.empty());  // no console: no chooser
    }
}

TEST(Path, AMissingSpaceFolderIsSaid) {
    FakeSpace space;
    // Even the space's own folder is gone now, and the message names that folder instead of saying
    // that project "x" was not found.
    space.fs.nodes.clear();
    const Ran r = run(space, {"path", "x"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.err, text::spaceMissing("/s/") + "\n");
}

TEST(Cd, PrintsTheFolderAndPutsTheLineOnTheClipboard) {
    FakeSpace space;
    space.project("beta");
    const Ran r = run(space, {"cd", "be"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(space.fs.clipboard, "cd /s/_home/beta");
    // Only the start is compared, as more text may follow. The first line is the bare folder; the
    // clipboard holds the whole command, here "cd /s/_home/beta".
    EXPECT_TRUE(r.out.starts_with("/s/_home/beta\n" + text::copiedCd("cd /s/_home/beta") + "\n"))
        << r.out;
}

// A name that fits nothing is told on standard output, a name that fits several on the error
// stream with the candidates below it. In both cases no child is started.
TEST(Open, NamesThatAreNoProjectOpenNothing) {
    const struct {
        std::initializer_list<std::string> words;
        std::string out, err;
    } cases[] = {
        {{"open"}, std::string(text::askName) + "\n", ""},
        {{"open", ".."}, std::string(text::noProjectOpened) + "\n", ""},
        {{"open", "gamma"}, std::string(text::noProjectOpened) + "\n", ""},
        {{"open", "alp"}, "", text::ambiguous("alp") + "\nalpha\nalps\n"},
    };
    for (const auto& c : cases) {
        FakeSpace space;
        space.project("alpha");
        space.project("alps");
        const Ran r = run(space, c.words);
        EXPECT_EQ(r.outcome, Outcome::failed);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(space.fs.children.empty());
    }
}

// The row says how many words a command needs and what is said without
// them; nothing runs then.
TEST(Dispatch, MissingWordsAreSaidFromTheRow) {
    const struct {
        std::initializer_list<std::string> words;
        std::string_view line;
    } cases[] = {
        {{"open"}, text::askName},
        {{"create"}, text::askUrl},
        {{"add"}, text::askUrl},
        {{"tag", "add"}, text::askProject},
        {{"tag", "rm"}, text::askProject},
        {{"tag", "delete"}, text::askProject},
        {{"config", "spacelocation"}, text::tooFewWords},
        {{"config"}, text::tooFewWords},
        // a word that names no command goes to config
        {{zv::test::kUnknownWord, "x"}, text::tooFewWords},
        // the handler's own: the tags after an existing project
        {{"tag", "add", "demo"}, text::askTag},
        {{"tag", "rm", "demo"}, text::askTag},
    };
    for (const auto& c : cases) {
        FakeSpace space;
        // The project must exist for the last two cases: with "demo" missing, the handler would
        // stop at the project and not get to ask for a tag.
        space.project("demo");
        const Ran r = run(space, c.words);
        EXPECT_EQ(r.outcome, Outcome::failed) << *c.words.begin();
        // The whole output is compared, so the one line must stand alone, with no list of commands
        // or second message after it.
        EXPECT_EQ(r.out, std::string(c.line) + "\n") << *c.words.begin();
        EXPECT_TRUE(space.fs.done.empty());
        EXPECT_TRUE(space.shortcuts->made.empty());
        EXPECT_TRUE(space.fs.children.empty());
    }
}
