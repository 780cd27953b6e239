#include "jb/jb.h"

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/words.h"

namespace zv::jb {
namespace {

// One row per editor. An IDE is found by a scan and cached for the run; the
// other editors are programs at the places each family gives (Places).
struct EditorRow {
    Editor editor;
    std::string_view names[2];  // the short names, matched in any letter case
    bool scanned;               // found by the scan, else at a fixed place
    // Windows: the Start Menu shortcuts whose names begin with this.
    std::string_view startMenuPrefix;
    // POSIX: the launcher script an IDE manager writes, and the program
    // names the IDE has on PATH when installed otherwise, best first.
    std::string_view script;
    std::string_view onPath[4];
};

// In the order the scans look for them.
constexpr EditorRow kEditors[] = {
    {Editor::golang, {"go", "golang"}, true, "GoLand", "goland", {"goland", "goland.sh"}},
    {Editor::idea, {"idea", "java"}, true, "IntelliJ IDEA", "idea",
     {"idea", "idea.sh", "intellij-idea-ultimate", "intellij-idea-community"}},
    {Editor::python, {"py", "python"}, true, "PyCharm", "pycharm",
     {"pycharm", "pycharm.sh", "pycharm-professional", "pycharm-community"}},
    {Editor::web, {"web", "webstorm"}, true, "WebStorm", "webstorm", {"webstorm", "webstorm.sh"}},
    {Editor::c, {"c", "clion"}, true, "Clion", "clion", {"clion", "clion.sh"}},
    {Editor::vscode, {"vs", "vscode"}, false, {}, {}, {}},
    {Editor::explorer, {"e", "explorer"}, false, {}, {}, {}},
};
static_assert(std::size(kEditors) == kEditorCount);

std::string notOnPath(std::string_view program) {
    return "PATH 中找不到程序 " + std::string(program);
}

const EditorRow& rowOf(Editor e) {
    for (const auto& row : kEditors)
        if (row.editor == e) return row;
    return kEditors[0];  // every editor has its row (checked by the tests)
}

class RealSystem : public System {
public:
    explicit RealSystem(shortcut::ShortcutCreator& shortcuts) : shortcuts_(shortcuts) {}

    platform::DirListing readDir(const std::string& path) override {
        return platform::readDir(path);
    }
    std::string loadShortcutTarget(const std::string& path) override {
        return shortcuts_.LoadShortcutTarget(path);
    }
    std::optional<std::string> findOnPath(std::string_view name) override {
        return platform::findOnPath(name);
    }
    Status start(const std::string& program, const std::string& arg) override {
        auto path = platform::programPath(program);
        if (!path) return path.error();
        return platform::startDetached(*path, arg);
    }
    bool onConsole() override {
        return platform::isConsole(platform::Stream::in) &&
               platform::isConsole(platform::Stream::out);
    }
    Status runOnConsole(const std::string& program, const std::string& arg,
                        const std::string& folder) override {
        auto status = platform::runOnConsole(program, {program, arg}, folder);
        if (!status) return status.error();
        return okStatus();
    }

private:
    shortcut::ShortcutCreator& shortcuts_;
};

}  // namespace

std::optional<Editor> editorNamed(std::string_view app) {
    const std::string name = util::lower(std::string(app));
    for (const auto& row : kEditors)
        for (auto n : row.names)
            if (n == name) return row.editor;
    return std::nullopt;
}

std::vector<std::string_view> editorWords() {
    std::vector<std::string_view> words;
    for (const auto& row : kEditors)
        for (auto n : row.names) words.push_back(n);
    return words;
}

std::string Launcher::notStarted(const std::string& app, const Error& why) {
    if (!platform::hasFolder(app)) return why.text;
    const size_t sep = platform::lastSeparatorAt(app);
    const std::string_view name = std::string_view(app).substr(sep + 1);
    for (const auto entry : system_.readDir(app.substr(0, sep + 1)))
        if (platform::sameName(entry.name, name)) return why.text;
    return "找不到路径";
}

Launcher::Launcher(System& system, Places places) : system_(system), places_(std::move(places)) {}

bool Launcher::Open(const std::string& app, const std::string& path) {
    platform::printLine("用打" + app + "开仓库" + path + "中...");
    std::string program, missing;
    if (auto editor = editorNamed(app)) {
        if (rowOf(*editor).scanned) {
            if (cached(*editor).empty()) findExe();
            program = cached(*editor);
        } else {
            program = places_.at(*editor);
        }
    } else {
        // Any other program on PATH, never one of the current folder; or,
        // named by its absolute path, that very program. A relative path
        // would name a different program in every folder zv is run from
        // (the remembered word is read back from the space's file).
        std::optional<std::string> found;
        if (!platform::hasFolder(app)) found = system_.findOnPath(app);
        else if (platform::isAbsolutePath(app)) found = app;
        if (found) {
            // A terminal editor needs the console, and the tool waits.
            // It works in the project, as it would started from there.
            if (system_.onConsole()) {
                if (auto ran = system_.runOnConsole(*found, path, path); !ran) {
                    platform::printLine(notStarted(app, ran.error()));
                    return false;
                }
                return true;
            }
            program = *found;
        } else {
            missing = app;
        }
    }
    if (program.empty()) {
        platform::printLine("找不到路径");
        // A program that is simply not installed, named.
        if (!missing.empty()) platform::writeErr(notOnPath(missing) + "\n");
        return false;
    }
    if (auto started = system_.start(program, path); !started) {
        platform::printLine(notStarted(app, started.error()));
        return false;
    }
    platform::printLine("正在打开...");
    return true;
}

void Launcher::findExe() {
    if (places_.scan == Places::Scan::startMenu)
        scanStartMenu();
    else
        scanScripts();
}

// Every entry whose name begins with an IDE's name sets that IDE's path to
// its target, so the last one in name order wins, even when its target
// cannot be read.
void Launcher::scanStartMenu() {
    auto dir = system_.readDir(places_.exeHomePath);
    if (dir.error) platform::printLine(dir.error->text);
    for (const auto entry : dir) {
        for (const auto& row : kEditors) {
            if (!row.scanned || entry.name.substr(0, row.startMenuPrefix.size()) !=
                                    row.startMenuPrefix)
                continue;
            cache_[size_t(row.editor)] = system_.loadShortcutTarget(
                places_.exeHomePath + std::string(platform::kSep) + std::string(entry.name));
            break;
        }
    }
}

// The scripts folder is often missing, which is no failure; an IDE it does
// not have is looked for on PATH.
void Launcher::scanScripts() {
    platform::DirListing dir;
    if (!places_.exeHomePath.empty()) {
        dir = system_.readDir(places_.exeHomePath);
        if (dir.error && !dir.error->notFound) platform::printLine(dir.error->text);
    }
    for (const auto& row : kEditors) {
        if (!row.scanned) continue;
        std::string& cache = cache_[size_t(row.editor)];
        if (dir.find(row.script))
            cache = places_.exeHomePath + std::string(platform::kSep) + std::string(row.script);
        for (auto name : row.onPath) {
            if (!cache.empty() || name.empty()) break;
            if (auto found = system_.findOnPath(name)) cache = *found;
        }
    }
}

std::unique_ptr<System> realSystem(shortcut::ShortcutCreator& shortcuts) {
    return std::make_unique<RealSystem>(shortcuts);
}

}  // namespace zv::jb
