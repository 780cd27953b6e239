// `zv rm`'s decisions on a space kept in memory, with a git that answers
// from a script: what refuses a removal and how it is named, the question,
// the order of the steps and what is left when one fails. What depends on
// git's own behaviour is tested end to end.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "console_capture.h"
#include "fake_system.h"
#include "run_on_fake.h"

#include "app/app.h"
#include "core/texts.h"
#include "git/git_runner.h"
#include "space/remove.h"
#include "space/space.h"

using namespace zv::app;
namespace platform = zv::platform;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;
using zv::test::Ran;
using namespace std::string_literals;

namespace {

// What git says in one repository folder: by default a clean work tree on
// `main` whose one commit its remote holds.
struct Repo {
    std::string refs = "c1  refs/heads/main\n";
    int stashes = 0;
    std::string remotes =
        "origin\thttps://example.com/p.git (fetch)\norigin\thttps://example.com/p.git (push)\n";
    size_t worktrees = 1;
    std::string status = "# branch.oid c1\n# branch.head main\n";
    std::string lsFiles;   // `ls-files -v -s -z`
    std::string hashes;    // `hash-object` of the hidden entries, one a line
    std::string unheld;    // what rev-list of the local refs prints
    // What ls-remote prints, but for the remotes that cannot be reached.
    std::string lsRemote = "c1\trefs/heads/main\n";
    std::set<std::string> unreachable;
    std::set<std::string> silent;  // remotes whose ls-remote is ended as stalled
    std::string ignored;   // `ls-files -o -i --directory -z`
    std::string top;       // `--show-toplevel`; empty: the folder itself
    bool workTree = true;  // false: a repository folder without one
};

// A git that answers in the folders it knows, and counts its commands.
class ScriptedGit {
public:
    std::map<std::string, Repo> repos;
    std::map<std::string, int> ran;  // "<folder> <command word>"
    // Called before each answer, e.g. to change a repository between rounds.
    std::function<void(const std::string& folder, const std::string& word)> before;

    platform::ChildResult operator()(const platform::ChildSpec& spec) {
        // The words after the guard options and git's own options.
        std::vector<std::string> words;
        for (size_t i = 1; i < spec.args.size(); i++) {
            if (spec.args[i] == "-c" && words.empty()) {
                i++;
                continue;
            }
            if (spec.args[i].starts_with("--") && words.empty()) continue;
            words.push_back(spec.args[i]);
        }
        platform::ChildResult r;
        if (words.empty()) return failed(r, "usage");
        const std::string& word = words[0];
        ran[spec.dir + " " + word]++;
        if (before) before(spec.dir, word);
        auto it = repos.find(spec.dir);
        if (it == repos.end()) return failed(r, "fatal: not a git repository");
        const Repo& repo = it->second;
        auto has = [&](std::string_view w) {
            return std::find(words.begin(), words.end(), w) != words.end();
        };
        if (word == "for-each-ref") {
            r.out = repo.refs;
            if (repo.stashes) r.out += "s1  refs/stash\n";
        } else if (word == "rev-list" && has("--walk-reflogs")) {
            if (!repo.stashes) return failed(r, "fatal: ambiguous argument 'refs/stash'");
            r.out = std::to_string(repo.stashes) + "\n";
        } else if (word == "rev-list" && has("--no-walk")) {
            // Every tip the remote named is known here.
            for (auto w = std::find(words.begin(), words.end(), "--ignore-missing") + 1;
                 w < words.end(); ++w)
                r.out += *w + "\n";
        } else if (word == "rev-list") {
            r.out = repo.unheld;
        } else if (word == "remote") {
            r.out = repo.remotes;
        } else if (word == "worktree") {
            for (size_t i = 0; i < repo.worktrees; i++)
                r.out += "worktree " + spec.dir + std::to_string(i) + "\nHEAD c1\n\n";
        } else if (word == "rev-parse" && has("--is-inside-work-tree")) {
            if (!repo.workTree) return failed(r, "fatal: this operation must be run in a work tree");
            r.out = "true\n.git\n.git\n" + (repo.top.empty() ? spec.dir : repo.top) + "\n";
        } else if (word == "rev-parse") {
            r.out = "c1\n";
        } else if (word == "status") {
            r.out = repo.status;
        } else if (word == "ls-files") {
            r.out = has("-o") ? repo.ignored : repo.lsFiles;
        } else if (word == "hash-object") {
            r.out = repo.hashes;
        } else if (word == "ls-remote") {
            if (repo.unreachable.count(words.back()))
                return failed(r, "fatal: unable to access '" + words.back() + "'");
            if (repo.silent.count(words.back())) {
                r.stalled = true;
                return r;
            }
            r.out = repo.lsRemote;
        } else if (word == "config") {
            r.status = 1;  // nothing set
        } else if (word == "symbolic-ref" || word == "fetch") {
        } else {
            return failed(r, "unknown command " + word);
        }
        return r;
    }

private:
    static platform::ChildResult failed(platform::ChildResult& r, const std::string& why) {
        r.status = 128;
        r.errTail = why + "\n";
        return r;
    }
};

constexpr std::string_view kProject = "/s/_home/p";

// A space with the project `p` (a work tree with a `.git` folder), its
// shortcut at the top and in the tag `work`, and git scripted for it.
struct RmSpace : FakeSpace {
    ScriptedGit git;
    RmSpace() {
        project("p", {"work"});
        fs.file("/s/p.lnk");
        repo(std::string(kProject));
        fs.childAnswers = std::ref(git);
    }
    // A repository's folder with its `.git` folder, and git's answers there.
    Repo& repo(const std::string& folder) {
        fs.dir(folder + "/.git/objects");
        fs.file(folder + "/.git/HEAD");
        return git.repos[folder];
    }
    std::string leftover() const { return "/s/_home/" + removalFolderName("p"); }
};

Ran run(FakeSpace& space, std::initializer_list<std::string> words) {
    return zv::test::runZv(space.state, words);
}

using K = ReasonKind;

// A reason as a test expects it: its kind, what it names, where it was
// found (and whether that is a submodule), how many.
struct Want {
    K kind;
    std::string detail = {};
    std::string place = {};
    size_t count = 0;
    bool submodule = false;
    bool operator==(const Want&) const = default;
};

std::vector<Want> wants(const std::vector<Reason>& reasons) {
    std::vector<Want> out;
    for (const auto& r : reasons) out.push_back({r.kind, r.detail, r.place, r.count, r.submodule});
    return out;
}

// For a failing expectation: the kinds as numbers, with what they name.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Want& w) {
    return os << "{" << int(w.kind) << " " << w.detail << " @" << w.place << " #" << w.count << "}";
}

zv::cfg::BatchSettings defaults(FakeSpace& space) {
    return *zv::cfg::readBatchSettings(space.state.config, 1, {});
}

std::string lines(const std::vector<std::string>& each) {
    std::string out;
    for (const auto& line : each) out += line + "\n";
    return out;
}

}  // namespace

// Work that exists nowhere else keeps the project, and the reason names it;
// nothing changes on disk.
TEST(Remove, WorkThatWouldBeLostRefusesAndIsNamed) {
    const struct {
        const char* what;
        std::function<void(RmSpace&)> setUp;
        std::vector<Want> reasons;
        bool offline = true;
    } cases[] = {
        {"changes",
         [](RmSpace& s) {
             s.git.repos["/s/_home/p"].status +=
                 "1 M. N... 100644 100644 100644 a b f\n1 .M N... 100644 100644 100644 a b g\n"
                 "? new\n? other\n";
         },
         {{K::staged, "", "", 1}, {K::changed, "", "", 1}, {K::untracked, "", "", 2}}},
        {"stashes", [](RmSpace& s) { s.git.repos["/s/_home/p"].stashes = 2; },
         {{K::stash, "", "", 2}}},
        {"a merge and a revert in progress",
         [](RmSpace& s) {
             s.fs.file("/s/_home/p/.git/MERGE_HEAD");
             s.fs.file("/s/_home/p/.git/REVERT_HEAD");
         },
         {{K::inProgress, "merge"}, {K::inProgress, "revert"}}},
        {"commits no remote holds",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.refs += "c2  refs/heads/feature\n";
             r.unheld = "c2\n";
         },
         {{K::unpushedBranch, "feature"}}},
        {"a tag whose commit no remote holds",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.refs += "c2  refs/tags/v1\n";
             r.unheld = "c2\n";
         },
         {{K::unpushedTag, "v1"}}},
        {"a detached head",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.status = "# branch.oid c3\n# branch.head (detached)\n";
             r.unheld = "c3\n";
         },
         {{K::unpushedHead, "HEAD"}}},
        {"linked worktrees", [](RmSpace& s) { s.git.repos["/s/_home/p"].worktrees = 2; },
         {{K::hasLinkedWorktrees}}},
        {"edits status hides",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.lsFiles = "S 100644 b1 0\tconf.ini\0h 100644 b2 0\tgone.txt\0"s;
             r.hashes = "b9\n";
             s.fs.file("/s/_home/p/conf.ini");  // gone.txt is absent: no edit
         },
         {{K::hiddenEdit, "conf.ini"}}},
        {"a hidden file that is a FIFO, and one behind a link",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.lsFiles = "h 100644 b1 0\tpipe\0h 100644 b2 0\tok.txt\0h 100644 b3 0\tl/x\0"s;
             r.hashes = "b2\n";
             s.fs.special("/s/_home/p/pipe");
             s.fs.file("/s/_home/p/ok.txt");
             s.fs.link("/s/_home/p/l");
             s.fs.file("/s/_home/p/l/x");
         },
         {{K::hiddenEdit, "pipe"}, {K::hiddenEdit, "l/x"}}},
        {"a ref outside branches and tags, and a branch, with commits no remote holds",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.refs += "c2  refs/heads/feature\nc3  refs/notes/commits\nc3  refs/remotes/origin/x\n";
             r.unheld = "c2\nc3\n";
         },
         {{K::unpushedBranch, "feature"}, {K::unpushedRef, "refs/notes/commits"}}},
        {"a work tree git takes elsewhere",
         [](RmSpace& s) { s.git.repos["/s/_home/p"].top = "/s/_home"; },
         {{K::notWorkTree}}},
        {"no .git",
         [](RmSpace& s) {
             std::erase_if(s.fs.nodes,
                           [](const auto& n) { return n.first.starts_with("/s/_home/p/.git"); });
         },
         {{K::notWorkTree}}},
        {"a nested repository with changes",
         [](RmSpace& s) { s.repo("/s/_home/p/vendor/x").status += "? notes\n"; },
         {{K::untracked, "", "vendor/x", 1}}},
        {"a submodule with a stash",
         [](RmSpace& s) {
             s.fs.dir("/s/_home/p/.git/modules/lib/objects");
             s.fs.file("/s/_home/p/.git/modules/lib/HEAD");
             s.fs.text("/s/_home/p/lib/.git", "gitdir: ../.git/modules/lib\n");
             s.git.repos["/s/_home/p/lib"].stashes = 1;
         },
         {{K::stash, "", "lib", 1, true}}},
        {"a submodule not checked out with unheld commits",
         [](RmSpace& s) {
             s.fs.dir("/s/_home/p/.git/modules/lib/objects");
             s.fs.file("/s/_home/p/.git/modules/lib/HEAD");
             auto& r = s.git.repos["/s/_home/p/.git/modules/lib"];
             r.workTree = false;
             r.refs = "c5  refs/heads/topic\n";
             r.unheld = "c5\n";
         },
         {{K::unpushedBranch, "topic", ".git/modules/lib", 0, true}}},
        {"another project borrows its objects",
         [](RmSpace& s) {
             s.repo("/s/_home/q");
             s.fs.text("/s/_home/q/.git/objects/info/alternates", "/s/_home/p/.git/objects\n");
         },
         {{K::borrowed, "q"}}},
        {"a submodule of another project, a linked worktree, borrows its objects",
         [](RmSpace& s) {
             s.project("q");
             s.fs.text("/s/_home/q/.git", "gitdir: /w/main/.git/worktrees/q\n");
             s.fs.text("/w/main/.git/worktrees/q/commondir", "../..\n");
             s.fs.file("/w/main/.git/HEAD");
             s.fs.file("/w/main/.git/worktrees/q/modules/lib/HEAD");
             s.fs.text("/w/main/.git/worktrees/q/modules/lib/objects/info/alternates",
                       "/s/_home/p/.git/modules/x/objects\n");
             s.fs.dir("/s/_home/p/.git/modules/x/objects");
         },
         {{K::borrowed, "q"}}},
        {"a remote that cannot be asked while commits are unheld",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.unreachable = {"origin"};
             r.refs += "c2  refs/heads/feature\n";
             r.unheld = "c2\n";
         },
         {{K::unpushedBranch, "feature"}, {K::remoteUnreachable, "origin"}},
         false},
        {"a remote that stalls while commits are unheld",
         [](RmSpace& s) {
             auto& r = s.git.repos["/s/_home/p"];
             r.silent = {"origin"};
             r.refs += "c2  refs/heads/feature\n";
             r.unheld = "c2\n";
         },
         {{K::unpushedBranch, "feature"}, {K::remoteStalled, "origin"}},
         false},
        {"another file system mounted inside",
         [](RmSpace& s) {
             s.fs.dir("/s/_home/p/data/x");
             s.fs.mounts = {"/s/_home/p/data/x"};
         },
         {{K::mount, "data/x"}}},
        {"the project folder itself a mount",
         [](RmSpace& s) { s.fs.mounts = {"/s/_home/p"}; },
         {{K::mount, "/s/_home/p"}}},
    };
    for (const auto& c : cases) {
        RmSpace space;
        c.setUp(space);
        const auto nodes = space.fs.nodes;
        EXPECT_EQ(wants(removalReasons(defaults(space), gitRunner(space.state), spaceOf(space.state), "p",
                                       c.offline)),
                  c.reasons)
            << c.what;
        const auto ran = c.offline ? run(space, {"rm", "p", "--yes", "--offline"})
                                   : run(space, {"rm", "p", "--yes"});
        EXPECT_EQ(ran.outcome, Outcome::failed) << c.what;
        EXPECT_TRUE(space.fs.done.empty()) << c.what;
        EXPECT_EQ(space.fs.nodes.size(), nodes.size()) << c.what;
    }
}

// A hidden file that is no plain file is never given to git to read: a
// FIFO would hold it for ever.
TEST(Remove, AHiddenFileThatIsNoPlainFileIsNeverRead) {
    RmSpace space;
    auto& r = space.git.repos["/s/_home/p"];
    r.lsFiles = "h 100644 b1 0\tpipe\0"s;
    space.fs.special("/s/_home/p/pipe");
    const auto ran = run(space, {"rm", "p", "--yes"});
    EXPECT_EQ(ran.outcome, Outcome::failed);
    EXPECT_EQ(space.git.ran["/s/_home/p hash-object"], 0);
    // Every local question has the deadline of the `timeout` setting.
    for (const auto& spec : space.fs.started) EXPECT_EQ(spec.deadlineMs, 300000u) << spec.args[7];
}

// What is no reason: a clean nested clone whose commits its remote holds,
// a remote that cannot be asked when nothing is left unheld, a remote that
// leads into the project itself (it holds nothing) when the other does.
TEST(Remove, CleanInnerRepositoriesAndUnaskedRemotesWithNothingUnheldAreNoReason) {
    RmSpace space;
    space.repo("/s/_home/p/build/_deps/lib-src");
    auto& r = space.git.repos["/s/_home/p"];
    r.remotes += "broken\thttps://nowhere.example/p.git (fetch)\n";
    r.remotes += "self\t. (fetch)\n";
    r.unreachable = {"broken"};
    const auto ran = run(space, {"rm", "p", "--yes"});
    EXPECT_EQ(ran.outcome, Outcome::done) << ran.out;
    EXPECT_FALSE(space.fs.has("/s/_home/p"));
    // The remote into the project was never asked.
    for (const auto& args : space.fs.children)
        EXPECT_NE(args.back(), "self");
}

TEST(Remove, WithoutAConsoleYesIsTheAnswer) {
    RmSpace space;
    auto ran = run(space, {"rm", "p"});
    EXPECT_EQ(ran.outcome, Outcome::failed);
    EXPECT_EQ(ran.out, lines({std::string(text::rmNeedsYes)}));
    EXPECT_TRUE(space.fs.done.empty());

    ran = run(space, {"rm", "p/", "--offline", "--yes"});
    EXPECT_EQ(ran.outcome, Outcome::done);
    EXPECT_EQ(ran.out, lines({std::string(text::rmOffline), text::rmRemoved("/s/_home/p"),
                              text::rmRemovedShortcut("/s/p.lnk"),
                              text::rmRemovedShortcut("/s/work/p.lnk")}));
    // Renamed first, then the shortcuts, then the folder under its new name.
    const std::string leftover = space.leftover();
    EXPECT_EQ(space.fs.done, (std::vector<std::string>{"rename /s/_home/p " + leftover,
                                                       "rm /s/p.lnk", "rm /s/work/p.lnk",
                                                       "rmtree " + leftover}));
    // Every git child ran with the guards, in the project's folder.
    ASSERT_FALSE(space.fs.children.empty());
    for (const auto& args : space.fs.children) {
        ASSERT_GT(args.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 7),
                  gitGuardOptions());
    }
}

// On a console the name is typed; the checks run again after it, and what
// was written while the question waited keeps the project.
TEST(Remove, TheTypedNameAndTheSecondRoundOfChecks) {
    const struct {
        const char* what;
        std::optional<std::string> typed;
        bool changedMeanwhile;
        std::string out;
        bool removed;
    } cases[] = {
        {"the name", "p", false,
         text::rmTypeName("p") + lines({text::rmRemoved("/s/_home/p"),
                                        text::rmRemovedShortcut("/s/p.lnk"),
                                        text::rmRemovedShortcut("/s/work/p.lnk")}),
         true},
        {"another word", "P", false, text::rmTypeName("p") + lines({std::string(text::rmNotConfirmed)}),
         false},
        {"nothing: the input ended", std::nullopt, false,
         text::rmTypeName("p") + "\n" + lines({std::string(text::rmNotConfirmed)}), false},
        {"the name, and a file written meanwhile", "p", true,
         text::rmTypeName("p") + std::string(text::rmRefused) + "\n" +
             lines(reasonLines({{ReasonKind::untracked, size_t(1)}})),
         false},
    };
    for (const auto& c : cases) {
        RmSpace space;
        space.fs.consoleIn = true;
        if (c.typed) space.fs.typed.push_back(*c.typed);
        if (c.changedMeanwhile) {
            space.git.before = [&](const std::string& folder, const std::string& word) {
                if (word == "status" && space.git.ran[folder + " status"] == 2)
                    space.git.repos[folder].status += "? written-meanwhile\n";
            };
        }
        // `--yes` is no answer on a console.
        const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
        EXPECT_EQ(ran.out, std::string(text::rmOffline) + "\n" + c.out) << c.what;
        EXPECT_EQ(ran.outcome, c.removed ? Outcome::done : Outcome::failed) << c.what;
        EXPECT_EQ(space.fs.has("/s/_home/p"), !c.removed) << c.what;
        EXPECT_EQ(space.git.ran["/s/_home/p status"], c.typed == "p" ? 2 : 1) << c.what;
    }
}

// What an interrupted removal left is finished by the next `zv rm` of the
// project, with the project or alone; one that stops again says how far it
// got and keeps the rest for the next.
TEST(Remove, ALeftoverRemovalIsFinished) {
    {
        RmSpace space;
        space.fs.nodes.erase("/s/_home/p");
        std::erase_if(space.fs.nodes, [](const auto& n) { return n.first.starts_with("/s/_home/p/"); });
        space.fs.file(space.leftover() + "/src/main.c");
        const auto ran = run(space, {"rm", "p", "--yes"});
        EXPECT_EQ(ran.outcome, Outcome::done);
        EXPECT_EQ(ran.out, lines({text::rmUnfinished(space.leftover()), text::rmRemoved("/s/_home/p"),
                                  text::rmRemovedShortcut("/s/p.lnk"),
                                  text::rmRemovedShortcut("/s/work/p.lnk")}));
        EXPECT_FALSE(space.fs.has(space.leftover()));
        EXPECT_TRUE(space.fs.children.empty());  // nothing of git's to check
    }
    {
        RmSpace space;  // the project is back, and the leftover too
        space.fs.file(space.leftover() + "/old.txt");
        const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
        EXPECT_EQ(ran.outcome, Outcome::done) << ran.out;
        EXPECT_FALSE(space.fs.has("/s/_home/p"));
        EXPECT_FALSE(space.fs.has(space.leftover()));
        EXPECT_EQ(space.fs.done.front(), "rmtree " + space.leftover());
    }
    {
        RmSpace space;  // the removal stops inside the renamed folder
        space.fs.file("/s/_home/p/a.txt");
        space.fs.file("/s/_home/p/z/held.dll");
        space.fs.fail(space.leftover() + "/z/held.dll", "in use");
        const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
        EXPECT_EQ(ran.outcome, Outcome::failed);
        const std::string stopped = "cannot remove " + space.leftover() + "/z/held.dll: in use";
        // Left: the folder, z, held.dll, a.txt and .git with HEAD and objects.
        EXPECT_EQ(ran.out, lines({std::string(text::rmOffline), text::rmStopped(stopped),
                                  text::rmLeftover(0, space.leftover(), 7, "p"),
                                  text::rmRemovedShortcut("/s/p.lnk"),
                                  text::rmRemovedShortcut("/s/work/p.lnk")}));
        EXPECT_TRUE(space.fs.has(space.leftover() + "/a.txt"));
    }
}

// A rename that fails (a program holds a file on Windows) leaves the
// project, its shortcuts and all of its files as they were.
TEST(Remove, AFailedRenameLeavesEverything) {
    const struct {
        const char* what;
        std::optional<std::string> held;
        std::string line;
    } cases[] = {
        {"held", "/s/_home/p/app.exe", text::rmHeld("/s/_home/p/app.exe")},
        {"other", std::nullopt, text::rmNotRenamed("access denied")},
    };
    for (const auto& c : cases) {
        RmSpace space;
        space.fs.file("/s/_home/p/app.exe");
        space.fs.failRenaming("/s/_home/p", "access denied");
        if (c.held) space.fs.held["/s/_home/p"] = *c.held;
        const auto nodes = space.fs.nodes;
        const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
        EXPECT_EQ(ran.outcome, Outcome::failed) << c.what;
        EXPECT_EQ(ran.out, lines({std::string(text::rmOffline), c.line})) << c.what;
        EXPECT_TRUE(space.fs.done.empty()) << c.what;
        EXPECT_EQ(space.fs.nodes.size(), nodes.size()) << c.what;
    }
}

// The project's shortcuts go from the top of the space and from every tag
// folder, nested ones too; a tag folder that is a link, the tool's own
// temporary folders, `_home` and other projects' shortcuts stay.
TEST(Remove, ShortcutsInTagFoldersGoNestedToo) {
    RmSpace space;
    space.fs.file("/s/lang/cpp/p.lnk");
    space.fs.file("/s/lang/cpp/deep/er/p.lnk");
    space.fs.file("/s/lang/q.lnk");
    space.fs.link("/s/elsewhere");
    space.fs.file("/s/.zv-tmp-x/p.lnk");
    space.fs.file("/s/lang/.zv-tmp-y/p.lnk");
    space.fs.file("/s/_home/p.lnk");
    space.fs.file("/s/locked/p.lnk");
    space.fs.fail("/s/locked/p.lnk", "no access");
    const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
    EXPECT_EQ(ran.outcome, Outcome::failed);  // one shortcut could not go
    EXPECT_EQ(ran.out, lines({std::string(text::rmOffline), text::rmRemoved("/s/_home/p"),
                              text::rmRemovedShortcut("/s/p.lnk"),
                              text::rmRemovedShortcut("/s/lang/cpp/p.lnk"),
                              text::rmRemovedShortcut("/s/lang/cpp/deep/er/p.lnk"),
                              text::rmShortcutFailed("no access"),
                              text::rmRemovedShortcut("/s/work/p.lnk")}));
    for (const char* kept : {"/s/lang/q.lnk", "/s/.zv-tmp-x/p.lnk", "/s/lang/.zv-tmp-y/p.lnk",
                             "/s/_home/p.lnk", "/s/locked/p.lnk"})
        EXPECT_TRUE(space.fs.has(kept)) << kept;
}

// A name that is no project: nothing is checked, nothing changes.
TEST(Remove, ANameThatIsNoProject) {
    struct Case {
        std::vector<std::string> words;
        std::string_view line;
    };
    const std::string forceRefused = text::unknownOption("--force") + "\n" + std::string(text::rmUsage);
    const std::string yesTwice = text::optionTwice("--yes");
    const Case cases[] = {
        {{"rm", "nothere", "--yes"}, text::noProjectRemoved},
        {{"rm", "..", "--yes"}, text::noProjectRemoved},
        {{"rm", "a/b", "--yes"}, text::noProjectRemoved},
        {{"rm", "notes.txt", "--yes"}, text::noProjectRemoved},  // a file of `_home`
        {{"rm", removalFolderName("p"), "--yes"}, text::noProjectRemoved},
        {{"rm", "_home", "--yes"}, text::noProjectRemoved},
        {{"rm"}, text::rmUsage},
        {{"rm", "p", "--force"}, forceRefused},
        {{"rm", "p", "--yes", "--yes"}, yesTwice},
        {{"rm", "p", "extra", "--yes"}, text::rmUsage},
    };
    for (const auto& c : cases) {
        RmSpace space;
        space.fs.file("/s/_home/notes.txt");
        space.fs.dir(space.leftover());
        Args args{"zv"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        CapturedConsole console;
        const Outcome outcome = runWithArgs(space.state, args);
        const std::string what = c.words.size() > 1 ? c.words[1] : "";
        EXPECT_EQ(outcome, Outcome::failed) << what;
        EXPECT_EQ(console.takeOut(), std::string(c.line) + "\n") << what;
        EXPECT_TRUE(space.fs.done.empty()) << what;
        EXPECT_TRUE(space.fs.children.empty()) << what;
    }
}

// A project folder that is a link goes as a link: git is not asked.
TEST(Remove, AProjectThatIsALinkGoesAsALink) {
    RmSpace space;
    std::erase_if(space.fs.nodes, [](const auto& n) { return n.first.starts_with("/s/_home/p"); });
    space.fs.link("/s/_home/p");
    const auto ran = run(space, {"rm", "p", "--yes"});
    EXPECT_EQ(ran.outcome, Outcome::done);
    EXPECT_EQ(ran.out, lines({text::rmIsLink("/s/_home/p"), text::rmRemoved("/s/_home/p"),
                              text::rmRemovedShortcut("/s/p.lnk"),
                              text::rmRemovedShortcut("/s/work/p.lnk")}));
    EXPECT_TRUE(space.fs.children.empty());
    EXPECT_EQ(space.fs.done.front(), "rmtree /s/_home/p");
}

// Ignored files go with the project and are listed first: folders with how
// many files are in them, those of inner work trees with their place.
TEST(Remove, IgnoredFilesAreListedBeforeTheyGo) {
    RmSpace space;
    space.git.repos["/s/_home/p"].ignored = "build/\0.env\0"s;
    space.fs.file("/s/_home/p/build/a.o");
    space.fs.file("/s/_home/p/build/sub/b.o");
    space.repo("/s/_home/p/vendor/x").ignored = "cache/\0"s;
    const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
    EXPECT_EQ(ran.outcome, Outcome::done);
    EXPECT_EQ(ran.out, lines({std::string(text::rmOffline), std::string(text::rmIgnoredHeader),
                              text::rmIgnoredFolder("build/", 2), "  .env",
                              text::rmIgnoredFolder("vendor/x/cache/", 0),
                              text::rmRemoved("/s/_home/p"), text::rmRemovedShortcut("/s/p.lnk"),
                              text::rmRemovedShortcut("/s/work/p.lnk")}));
}

// Every repository below the project is asked its first questions together
// with the project, before any one's further checks run.
TEST(Remove, TheRepositoriesAreAskedTheirFirstQuestionsAtOnce) {
    RmSpace space;
    space.repo("/s/_home/p/a");
    space.repo("/s/_home/p/b/c");
    const auto ran = run(space, {"rm", "p", "--yes", "--offline"});
    ASSERT_EQ(ran.outcome, Outcome::done) << ran.out;
    const auto& started = space.fs.started;
    // Seven questions in each work tree first, in order of the folders.
    ASSERT_GT(started.size(), 21u);
    for (size_t i = 0; i < 21; i++)
        EXPECT_EQ(started[i].dir, i < 7 ? "/s/_home/p" : i < 14 ? "/s/_home/p/a" : "/s/_home/p/b/c") << i;
    // Then each one's judgement of its commits.
    const auto& judge = space.fs.children[21];
    EXPECT_NE(std::find(judge.begin(), judge.end(), "rev-list"), judge.end());
}

// So are the remotes of all of them asked what they hold, before any one's
// commits are judged: each address once (a project and its submodules
// often share one), how git reaches it read first, each question under the
// stall time and the deadline of the settings.
TEST(Remove, TheRemotesOfAllTheRepositoriesAreAskedAtOnceEachAddressOnce) {
    RmSpace space;
    space.repo("/s/_home/p/a");
    space.repo("/s/_home/p/b").remotes +=
        "mirror\thttps://example.com/m.git (fetch)\nmirror\thttps://example.com/m.git (push)\n"
        "same\thttps://example.com/p.git (fetch)\nsame\thttps://example.com/p.git (push)\n";
    space.state.config.many.stalltime = "7";
    space.state.config.many.timeout = "40";
    const auto ran = run(space, {"rm", "p", "--yes"});
    ASSERT_EQ(ran.outcome, Outcome::done) << ran.out;
    const auto& children = space.fs.children;
    const auto& started = space.fs.started;
    ASSERT_GT(children.size(), 26u);
    for (size_t i = 21; i < 24; i++) EXPECT_EQ(children[i][7], "config") << i;
    const std::vector<std::string> asked = {"/s/_home/p origin", "/s/_home/p/b mirror"};
    for (size_t i = 0; i < asked.size(); i++) {
        EXPECT_EQ(children[24 + i][7], "ls-remote") << i;
        EXPECT_EQ(started[24 + i].dir + " " + children[24 + i].back(), asked[i]) << i;
        EXPECT_EQ(started[24 + i].stallMs, 8000u) << i;
        EXPECT_EQ(started[24 + i].deadlineMs, 40000u) << i;
    }
    for (size_t i = 26; i < children.size(); i++) EXPECT_NE(children[i][7], "ls-remote") << i;
}

// The printer: one heading per group of a repository, the reasons of a
// repository below the project under its place, two more blanks each level
// down, and a long list of files cut short with a count of the rest.
TEST(Remove, ReasonsAreSaidInGroupsUnderTheirPlace) {
    auto indent = [](const std::string& line) { return line.find_first_not_of(' '); };
    auto words = [&](const std::string& line) { return line.substr(indent(line)); };
    std::vector<Reason> reasons = {{K::staged, size_t(1)}, {K::changed, size_t(2)}, {K::stash, size_t(1)}};
    Reason nested{K::untracked, size_t(3)};
    nested.place = "vendor/x";
    reasons.push_back(nested);
    const auto out = reasonLines(reasons);
    ASSERT_EQ(out.size(), 7u);
    const std::vector<size_t> depth = {2, 4, 4, 2, 2, 4, 6};
    for (size_t i = 0; i < out.size(); i++) EXPECT_EQ(indent(out[i]), depth[i]) << out[i];
    EXPECT_EQ(words(out[0]), words(out[5]));  // the same heading, once per repository
    EXPECT_NE(out[4].find("vendor/x"), std::string::npos);

    std::vector<Reason> files;
    for (int i = 0; i < 25; i++) files.push_back({K::hiddenEdit, "f" + std::to_string(i)});
    const auto cut = reasonLines(files);
    ASSERT_EQ(cut.size(), 1u + 20u + 1u);
    EXPECT_EQ(words(cut[20]), "f19");
    EXPECT_NE(cut[21].find("5"), std::string::npos);
    EXPECT_EQ(indent(cut[21]), 4u);
}

// The judge on its own, as any command may call it: one repository in,
// its reasons out, nothing printed and nothing changed; a remote leads
// nowhere into the folder, so offline its tracking branches are trusted.
TEST(Remove, TheJudgeTakesOneRepositoryAndGivesItsReasons) {
    const struct {
        const char* what;
        std::function<void(Repo&)> make;
        std::vector<Want> reasons;
    } cases[] = {
        {"clean and pushed", [](Repo&) {}, {}},
        {"a stash and a linked worktree",
         [](Repo& r) {
             r.stashes = 3;
             r.worktrees = 2;
         },
         {{K::stash, "", "", 3}, {K::hasLinkedWorktrees}}},
        {"a conflict and an unpushed branch",
         [](Repo& r) {
             r.status += "u UU N... 100644 100644 100644 100644 a b c f\n";
             r.refs += "c2  refs/heads/topic\n";
             r.unheld = "c2\n";
         },
         {{K::conflicts, "", "", 1}, {K::unpushedBranch, "topic"}}},
    };
    for (const auto& c : cases) {
        RmSpace space;
        c.make(space.git.repos["/s/_home/p"]);
        const auto nodes = space.fs.nodes;
        const GitRunner git(space.fs, "/bin/git", "/s/_home/");
        JudgeRules rules;
        rules.ownReal = "/s/_home/p";
        rules.offline = true;
        CapturedConsole console;
        const auto judged = judgeLocalWork(space.fs, git, rules, InnerRepository{"/s/_home/p", "", true, false});
        EXPECT_EQ(wants(judged.reasons), c.reasons) << c.what;
        EXPECT_EQ(console.takeOut(), "") << c.what;
        EXPECT_EQ(space.fs.nodes.size(), nodes.size()) << c.what;
    }
}
