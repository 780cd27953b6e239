#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "console_capture.h"

#include "jb/jb.h"
#include "platform/paths.h"

using namespace zv;
using namespace zv::jb;

namespace {

const std::string kSep(platform::kSep);

// A system of folders, shortcuts and programs held in memory, which counts
// what the launcher asks of it.
struct FakeEntry {
    std::string name;
    bool isDir = false;
};

class FakeSystem : public System {
public:
    std::map<std::string, std::vector<FakeEntry>> dirs;
    // The entries and this error are handed back together, so a test can model a folder that
    // breaks off halfway through reading. It has no effect for a folder absent from dirs, which
    // gets its own error.
    std::optional<Error> dirError;  // given with the folder's entries
    std::map<std::string, std::string> targets;
    std::map<std::string, std::string> path;  // programs on PATH
    std::optional<Error> startError;

    int dirReads = 0;
    std::vector<std::string> targetReads, pathLookups, started;

    // An unknown folder gives an error whose second field is true, while the errors tests put in
    // dirError leave that field out. The scripts scan stays silent on the first kind and prints
    // the second.
    platform::DirListing readDir(const std::string& p) override {
        dirReads++;
        platform::DirListing out;
        if (auto it = dirs.find(p); it != dirs.end()) {
            for (const auto& e : it->second)
                out.add(e.name, e.isDir ? platform::EntryKind::dir : platform::EntryKind::file);
            // Tests may list entries in any order; sorting here gives the launcher the name order
            // that decides which of several matches wins.
            out.sort();
            out.error = dirError;
        } else {
            out.error = Error{"open " + p + ": missing", true};
        }
        return out;
    }
    // An unknown shortcut gives an empty target, which is how tests model one that cannot be read.
    // The request is logged either way.
    std::string loadShortcutTarget(const std::string& p) override {
        targetReads.push_back(p);
        auto it = targets.find(p);
        return it == targets.end() ? "" : it->second;
    }
    // The name is logged before the lookup, so names that are not found appear in pathLookups too,
    // in the order they were tried.
    std::optional<std::string> findOnPath(std::string_view name) override {
        pathLookups.emplace_back(name);
        auto it = path.find(std::string(name));
        if (it == path.end()) return std::nullopt;
        return it->second;
    }
    // The call is logged before startError is considered, so a failed start still leaves an entry.
    // Program and argument are joined by one blank, as in "explorer P".
    Status start(const std::string& program, const std::string& arg) override {
        started.push_back(program + " " + arg);
        if (startError) return *startError;
        return okStatus();
    }
    // Chooses which log a program from PATH ends up in: ranOnConsole when true, started when
    // false.
    bool console = false;
    std::vector<std::string> ranOnConsole;
    bool onConsole() override { return console; }
    Status runOnConsole(const std::string& program, const std::string& arg,
                        const std::string& folder) override {
        ranOnConsole.push_back(program + " " + arg + " in " + folder);
        // Shares startError with start, so setting it makes both ways of running a program fail.
        if (startError) return *startError;
        return okStatus();
    }
};

const std::string kMenu = "Menu";

// Only these two editors get a fixed program. The others have to come from scanning the folder
// "Menu".
Places startMenu() {
    Places p;
    p.scan = Places::Scan::startMenu;
    p.exeHomePath = kMenu;
    p.at(Editor::vscode) = "VSCODE";
    p.at(Editor::explorer) = "explorer";
    return p;
}

// Keeps the fixed programs of startMenu and changes only the kind of scan and its folder. An empty
// folder name means there is no folder to read.
Places scripts(std::string folder = "scripts") {
    Places p = startMenu();
    p.scan = Places::Scan::scripts;
    p.exeHomePath = std::move(folder);
    return p;
}

// The capture has to exist before Open runs, or the text would go to the real console. Only
// standard output is returned; what goes to standard error is not seen by callers of this helper.
std::string opened(Launcher& l, const std::string& app, const std::string& path = "P") {
    zv::test::CapturedConsole console;
    l.Open(app, path);
    return console.takeOut();
}

// The line expected ahead of every outcome. It repeats the name as typed, not the editor it stands
// for: "VS" stays "VS".
std::string first(const std::string& app, const std::string& path = "P") {
    return "用打" + app + "开仓库" + path + "中...\n";
}

std::string menuEntry(const std::string& name) { return kMenu + kSep + name; }

}  // namespace

TEST(EditorTable, NamesInAnyLetterCase) {
    // Letter case is ignored, but the whole name has to match: blanks are not trimmed, and product
    // names such as "goland" or "pycharm" are not accepted as editor names.
    const std::pair<std::string, std::optional<Editor>> cases[] = {
        {"idea", Editor::idea},         {"JAVA", Editor::idea},   {"IDEA", Editor::idea},
        {"web", Editor::web},           {"WebStorm", Editor::web}, {"go", Editor::golang},
        {"GoLang", Editor::golang},     {"py", Editor::python},   {"Python", Editor::python},
        {"e", Editor::explorer},        {"EXPLORER", Editor::explorer}, {"c", Editor::c},
        {"CLion", Editor::c},           {"vs", Editor::vscode},   {"VSCode", Editor::vscode},
        {"code", std::nullopt},         {"goland", std::nullopt}, {"pycharm", std::nullopt},
        {"intellij", std::nullopt},     {"", std::nullopt},       {" idea", std::nullopt},
        {"idea ", std::nullopt},        {"ideа", std::nullopt},  // Cyrillic a
    };
    for (const auto& [name, editor] : cases) EXPECT_EQ(editorNamed(name), editor) << name;
}

TEST(Launcher, UnknownNameReadsNothing) {
    for (const std::string name : {"code", "", "intellij"}) {
        FakeSystem sys;
        Launcher l(sys, startMenu());
        zv::test::CapturedConsole console;
        l.Open(name, "P");
        EXPECT_EQ(console.takeOut(), first(name) + "找不到路径\n");
        // the program that is not installed is named apart
        EXPECT_EQ(console.takeErr(), name.empty() ? "" : "PATH 中找不到程序 " + name + "\n");
        // A name that stands for no editor must not cause a scan, since the scan only looks for
        // known editors.
        EXPECT_EQ(sys.dirReads, 0);
        EXPECT_TRUE(sys.started.empty());
    }
}

TEST(Launcher, AnyProgramOnPathOpensTheFolder) {
    const std::string folder = "/w/_home/demo/";
    for (const bool console : {false, true}) {
        FakeSystem sys;
        sys.console = console;
        sys.path["vim"] = "/usr/bin/vim";
        Launcher l(sys, startMenu());
        const std::string out = opened(l, "vim", folder);
        // on a console it runs there and is waited for; else it is started
        EXPECT_EQ(out, first("vim", folder) + (console ? "" : "正在打开...\n"));
        // in the project's folder
        EXPECT_EQ(sys.ranOnConsole,
                  console ? std::vector<std::string>{"/usr/bin/vim " + folder + " in " + folder}
                          : std::vector<std::string>{});
        EXPECT_EQ(sys.started, console ? std::vector<std::string>{}
                                       : std::vector<std::string>{"/usr/bin/vim " + folder});
        EXPECT_EQ(sys.dirReads, 0);
    }
    // a name with a folder is never looked for on PATH; by its absolute
    // path it is that program, a relative one names none
    const std::string absolute = zv::platform::kPathFamily == zv::util::PathFamily::windows
                                     ? "C:\\vim\\vim.exe"
                                     : "/opt/vim/vim";
    FakeSystem sys;
    Launcher l(sys, startMenu());
    EXPECT_EQ(opened(l, "./vim"), first("./vim") + "找不到路径\n");
    EXPECT_EQ(opened(l, absolute), first(absolute) + "正在打开...\n");
    EXPECT_TRUE(sys.pathLookups.empty());
    EXPECT_EQ(sys.started, std::vector<std::string>{absolute + " P"});
}

TEST(Launcher, FixedProgramsStartWithoutScan) {
    FakeSystem sys;
    Launcher l(sys, startMenu());
    const std::string folder = "C:\\My Work\\_home\\demo\\";
    EXPECT_EQ(opened(l, "VS", folder), first("VS", folder) + "正在打开...\n");
    EXPECT_EQ(opened(l, "e", folder), first("e", folder) + "正在打开...\n");
    // The folder holds a blank and ends in a separator; it must reach the program unchanged, as a
    // single argument.
    EXPECT_EQ(sys.started, (std::vector<std::string>{"VSCODE " + folder, "explorer " + folder}));
    EXPECT_EQ(sys.dirReads, 0);
}

TEST(Launcher, StartFailureIsPrintedInsteadOfOpening) {
    FakeSystem sys;
    sys.startError = Error{"VSCODE: cannot start"};
    Launcher l(sys, startMenu());
    // The error's text takes the place of the opening line, so the user never reads both.
    EXPECT_EQ(opened(l, "vscode"), first("vscode") + "VSCODE: cannot start\n");
}

TEST(StartMenuScan, LastMatchingEntryInNameOrderWins) {
    FakeSystem sys;
    // Listed out of order on purpose. Sorted, "Community" comes before "Ultimate", so the Ultimate
    // target is the one that stays cached.
    sys.dirs[kMenu] = {{"IntelliJ IDEA Ultimate 2023.1.lnk"},
                       {"IntelliJ IDEA Community Edition 2023.1.lnk"},
                       {"CLion 2023.1.lnk"},  // "Clion" is what matches
                       {"GoLand 2023.1.lnk"},
                       {"GoLand 2024.1.lnk"},  // its target cannot be read
                       {"PyCharm", true},      // folders count too
                       {"WebStormy.lnk"},
                       {"Toolbox.lnk"}};
    sys.targets[menuEntry("IntelliJ IDEA Ultimate 2023.1.lnk")] = "ultimate.exe";
    sys.targets[menuEntry("IntelliJ IDEA Community Edition 2023.1.lnk")] = "community.exe";
    sys.targets[menuEntry("CLion 2023.1.lnk")] = "clion.exe";
    sys.targets[menuEntry("GoLand 2023.1.lnk")] = "goland.exe";
    sys.targets[menuEntry("PyCharm")] = "pycharm.exe";
    sys.targets[menuEntry("WebStormy.lnk")] = "webstorm.exe";
    Launcher l(sys, startMenu());
    l.findExe();
    EXPECT_EQ(l.cached(Editor::idea), "ultimate.exe");
    // The 2024.1 entry sorts last and has no target, so its empty string replaces the "goland.exe"
    // found just before it.
    EXPECT_EQ(l.cached(Editor::golang), "");
    // Matching entries is case-sensitive, unlike editor names, so "CLion" is passed over and its
    // target is not even read.
    EXPECT_EQ(l.cached(Editor::c), "");
    EXPECT_EQ(l.cached(Editor::python), "pycharm.exe");
    EXPECT_EQ(l.cached(Editor::web), "webstorm.exe");
    // Each matching entry's target is read once, in name order.
    EXPECT_EQ(sys.targetReads,
              (std::vector<std::string>{
                  menuEntry("GoLand 2023.1.lnk"), menuEntry("GoLand 2024.1.lnk"),
                  menuEntry("IntelliJ IDEA Community Edition 2023.1.lnk"),
                  menuEntry("IntelliJ IDEA Ultimate 2023.1.lnk"), menuEntry("PyCharm"),
                  menuEntry("WebStormy.lnk")}));
}

TEST(StartMenuScan, OneScanServesEveryFoundEditor) {
    FakeSystem sys;
    sys.dirs[kMenu] = {{"WebStorm.lnk"}, {"PyCharm.lnk"}};
    sys.targets[menuEntry("WebStorm.lnk")] = "webstorm.exe";
    sys.targets[menuEntry("PyCharm.lnk")] = "pycharm.exe";
    Launcher l(sys, startMenu());
    EXPECT_EQ(opened(l, "web"), first("web") + "正在打开...\n");
    EXPECT_EQ(opened(l, "py"), first("py") + "正在打开...\n");
    EXPECT_EQ(sys.dirReads, 1);
    // An editor the scan did not find scans again.
    EXPECT_EQ(opened(l, "go"), first("go") + "找不到路径\n");
    EXPECT_EQ(opened(l, "GO"), first("GO") + "找不到路径\n");
    // One read for "web", none for "py", which that scan had already found, then one each for "go"
    // and "GO": a miss is not remembered.
    EXPECT_EQ(sys.dirReads, 3);
    EXPECT_EQ(sys.started, (std::vector<std::string>{"webstorm.exe P", "pycharm.exe P"}));
}

TEST(StartMenuScan, UnreadableFolderIsPrintedAndTheEntriesReadAreUsed) {
    FakeSystem missing;
    Launcher l(missing, startMenu());
    // Unlike in the scripts scan, a missing start menu folder is reported before the not-found
    // line.
    EXPECT_EQ(opened(l, "go"), first("go") + "open Menu: missing\n找不到路径\n");

    FakeSystem broken;
    broken.dirs[kMenu] = {{"GoLand.lnk"}};
    broken.dirError = Error{"read Menu: broken"};
    broken.targets[menuEntry("GoLand.lnk")] = "goland.exe";
    Launcher l2(broken, startMenu());
    EXPECT_EQ(opened(l2, "go"), first("go") + "read Menu: broken\n正在打开...\n");
}

TEST(ScriptsScan, ScriptsFirstThenProgramsOnPath) {
    FakeSystem sys;
    // "idea" is also on PATH, but the script wins. "pycharm.old" does not count as a script for
    // PyCharm, so that editor is left to PATH.
    sys.dirs["scripts"] = {{"idea"}, {"clion"}, {"pycharm.old"}, {"webstorm"}};
    sys.path = {{"idea", "/usr/bin/idea"},
                {"pycharm-community", "/usr/bin/pycharm-community"},
                {"pycharm-professional", "/usr/bin/pycharm-professional"},
                {"goland.sh", "/opt/bin/goland.sh"}};
    Launcher l(sys, scripts());
    l.findExe();
    EXPECT_EQ(l.cached(Editor::idea), "scripts" + kSep + "idea");
    EXPECT_EQ(l.cached(Editor::c), "scripts" + kSep + "clion");
    EXPECT_EQ(l.cached(Editor::web), "scripts" + kSep + "webstorm");
    EXPECT_EQ(l.cached(Editor::python), "/usr/bin/pycharm-professional");
    EXPECT_EQ(l.cached(Editor::golang), "/opt/bin/goland.sh");
    // Only the two editors without a script are looked up, and each search stops at its first hit.
    // "goland" fails and "goland.sh" succeeds; "pycharm-professional" is found before
    // "pycharm-community" would be asked for.
    EXPECT_EQ(sys.pathLookups, (std::vector<std::string>{"goland", "goland.sh", "pycharm",
                                                         "pycharm.sh", "pycharm-professional"}));
}

TEST(ScriptsScan, MissingFolderIsNormalOtherFailuresArePrinted) {
    FakeSystem sys;
    sys.path = {{"idea.sh", "/opt/idea/bin/idea.sh"}};
    Launcher l(sys, scripts());
    EXPECT_EQ(opened(l, "Java"), first("Java") + "正在打开...\n");
    EXPECT_EQ(sys.started, (std::vector<std::string>{"/opt/idea/bin/idea.sh P"}));

    FakeSystem broken;
    // The folder has to be present, though empty, for readDir to return dirError instead of its
    // own missing-folder error.
    broken.dirs["scripts"] = {};
    broken.dirError = Error{"open scripts: Permission denied"};
    Launcher l2(broken, scripts());
    EXPECT_EQ(opened(l2, "c"), first("c") + "open scripts: Permission denied\n找不到路径\n");

    FakeSystem homeless;
    Launcher l3(homeless, scripts(""));
    EXPECT_EQ(opened(l3, "c"), first("c") + "找不到路径\n");
    // With no folder name the read is skipped altogether, rather than tried and its failure
    // hidden.
    EXPECT_EQ(homeless.dirReads, 0);
}

// A fixed-place editor this family gives no program for is not found; it is
// never started as another editor.
TEST(Launcher, AnEditorWithoutAPlaceIsNotFound) {
    FakeSystem sys;
    Places p = startMenu();
    p.at(Editor::vscode).clear();
    Launcher l(sys, p);
    EXPECT_EQ(opened(l, "vs"), "用打vs开仓库P中...\n找不到路径\n");
    EXPECT_TRUE(sys.started.empty());
    // this family's places name every editor that is not scanned for
    const Places real = defaultPlaces();
    EXPECT_FALSE(real.at(Editor::vscode).empty());
    EXPECT_FALSE(real.at(Editor::explorer).empty());
}
