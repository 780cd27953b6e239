// The space model and the space commands, on a space kept in memory.
#include <gtest/gtest.h>

#include "console_capture.h"
#include "fake_system.h"

#include "app/app.h"
#include "app/space.h"
#include "app/texts.h"

using namespace zv::app;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;

namespace {

// Runs a handler on the space with `zv <words>`, keeping what it printed.
struct Ran {
    Outcome outcome;
    std::string out, err;
};
Ran run(FakeSpace& space, Handler handler, std::initializer_list<std::string> words) {
    Args args{"zv"};
    args.insert(args.end(), words.begin(), words.end());
    CapturedConsole console;
    const Outcome outcome = handler(space.state, args);
    return {outcome, console.takeOut(), console.takeErr()};
}

SpaceModel model(FakeSpace& space) { return spaceOf(space.state); }

}  // namespace

TEST(SpaceModel, PathsOfTheLayout) {
    FakeSpace space;
    const SpaceModel m = model(space);
    EXPECT_EQ(m.projectFolder("demo"), "/s/_home/demo");
    EXPECT_EQ(m.tagFolder("work"), "/s/work");
    EXPECT_EQ(m.shortcutPath("work", "demo"), "/s/work/demo.lnk");
    EXPECT_EQ(m.shortcutPath("", "demo"), "/s/demo.lnk");
    EXPECT_EQ(SpaceModel::shortcutName("work", "demo"), "work/demo.lnk");
}

// One rule for every command: a folder of `_home` under a project name.
TEST(SpaceModel, WhichProjectsExist) {
    FakeSpace space;
    space.project("demo");
    space.fs.file("/s/_home/notes.txt");
    space.fs.dir("/s/_home/.zv-tmp-clone-1");
    space.fs.dir("/s/_home/locked");
    space.fs.fail("/s/_home/locked", "no access");
    const SpaceModel m = model(space);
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
    EXPECT_EQ(m.projects(), (std::vector<std::string>{"demo", "locked"}));
}

TEST(SpaceModel, TagsOfAProjectKeepTheirErrorsInPlace) {
    FakeSpace space;
    space.project("demo", {"a", "c"});
    space.project("other", {"b"});
    space.fs.dir("/s/.zv-tmp-x");
    space.fs.file("/s/.zv-tmp-x/demo.lnk");
    space.fs.dir("/s/b2");
    space.fs.fail("/s/b2/demo.lnk", "no access");
    const auto tags = model(space).tagsOf("demo");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(*tags[0], "a");
    ASSERT_FALSE(tags[1]);
    EXPECT_EQ(tags[1].error().text, "no access");
    EXPECT_EQ(*tags[2], "c");
}

TEST(SpaceModel, TagWordsRefused) {
    FakeSpace space;
    space.fs.link("/s/elsewhere");
    const SpaceModel m = model(space);
    const std::string refused(text::invalidTag);
    EXPECT_TRUE(m.tagRefusal("work", true).empty());
    EXPECT_TRUE(m.tagRefusal("work/", true).empty());
    EXPECT_TRUE(m.tagRefusal("a/b", false).empty());
    EXPECT_EQ(m.tagRefusal("a/b", true), std::vector<std::string>{refused + "a/b"});
    EXPECT_EQ(m.tagRefusal("_home", false), std::vector<std::string>{refused + "_home"});
    EXPECT_EQ(m.tagRefusal("../x", false), std::vector<std::string>{refused + "../x"});
    EXPECT_EQ(m.tagRefusal("elsewhere/x", false),
              std::vector<std::string>{refused + "elsewhere/x"});
    space.fs.fail("/s/bad", "no access");
    EXPECT_EQ(m.tagRefusal("bad", true), (std::vector<std::string>{"no access", refused + "bad"}));
}

TEST(TagAdd, MakesTheFolderAndTheShortcutForEachTag) {
    FakeSpace space;
    space.project("demo");
    space.fs.dir("/s/old");
    const Ran r = run(space, tagAddCommand, {"tag", "add", "demo/", "new", "old/"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(space.fs.done, std::vector<std::string>{"mkdir /s/new"});
    using Made = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(space.shortcuts->made, (Made{{"/s/new/demo.lnk", "/s/_home/demo"},
                                           {"/s/old/demo.lnk", "/s/_home/demo"}}));
}

TEST(TagAdd, RefusedAndFailedTagsFailTheRunButNotTheOthers) {
    FakeSpace space;
    space.project("demo");
    space.fs.failMaking("/s/stuck", "cannot make");
    const Ran r = run(space, tagAddCommand, {"tag", "add", "demo", "a/b", "stuck", "ok"});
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
        FakeSpace space;
        space.project("demo");
        space.fs.file("/s/_home/notes");
        const Ran r = run(space, tagAddCommand, c.words);
        EXPECT_EQ(r.outcome, Outcome::failed);
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(space.fs.done.empty());
        EXPECT_TRUE(space.shortcuts->made.empty());
    }
}

TEST(TagRemove, RemovesTheShortcutOnlyAndSaysWhatWasNotCarried) {
    FakeSpace space;
    space.project("demo", {"a"});
    space.fs.dir("/s/b");
    const Ran r = run(space, tagRemoveCommand, {"tag", "rm", "demo", "a", "b"});
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(space.fs.done, std::vector<std::string>{"rm /s/a/demo.lnk"});
    EXPECT_TRUE(space.fs.isDir("/s/a"));
    const std::string removing(text::removingTag), removed(text::removedTag);
    EXPECT_EQ(r.out, removing + "\n" + removed + "a\n" + removing + "\n" +
                         text::notCarried("demo", "b") + "\n" + removed + "b\n");
}

TEST(TagRemove, AShortcutThatCannotGoFailsTheRun) {
    FakeSpace space;
    space.project("demo", {"a"});
    space.fs.fail("/s/a/demo.lnk", "busy");
    const Ran r = run(space, tagRemoveCommand, {"tag", "rm", "demo", "a"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(space.fs.has("/s/a/demo.lnk"));
    EXPECT_NE(r.out.find(std::string(text::cannotRemoveTag) + "a\n"), std::string::npos);
}
