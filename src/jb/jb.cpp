#include "jb/jb.h"

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/words.h"

namespace zv::jb {
namespace {

struct Name {
    std::string_view name;
    Editor editor;
};

constexpr Name kNames[] = {
    {"idea", Editor::idea},         {"java", Editor::idea},     {"web", Editor::web},
    {"webstorm", Editor::web},      {"go", Editor::golang},     {"golang", Editor::golang},
    {"py", Editor::python},         {"python", Editor::python}, {"e", Editor::explorer},
    {"explorer", Editor::explorer}, {"c", Editor::c},           {"clion", Editor::c},
    {"vs", Editor::vscode},         {"vscode", Editor::vscode},
};

// How the Start Menu names the IDEs' shortcuts; compared in this order.
constexpr Name kStartMenuPrefixes[] = {
    {"GoLand", Editor::golang},  {"IntelliJ IDEA", Editor::idea},
    {"PyCharm", Editor::python}, {"WebStorm", Editor::web},
    {"Clion", Editor::c},
};

// The launcher scripts an IDE manager writes, and the program names the
// IDEs have on PATH when installed otherwise, best first.
struct Programs {
    Editor editor;
    std::string_view script;
    std::string_view onPath[4];
};

constexpr Programs kPrograms[] = {
    {Editor::golang, "goland", {"goland", "goland.sh"}},
    {Editor::idea, "idea", {"idea", "idea.sh", "intellij-idea-ultimate", "intellij-idea-community"}},
    {Editor::python, "pycharm",
     {"pycharm", "pycharm.sh", "pycharm-professional", "pycharm-community"}},
    {Editor::web, "webstorm", {"webstorm", "webstorm.sh"}},
    {Editor::c, "clion", {"clion", "clion.sh"}},
};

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

private:
    shortcut::ShortcutCreator& shortcuts_;
};

}  // namespace

std::optional<Editor> editorNamed(std::string_view app) {
    const std::string name = platform::lower(std::string(app));
    for (const auto& n : kNames)
        if (n.name == name) return n.editor;
    return std::nullopt;
}

Launcher::Launcher(System& system, Places places) : system_(system), places_(std::move(places)) {}

std::string Launcher::*Launcher::cacheOf(Editor e) {
    switch (e) {
        case Editor::golang:
            return &Launcher::golang_;
        case Editor::idea:
            return &Launcher::idea_;
        case Editor::python:
            return &Launcher::python_;
        case Editor::web:
            return &Launcher::web_;
        case Editor::c:
            return &Launcher::c_;
        case Editor::vscode:
        case Editor::explorer:
            break;
    }
    return nullptr;
}

const std::string& Launcher::cached(Editor e) const {
    static const std::string none;
    auto cache = cacheOf(e);
    return cache ? this->*cache : none;
}

bool Launcher::Open(const std::string& app, const std::string& path) {
    platform::printLine("用打" + app + "开仓库" + path + "中...");
    std::string program;
    if (auto editor = editorNamed(app)) {
        if (auto cache = cacheOf(*editor)) {
            if ((this->*cache).empty()) findExe();
            program = this->*cache;
        } else {
            program = *editor == Editor::vscode ? places_.vscode : places_.explorer;
        }
    }
    if (program.empty()) {
        platform::printLine("找不到路径");
        return false;
    }
    if (auto started = system_.start(program, path); !started) {
        platform::printLine(started.error().text);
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
        for (const auto& p : kStartMenuPrefixes) {
            if (entry.name.substr(0, p.name.size()) != p.name) continue;
            this->*cacheOf(p.editor) = system_.loadShortcutTarget(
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
    for (const auto& p : kPrograms) {
        std::string& cache = this->*cacheOf(p.editor);
        for (const auto entry : dir)
            if (entry.name == p.script)
                cache = places_.exeHomePath + std::string(platform::kSep) + std::string(entry.name);
        for (auto name : p.onPath) {
            if (!cache.empty() || name.empty()) break;
            if (auto found = system_.findOnPath(name)) cache = *found;
        }
    }
}

std::unique_ptr<System> realSystem(shortcut::ShortcutCreator& shortcuts) {
    return std::make_unique<RealSystem>(shortcuts);
}

}  // namespace zv::jb
