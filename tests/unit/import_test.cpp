// zv import and zv export on a space kept in memory: what is cloned, what
// clashes, what the manifest does not name, and the children's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "console_capture.h"
#include "fake_system.h"
#include "run_on_fake.h"

#include "app/app.h"
#include "core/texts.h"
#include "git/git_status.h"
#include "repos/import_plan.h"
#include "repos/manifest.h"
#include "space/space.h"

using namespace zv::app;
using zv::test::CapturedConsole;
using zv::test::FakeSpace;
using zv::test::Ran;

namespace {

Ran run(FakeSpace& space, std::vector<std::string> words) {
    return zv::test::runZv(space.state, words);
}

bool has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A project that git knows, with its origin.
void gitProject(FakeSpace& space, const std::string& name) {
    space.project(name);
    space.fs.dir("/s/_home/" + name + "/.git");
}

// git on the fake: `remote -v` answers with the origin of the folder it
// runs in (fails in a folder of `broken`, is interrupted in one of
// `interrupted`), a clone makes its folder, a clone of a URL in `failing`
// fails as git does when the repository is missing, and one in `silent`
// stalls.
struct FakeGit {
    std::map<std::string, std::string> origins;  // folder -> URL
    std::set<std::string> failing, silent, broken, interrupted;
    bool checkoutFails = false;

    void install(FakeSpace& space) {
        space.fs.childAnswers = [this, &space](const ChildSpec& spec) {
            ChildResult r;
            if (has(spec.args, "remote") && has(spec.args, "-v")) {
                if (broken.contains(spec.dir)) {
                    r.status = 128;
                    r.errTail = "fatal: not a git repository\n";
                    return r;
                }
                r.interrupted = interrupted.contains(spec.dir);
                const std::string url = origins[spec.dir];
                r.out = "origin\t" + url + " (fetch)\norigin\t" + url + " (push)\n";
            } else if (has(spec.args, "--show-toplevel")) {
                r.out = spec.dir + "\n";
            } else if (has(spec.args, "checkout") && checkoutFails) {
                r.status = 1;
                r.errTail = "error: pathspec 'dev' did not match any file(s) known to git\n";
            } else if (has(spec.args, "clone")) {
                const std::string& url = spec.args[spec.args.size() - 2];
                if (silent.contains(url)) {
                    r.stalled = true;
                } else if (failing.contains(url)) {
                    r.status = 128;
                    r.errTail = "fatal: repository '" + url + "' not found\n";
                } else {
                    space.fs.dir(spec.args.back());
                }
            }
            return r;
        };
    }
};

std::vector<std::vector<std::string>> commandsFrom(const FakeSpace& space, const std::string& word) {
    std::vector<std::vector<std::string>> out;
    for (const auto& args : space.fs.children) {
        auto at = std::find(args.begin(), args.end(), word);
        if (at != args.end()) out.emplace_back(at, args.end());
    }
    return out;
}

ImportPlan plan(FakeSpace& space, const std::string& yaml) {
    auto read = readManifest(yaml);
    EXPECT_TRUE(read && read->refused.empty()) << (read ? read->refused.front() : read.error().text);
    auto runner = gitRunner(space.state);
    auto planned = planImport(spaceOf(space.state), *runner, 4, read->projects,
                              space.state.projectConfig);
    EXPECT_TRUE(planned) << planned.error().text;
    return planned ? *planned : ImportPlan{};
}

const ImportEntry& entry(const ImportPlan& p, const std::string& name) {
    for (const auto& e : p.entries)
        if (e.project.name == name) return e;
    static const ImportEntry none;
    ADD_FAILURE() << "no entry " << name;
    return none;
}

// The shortcuts of an entry: "" for the top one, a tag's name, or "!tag"
// for a tag refused.
std::vector<std::string> shortcutsOf(const ImportEntry& e) {
    std::vector<std::string> out;
    for (const auto& sc : e.shortcuts) out.push_back(sc.refusal.empty() ? sc.tag : "!" + sc.tag);
    return out;
}

using Argvs = std::vector<std::vector<std::string>>;

}  // namespace

TEST(ImportPlan, EachProjectIsClonedThereClashingOrRefused) {
    FakeSpace space;
    gitProject(space, "same");
    gitProject(space, "other");
    gitProject(space, "unlisted");  // git cannot list its remotes
    gitProject(space, "extra");     // not in the manifest
    space.project("plain");         // a folder without git: nothing to compare
    space.fs.fail("/s/_home/unreadable", "Permission denied");
    FakeGit git;
    git.origins["/s/_home/same"] = "https://host/o/same";
    git.origins["/s/_home/other"] = "https://host/mine/other.git";
    git.broken.insert("/s/_home/unlisted");
    git.install(space);
    const ImportPlan p = plan(space,
        "projects:\n"
        "- {name: fresh, branch: dev, remotes: [{name: origin, url: 'https://host/o/fresh.git'},"
        " {name: up, url: 'https://host/u/fresh.git', pushurl: 'git@host:me/fresh.git'}]}\n"
        "- {name: same, remotes: [{name: origin, url: 'https://host/o/same.git'}]}\n"
        "- {name: other, remotes: [{name: origin, url: 'https://host/theirs/other.git'},"
        " {name: up, url: 'https://host/u/other.git'}]}\n"
        "- {name: plain, remotes: [{name: origin, url: 'https://host/o/plain.git'}]}\n"
        "- {name: unlisted, remotes: [{name: origin, url: 'https://host/o/unlisted.git'}]}\n"
        "- {name: unreadable, remotes: [{name: origin, url: 'https://host/o/u.git'}]}\n"
        "- {name: bare}\n");
    ASSERT_EQ(p.entries.size(), 7u);
    EXPECT_FALSE(p.interrupted);

    const ImportEntry& fresh = entry(p, "fresh");
    EXPECT_EQ(fresh.kind, ImportKind::clone);
    EXPECT_EQ(fresh.afterClone, (Argvs{{"git", "remote", "add", "--", "up", "https://host/u/fresh.git"},
                                       {"git", "remote", "set-url", "--push", "--", "up",
                                        "git@host:me/fresh.git"}}));
    // the branch's checkout is a step of its own, which the clone must pass
    EXPECT_EQ(fresh.checkout, (std::vector<std::string>{"git", "checkout", "-q", "dev", "--"}));
    EXPECT_TRUE(fresh.submodules.empty());
    EXPECT_EQ(entry(p, "same").kind, ImportKind::present);
    EXPECT_TRUE(entry(p, "same").clashes.empty());
    EXPECT_EQ(entry(p, "plain").kind, ImportKind::present);

    // only the remote given elsewhere clashes; `up` is not there at all
    const ImportEntry& other = entry(p, "other");
    EXPECT_EQ(other.kind, ImportKind::clash);
    ASSERT_EQ(other.clashes.size(), 1u);
    EXPECT_EQ(other.clashes[0].remote, "origin");
    EXPECT_EQ(other.clashes[0].have, "https://host/mine/other.git");
    EXPECT_EQ(other.clashes[0].wanted, "https://host/theirs/other.git");
    EXPECT_TRUE(other.shortcuts.empty()) << "a clash is not touched";

    struct Refused {
        const char* name;
        ImportRefusal why;
        bool detail;
    } refused[] = {{"unlisted", ImportRefusal::remotesUnread, true},
                   {"unreadable", ImportRefusal::unreadable, true},
                   {"bare", ImportRefusal::noRemote, false}};
    for (const auto& r : refused) {
        const ImportEntry& e = entry(p, r.name);
        EXPECT_EQ(e.kind, ImportKind::refused) << r.name;
        EXPECT_EQ(e.refusal, r.why) << r.name;
        EXPECT_EQ(!e.detail.empty(), r.detail) << r.name;
        EXPECT_TRUE(e.shortcuts.empty()) << r.name;
    }
    EXPECT_EQ(p.notInManifest, (std::vector<std::string>{"extra"}));
    // git was asked only in the repositories there; nothing was cloned or made
    EXPECT_EQ(commandsFrom(space, "remote").size(), 3u);
    EXPECT_TRUE(commandsFrom(space, "clone").empty());
    EXPECT_TRUE(space.shortcuts->made.empty());
}

TEST(ImportPlan, ShortcutsAreThoseMissingAndTagsThatMayBeMade) {
    FakeSpace space;
    space.project("tool", {"work"});
    space.fs.file("/s/tool.lnk");
    space.project("lib");
    space.fs.file("/s/fresh.lnk");  // left by an earlier space: a clone makes its own
    space.fs.link("/s/linked");     // a tag folder that is a link
    FakeGit git;
    git.install(space);
    const ImportPlan p = plan(space,
        "projects:\n"
        "- {name: tool, tags: [work, new]}\n"
        "- {name: lib, tags: [new, new, new/, linked]}\n"
        "- {name: fresh, tags: [work], remotes: [{name: origin, url: 'https://host/o/f.git'}]}\n");
    EXPECT_EQ(shortcutsOf(entry(p, "tool")), (std::vector<std::string>{"new"}));
    EXPECT_EQ(shortcutsOf(entry(p, "lib")), (std::vector<std::string>{"", "new", "!linked"}));
    EXPECT_EQ(shortcutsOf(entry(p, "fresh")), (std::vector<std::string>{"", "work"}));
}

TEST(ImportPlan, OnlyEditorWordsAreRememberedAndOnlyWhereNoneIs) {
    FakeSpace space;
    FakeGit git;
    git.install(space);
    space.state.projectConfig.SetOpenMethod("kept", "idea");
    const ImportPlan p = plan(space,
        "projects:\n"
        "- {name: none, remotes: [{name: origin, url: 'https://host/o/a.git'}]}\n"
        "- {name: word, editor: vscode, remotes: [{name: origin, url: 'https://host/o/b.git'}]}\n"
        "- {name: kept, editor: vscode, remotes: [{name: origin, url: 'https://host/o/c.git'}]}\n"
        "- {name: program, editor: myprog, remotes: [{name: origin, url: 'https://host/o/d.git'}]}\n");
    EXPECT_EQ(entry(p, "none").editor, ImportEditor::none);
    EXPECT_EQ(entry(p, "word").editor, ImportEditor::remember);
    EXPECT_EQ(entry(p, "kept").editor, ImportEditor::kept);
    EXPECT_EQ(entry(p, "program").editor, ImportEditor::notAnEditor);
}

TEST(ImportPlan, AnInterruptWhileGitIsAskedClonesNothing) {
    FakeSpace space;
    gitProject(space, "tool");
    FakeGit git;
    git.interrupted.insert("/s/_home/tool");
    git.install(space);
    const std::string manifest =
        "projects:\n"
        "- {name: tool, remotes: [{name: origin, url: 'https://host/o/tool.git'}]}\n"
        "- {name: fresh, remotes: [{name: origin, url: 'https://host/o/fresh.git'}]}\n";
    EXPECT_TRUE(plan(space, manifest).interrupted);
    space.fs.text("/m.yaml", manifest);
    space.fs.children.clear();
    const Ran r = run(space, {"import", "/m.yaml"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_TRUE(commandsFrom(space, "clone").empty());
    EXPECT_FALSE(space.fs.has("/s/_home/fresh"));
    EXPECT_TRUE(space.shortcuts->made.empty());
}

// The same child result: what fetch calls a timeout a clone calls stalled,
// and what fetch takes for missing credentials is never a stall.
TEST(ImportCause, ReadsTimeoutsAsFetchDoes) {
    struct Case {
        const char* tail;
        bool stalled, timedOut;
    } cases[] = {
        {"error: RPC failed; curl 28 Operation too slow. Less than 1000 bytes/sec transferred "
         "the last 30 seconds\nfatal: expected flush after ref listing\n", false, false},
        {"ssh: connect to host example.org port 22: Connection timed out\n", false, false},
        {"fatal: unable to access 'https://h/': Failed to connect to h port 443: Timed out\n",
         false, false},
        {"", true, false},
        {"", false, true},
        {"fatal: could not read Username for 'https://h': terminal prompts disabled\n", false,
         false},
        {"Host key verification failed.\nfatal: Could not read from remote repository.\n", false,
         false},
        {"fatal: repository 'https://h/o/x.git/' not found\n", false, false},
        {"fatal: the remote end hung up unexpectedly\n", false, false},
    };
    for (const auto& c : cases) {
        ChildResult r;
        r.status = 128;
        r.errTail = c.tail;
        r.stalled = c.stalled;
        r.timedOut = c.timedOut;
        const FailureCause fetch = failureCause(r.errTail, r.timedOut || r.stalled);
        const FailureCause clone = cloneCause(r);
        EXPECT_EQ(clone == FailureCause::timedOut, fetch == FailureCause::timedOut) << c.tail;
        if (fetch == FailureCause::credentials) {
            EXPECT_EQ(clone, FailureCause::credentials) << c.tail;
        }
    }
}

TEST(Import, ClonesWhatIsMissingAndReportsTheRest) {
    FakeSpace space;
    gitProject(space, "tool");   // the same origin, written otherwise
    gitProject(space, "other");  // another origin: a clash
    gitProject(space, "extra");  // not in the manifest
    FakeGit git;
    git.origins["/s/_home/tool"] = "https://user@HOST/o/tool";
    git.origins["/s/_home/other"] = "https://host/mine/other.git";
    git.origins["/s/_home/extra"] = "https://host/o/extra.git";
    git.install(space);
    space.fs.text("/m.yaml",
        "projects:\n"
        "- name: tool\n"
        "  remotes: [{name: origin, url: 'https://host/o/tool.git/'}]\n"
        "  tags: [work]\n"
        "- name: other\n"
        "  remotes: [{name: origin, url: 'https://host/theirs/other.git'}]\n"
        "  tags: [work]\n"
        "- name: fresh\n"
        "  branch: dev\n"
        "  remotes:\n"
        "  - {name: origin, url: 'https://host/o/fresh.git'}\n"
        "  - {name: up, url: 'https://host/u/fresh.git', pushurl: 'git@host:me/fresh.git'}\n"
        "- name: bad\n"
        "  remotes: [{name: origin, url: 'ext::sh -c x'}]\n");
    const Ran r = run(space, {"import", "/m.yaml"});
    EXPECT_EQ(r.outcome, Outcome::failed);

    // only the missing project is cloned, into its temporary folder, and
    // then given what the manifest says
    const auto clones = commandsFrom(space, "clone");
    ASSERT_EQ(clones.size(), 1u);
    const std::string partial = clones[0].back();
    EXPECT_TRUE(partial.starts_with("/s/_home/.zv-tmp-clone-")) << partial;
    EXPECT_EQ(clones[0], (std::vector<std::string>{"clone", "--progress", "--origin", "origin",
                                                   "--", "https://host/o/fresh.git", partial}));
    EXPECT_EQ(commandsFrom(space, "add"),
              (std::vector<std::vector<std::string>>{{"add", "--", "up", "https://host/u/fresh.git"}}));
    EXPECT_EQ(commandsFrom(space, "set-url"),
              (std::vector<std::vector<std::string>>{
                  {"set-url", "--push", "--", "up", "git@host:me/fresh.git"}}));
    EXPECT_EQ(commandsFrom(space, "checkout"),
              (std::vector<std::vector<std::string>>{{"checkout", "-q", "dev", "--"}}));
    EXPECT_TRUE(space.fs.isDir("/s/_home/fresh"));
    EXPECT_FALSE(space.fs.has(partial));
    // the clone's child talks to a remote: the stall rule, no deadline,
    // and it counts among the children that talk to its host
    for (const auto& spec : space.fs.started) {
        if (has(spec.args, "clone")) {
            EXPECT_EQ(spec.stallMs, 31000u);
            EXPECT_EQ(spec.host, "host");
        }
    }

    // the bad entry is named with its place; the clash with both URLs
    EXPECT_NE(r.out.find("/m.yaml: " + text::mfAt(13, text::mfBadUrl("ext::sh -c x",
                                                                     text::urlCommand))),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string(text::mfClashes) + "\n  " +
                         text::mfClash("other", "origin", "https://host/mine/other.git",
                                       "https://host/theirs/other.git")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(text::mfNotInManifestCount(1, "extra", false) + "\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(text::mfSummary(3, 1, 0, 1) + "\n")) << r.out;

    // shortcuts and tags where nothing clashed, also for a project already there
    std::set<std::string> shortcuts;
    for (const auto& [path, target] : space.shortcuts->made) shortcuts.insert(path);
    EXPECT_EQ(shortcuts, (std::set<std::string>{"/s/tool.lnk", "/s/work/tool.lnk", "/s/fresh.lnk"}))
        << "a clash is not touched";
}

TEST(Import, FailedClonesAreGroupedByCauseAndLeaveNothing) {
    FakeSpace space;
    FakeGit git;
    git.failing.insert("https://host/o/gone.git");
    git.silent.insert("git://host/quiet.git");
    git.install(space);
    space.state.config.many.stalltime = "7";
    space.fs.text("/m.yaml",
        "projects:\n"
        "- name: gone\n"
        "  remotes: [{name: origin, url: 'https://host/o/gone.git'}]\n"
        "- name: quiet\n"
        "  remotes: [{name: origin, url: 'git://host/quiet.git'}]\n");
    const Ran r = run(space, {"import", "/m.yaml"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_NE(r.out.find(std::string(text::mfCauseMissing) + "\n  gone: fatal: repository"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string(text::mfCauseStalled) + "\n  quiet: " + text::stalledFor(7)),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with(text::mfSummary(2, 0, 2, 0) + "\n")) << r.out;
    // only the names' lock files stay
    for (const auto e : space.fs.readDir("/s/_home", Entries::all))
        EXPECT_TRUE(e.name.starts_with(".zv-lock-clone-") && !e.isDir()) << e.name;
    EXPECT_TRUE(space.shortcuts->made.empty());
    for (const auto& spec : space.fs.started) EXPECT_EQ(spec.stallMs, 8000u);
}

// The branch's checkout must pass for the clone to take the name; the
// submodules come last, under the clone's stall rule, with git allowed
// only the transports a manifest's URL may name.
TEST(Import, ABranchNotCheckedOutFailsTheProjectAndSubmodulesFollowTheUrlRules) {
    FakeSpace space;
    FakeGit git;
    git.install(space);
    space.fs.text("/m.yaml",
        "projects:\n"
        "- name: mods\n"
        "  remotes: [{name: origin, url: 'https://host/o/mods.git'}]\n"
        "  submodules: true\n");
    EXPECT_EQ(run(space, {"import", "/m.yaml"}).outcome, Outcome::done);
    EXPECT_TRUE(space.fs.isDir("/s/_home/mods"));
    const ChildSpec* update = nullptr;
    for (const auto& spec : space.fs.started)
        if (has(spec.args, "submodule")) update = &spec;
    ASSERT_NE(update, nullptr);
    const auto& a = update->args;
    const auto at = std::find(a.begin(), a.end(), "submodule");
    EXPECT_EQ(std::vector<std::string>(at, a.end()),
              (std::vector<std::string>{"submodule", "update", "--init", "--recursive", "--progress"}));
    // protocol.allow first, each transport's own setting after it
    std::vector<std::string> settings;
    for (size_t k = 1; k + 1 < a.size(); k++)
        if (a[k] == "-c" && a[k + 1].starts_with("protocol.")) settings.push_back(a[k + 1]);
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.front(), "protocol.allow=never");
    for (const char* s : {"protocol.ext.allow=never", "protocol.file.allow=never",
                          "protocol.https.allow=always", "protocol.ssh.allow=always"})
        EXPECT_TRUE(has(settings, s)) << s;
    EXPECT_EQ(update->stallMs, 31000u);

    FakeSpace other;
    FakeGit failing;
    failing.checkoutFails = true;
    failing.install(other);
    other.fs.text("/m.yaml",
        "projects:\n- name: tool\n  branch: dev\n"
        "  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n  submodules: true\n");
    const Ran r = run(other, {"import", "/m.yaml"});
    EXPECT_EQ(r.outcome, Outcome::failed);
    EXPECT_FALSE(other.fs.has("/s/_home/tool"));
    EXPECT_TRUE(other.shortcuts->made.empty());
    EXPECT_TRUE(commandsFrom(other, "submodule").empty());  // nothing after the failed checkout
    EXPECT_TRUE(r.out.ends_with(text::mfSummary(1, 0, 1, 0) + "\n")) << r.out;
    for (const auto e : other.fs.readDir("/s/_home", Entries::all))
        EXPECT_TRUE(e.name.starts_with(".zv-lock-clone-")) << e.name;
}

TEST(Import, TwiceClonesNothingTheSecondTime) {
    FakeSpace space;
    FakeGit git;
    git.install(space);
    space.fs.text("/m.yaml",
        "projects:\n- name: tool\n  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n");
    EXPECT_EQ(run(space, {"import", "/m.yaml"}).outcome, Outcome::done);
    ASSERT_EQ(commandsFrom(space, "clone").size(), 1u);
    space.fs.dir("/s/_home/tool/.git");
    git.origins["/s/_home/tool"] = "https://host/o/tool.git";
    space.fs.children.clear();
    const Ran again = run(space, {"import", "/m.yaml"});
    EXPECT_EQ(again.outcome, Outcome::done) << again.out;
    EXPECT_TRUE(commandsFrom(space, "clone").empty());
    EXPECT_TRUE(again.out.ends_with(text::mfSummary(1, 0, 0, 0) + "\n")) << again.out;
}

TEST(Import, AManifestThatCannotBeReadChangesNothing) {
    FakeSpace space;
    space.fs.text("/m.yaml", "just words\n");
    for (const char* file : {"/m.yaml", "/none.yaml"}) {
        const Ran r = run(space, {"import", file});
        EXPECT_EQ(r.outcome, Outcome::failed);
        EXPECT_TRUE(r.out.starts_with("无法读取清单 " + std::string(file) + ": ")) << r.out;
        EXPECT_TRUE(space.fs.children.empty());
        EXPECT_TRUE(space.fs.done.empty());
    }
}

TEST(Export, WritesRemotesBranchesAndTagsWithoutCredentials) {
    FakeSpace space;
    gitProject(space, "tool");
    space.fs.file("/s/work/tool.lnk");
    space.project("plain");  // no work tree: only its name
    space.fs.childAnswers = [](const ChildSpec& spec) {
        ChildResult r;
        if (has(spec.args, "remote"))
            r.out = "origin\thttps://me:token@host/o/tool.git (fetch)\n"
                    "origin\thttps://me:token@host/o/tool.git (push)\n";
        else if (has(spec.args, "symbolic-ref"))
            r.out = "main\n";
        return r;
    };
    const Ran r = run(space, {"export"});
    EXPECT_EQ(r.outcome, Outcome::done) << r.err;
    EXPECT_NE(r.out.find("- name: tool\n  branch: main\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("url: https://host/o/tool.git\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("token"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  tags:\n  - work\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(text::mfNoWorkTree("plain")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(text::mfCredentialsDropped("tool")), std::string::npos) << r.err;
    // the children ran in the project's folder
    for (const auto& spec : space.fs.started) EXPECT_EQ(spec.dir, "/s/_home/tool");
}
