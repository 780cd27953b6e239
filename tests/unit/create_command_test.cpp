// zv create on a space kept in memory: its words, the clone's child, and
// what it does when the name is taken.
#include <gtest/gtest.h>

#include <algorithm>

#include "console_capture.h"
#include "fake_system.h"
#include "run_on_fake.h"

#include "app/app.h"
#include "app/command_table.h"
#include "core/texts.h"
#include "space/create.h"

using namespace zv::app;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;
using zv::test::Ran;

namespace {

Ran run(FakeSpace& space, std::vector<std::string> words) {
    words.insert(words.begin(), "create");
    return zv::test::runZv(space.state, words);
}

// The words after `create` as its row of the command table gives them.
Words createWords(const std::vector<std::string>& words) {
    auto parsed = wordsFor(*rowNamed(commandTable(), "create"), words);
    return parsed ? *parsed : Words();
}

bool has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// git as the fake runs it: a clone makes its folder (the last argument)
// and `config` answers with the origin given.
void fakeGit(FakeSpace& space, std::string origin = {}, uint32_t cloneStatus = 0) {
    space.fs.childAnswers = [&space, origin, cloneStatus](const ChildSpec& spec) {
        ChildResult r;
        if (has(spec.args, "config")) {
            r.status = origin.empty() ? 1 : 0;
            r.out = origin.empty() ? "" : "remote.origin.url " + origin + "\n";
        } else if (has(spec.args, "--show-toplevel")) {
            r.out = spec.dir + "\n";
        } else if (has(spec.args, "clone")) {
            r.status = cloneStatus;
            if (cloneStatus == 0) space.fs.dir(spec.args.back());
            else r.errTail = "Receiving objects:  10%\rReceiving objects:  20%\rfatal: early EOF\n";
        }
        return r;
    };
}

// The clone children's arguments from "clone" on.
std::vector<std::vector<std::string>> clones(const FakeSpace& space) {
    std::vector<std::vector<std::string>> out;
    for (const auto& args : space.fs.children) {
        auto at = std::find(args.begin(), args.end(), "clone");
        if (at != args.end()) out.emplace_back(at, args.end());
    }
    return out;
}

}  // namespace

TEST(CreateWords, ReadsUrlEditorNameAndCloneOptions) {
    struct Case {
        std::vector<std::string> words;
        std::string editor, name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {{"u/tool"}, "", "", {}},
        {{"u/tool", "vs"}, "vs", "", {}},
        {{"u/tool", "vs", "extra"}, "vs", "", {}},
        {{"u/tool", "--as", "mine"}, "", "mine", {}},
        {{"u/tool", "--as", "mine", "vs"}, "vs", "mine", {}},
        {{"u/tool", "vs", "--as", "mine"}, "vs", "mine", {}},
        {{"u/tool", "--as=mine", "vs"}, "vs", "mine", {}},
        {{"u/tool", "--", "--depth", "1"}, "", "", {"--depth", "1"}},
        {{"u/tool", "vs", "--as", "x", "--", "--branch", "dev", "--recurse-submodules"},
         "vs", "x", {"--branch", "dev", "--recurse-submodules"}},
        // after "--" every word is git's, "--as" too
        {{"u/tool", "--", "--as", "x"}, "", "", {"--as", "x"}},
        {{"u/tool", "--"}, "", "", {}},
    };
    for (const auto& c : cases) {
        auto w = readCreateWords(createWords(c.words));
        ASSERT_TRUE(w) << c.words.size() << " " << w.error().text;
        EXPECT_EQ(w->url, "u/tool");
        EXPECT_EQ(w->editor, c.editor) << c.words.size();
        EXPECT_EQ(w->name, c.name) << c.words.size();
        EXPECT_EQ(w->cloneOptions, c.options) << c.words.size();
    }
}

TEST(CreateWords, RefusedWords) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"u/tool", "--as"}, text::askProjectAfter("--as")},
        {{"u/tool", "--as", "--", "--depth", "1"}, text::askProjectAfter("--as")},
        {{"u/tool", "--as="}, text::askProjectAfter("--as")},
                {{"--upload-pack=touch x/evil.git"},
         text::mfBadUrl("--upload-pack=touch x/evil.git", text::urlOption)},
        {{"ext::sh -c x"}, text::mfBadUrl("ext::sh -c x", text::urlCommand)},
        {{"u/tool", "--", "--bare"}, text::cloneOptionRefused("--bare")},
        {{"u/tool", "--", "--depth", "1", "--no-progress"}, text::cloneOptionSilences("--no-progress")},
        {{"u/tool", "--", "--no-prog"}, text::cloneOptionSilences("--no-prog")},
    };
    for (const auto& [words, why] : cases) {
        auto w = readCreateWords(createWords(words));
        ASSERT_FALSE(w) << words.back();
        EXPECT_EQ(w.error().text, why);
    }
}

TEST(CreateWords, CloneOptionsThatLeaveNoWorkTree) {
    for (const char* refused :
         {"--bare", "--mirror", "--separate-git-dir", "--separate-git-dir=/x", "--no-checkout",
          "-n", "-o", "--origin", "--origin=up", "-oup", "-qn", "-vo", "--bar", "--mir",
          "--no-check", "--sep=x", "--orig", "--"})
        EXPECT_EQ(refusedCloneOption({"--depth", "1", refused}), refused) << refused;
    // settings that make the clone bare or put its work tree elsewhere
    struct Setting {
        std::vector<std::string> words;
        std::string refused;
    };
    const Setting settings[] = {
        {{"-c", "core.bare=true"}, "-c core.bare=true"},
        {{"-ccore.worktree=/x"}, "-ccore.worktree=/x"},
        {{"-qc", "Core.Bare=1"}, "-qc Core.Bare=1"},
        {{"--config", "core.worktree=/elsewhere"}, "--config core.worktree=/elsewhere"},
        {{"--config=core.bare=true"}, "--config=core.bare=true"},
        {{"--conf", "CORE.BARE"}, "--conf CORE.BARE"},
    };
    for (const auto& c : settings) EXPECT_EQ(refusedCloneOption(c.words), c.refused) << c.refused;
    EXPECT_FALSE(refusedCloneOption({"-c", "core.autocrlf=false", "--config", "user.name=o"}));
    for (const char* taken :
         {"--depth", "1", "--filter=blob:none", "--recurse-submodules", "--branch", "x", "-b",
          "-bno", "-cuser.name=o", "--single-branch", "--no-tags", "-q", "-j8", "--no-bare",
          "--shallow-submodules", "-l", "--sparse"})
        EXPECT_FALSE(refusedCloneOption({taken})) << taken;
}

TEST(CreateWords, OptionsThatSilenceTheProgress) {
    for (const char* word : {"--no-progress", "--no-pro", "--no-p"})
        EXPECT_EQ(silencingCloneOption({"-q", word}), word) << word;
    // -q keeps the progress that --progress asks for
    for (const char* word : {"-q", "--quiet", "--progress", "--no-", "--no-tags", "--no-progressive"})
        EXPECT_FALSE(silencingCloneOption({word})) << word;
}

TEST(CreateWords, ProgressRedrawnShowsItsLastState) {
    EXPECT_EQ(asShownLines("a 1%\ra 50%\ra 100%, done.\nfatal: x\n"), "a 100%, done.\nfatal: x\n");
    EXPECT_EQ(asShownLines("r 3%\rerror: y"), "error: y");
    EXPECT_EQ(asShownLines("line\r\n\nlast"), "line\n\nlast");
    EXPECT_EQ(asShownLines(""), "");
}

TEST(CreateCommand, ClonesIntoATemporaryFolderThenNamesIt) {
    FakeSpace space;
    fakeGit(space);
    auto r = run(space, {"https://host/g/tool.git", "--", "--depth", "1"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    const auto c = clones(space);
    ASSERT_EQ(c.size(), 1u);
    const std::string partial = c[0].back();
    EXPECT_TRUE(partial.starts_with("/s/_home/.zv-tmp-clone-")) << partial;
    EXPECT_EQ(c[0], (std::vector<std::string>{"clone", "--progress", "--depth", "1", "--",
                                              "https://host/g/tool.git", partial}));
    EXPECT_TRUE(space.fs.isDir("/s/_home/tool"));
    ASSERT_EQ(space.shortcuts->made.size(), 1u);
    EXPECT_EQ(space.shortcuts->made[0],
              (std::pair<std::string, std::string>{"/s/tool.lnk", "/s/_home/tool"}));
    // the runner's guards, and the stall rule just after git's own limits
    const ChildSpec& spec = space.fs.started.front();
    EXPECT_TRUE(has(spec.args, "gc.auto=0") && has(spec.args, "maintenance.auto=false"));
    EXPECT_EQ(spec.stallMs, 31000u);
    EXPECT_EQ(spec.deadlineMs, 0u);
    EXPECT_TRUE(std::any_of(spec.env.begin(), spec.env.end(),
                            [](const auto& v) { return v.first == "GIT_TERMINAL_PROMPT"; }));
}

TEST(CreateCommand, StallTimeFromTheSettings) {
    FakeSpace space;
    space.state.config.many.stalltime = "5";
    space.fs.childAnswers = [](const ChildSpec&) {
        ChildResult r;
        r.stalled = true;
        return r;
    };
    auto r = run(space, {"git://host/tool", "vs"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(space.fs.started.back().stallMs, 6000u);
    EXPECT_NE(r.out.find(text::cloneStopped(text::stalledFor(5))), std::string::npos) << r.out;
    // nothing made, nothing opened
    EXPECT_TRUE(space.shortcuts->made.empty());
    EXPECT_FALSE(space.fs.has("/s/_home/tool"));
    EXPECT_EQ(r.out.find("打开"), std::string::npos) << r.out;
}

TEST(CreateCommand, AnotherFolderName) {
    FakeSpace space;
    fakeGit(space);
    auto r = run(space, {"https://host/other/utils.git", "--as", "other-utils"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.out;
    EXPECT_TRUE(r.out.starts_with(std::string(text::repositoryName) + "other-utils\n")) << r.out;
    EXPECT_TRUE(space.fs.isDir("/s/_home/other-utils"));
    EXPECT_FALSE(space.fs.has("/s/_home/utils"));
    EXPECT_EQ(space.shortcuts->made[0].first, "/s/other-utils.lnk");
}

TEST(CreateCommand, RefusedBeforeAnythingRuns) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"u/tool", "--as", "../x"}, text::mfBadName("../x")},
        {{"u/tool", "--as", "a/b"}, text::mfBadName("a/b")},
        {{"u/tool", "--", "--mirror"}, text::cloneOptionRefused("--mirror")},
        {{"u/tool", "--", "-o", "up"}, text::cloneOptionRefused("-o")},
        {{"-uevil u/tool"}, text::mfBadUrl("-uevil u/tool", text::urlOption)},
    };
    for (const auto& [words, line] : cases) {
        FakeSpace space;
        fakeGit(space);
        auto r = run(space, words);
        EXPECT_EQ(r.outcome, Outcome::failed);
        EXPECT_EQ(r.out, line + "\n");
        EXPECT_TRUE(space.fs.children.empty());
        EXPECT_TRUE(space.fs.done.empty());
    }
}

// The name taken by the same repository: no clone, the shortcut made if
// missing; by another: refused, nothing changed.
TEST(CreateCommand, NameTaken) {
    struct Case {
        std::string origin, url;
        bool same;
    };
    const Case cases[] = {
        {"https://host/g/tool.git", "https://host/g/tool.git", true},
        {"https://host/g/tool", "https://user:token@HOST/g/tool.git/", true},
        {"git@Host:g/tool.git", "host:g/tool", true},
        {"https://host/g/tool.git", "https://host/h/tool.git", false},
        {"https://host/g/tool.git", "https://host/G/tool.git", false},
        {"", "https://host/g/tool.git", false},
    };
    for (const auto& c : cases) {
        for (bool withShortcut : {false, true}) {
            FakeSpace space;
            space.project("tool");
            if (withShortcut) space.fs.file("/s/tool.lnk");
            fakeGit(space, c.origin);
            auto r = run(space, {c.url});
            EXPECT_TRUE(clones(space).empty());
            ASSERT_EQ(space.fs.children.size(), 1u);
            EXPECT_TRUE(has(space.fs.children[0], "--get-regexp"));
            EXPECT_EQ(space.fs.started[0].dir, "/s/_home/tool");
            EXPECT_TRUE(space.fs.done.empty());
            if (c.same) {
                EXPECT_EQ(r.outcome, Outcome::done) << c.url;
                EXPECT_EQ(r.out, std::string(text::repositoryName) + "tool\n" +
                                     text::sameOrigin("tool") + "\n");
                EXPECT_EQ(space.shortcuts->made.size(), withShortcut ? 0u : 1u) << c.url;
            } else {
                EXPECT_EQ(r.outcome, Outcome::failed) << c.url;
                const std::string refused = c.origin.empty()
                                                ? text::nameTakenNoOrigin("tool", c.url)
                                                : text::nameTaken("tool", c.origin, c.url);
                EXPECT_EQ(r.out, std::string(text::repositoryName) + "tool\n" + refused + "\n");
                EXPECT_NE(refused.find("--as"), std::string::npos);
                EXPECT_TRUE(space.shortcuts->made.empty());
            }
        }
    }
}

TEST(CreateCommand, AFailedCloneMakesNothing) {
    FakeSpace space;
    fakeGit(space, {}, 128);
    auto r = run(space, {"https://host/g/tool.git"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_EQ(r.out, std::string(text::repositoryName) + "tool\n" + std::string(text::cloning) +
                         "\n" + std::string(text::cloneFailed) + "128\n");
    // git's last words, as a terminal would have shown them
    EXPECT_EQ(r.err, "fatal: early EOF\n");
    EXPECT_TRUE(space.shortcuts->made.empty());
    // only the name's lock file stays
    for (const auto e : space.fs.readDir("/s/_home", Entries::all))
        EXPECT_TRUE(e.name.starts_with(".zv-lock-clone-") && !e.isDir()) << e.name;
}
