// Giving a project tags and taking them away: a tag is a folder of the
// space, and a project carries it while the folder holds a shortcut named
// after the project.
#include "app/app.h"
#include "app/space.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace zv::app {
namespace {

std::string tagShortcutPath(const State& s, const std::string& tag) {
    return s.spacePath + tag + std::string(platform::kSep) + s.projectName + ".lnk";
}

}  // namespace

// zv tag add | new | create <name> <tag>...
void tagAddCommand(State& s, const Args& args) {
    if (args.size() < 4) {
        platform::printLine("请输入project name");
        return;
    }
    s.projectName = normalizedName(args[3]);
    const std::string project = s.spaceHomePath + s.projectName;
    if (!isFileExist(project)) {
        platform::printLine("project not exist");
        platform::printLine("  " + project);
        return;
    }
    if (args.size() < 5) {
        platform::printLine("请输入tag name");
        return;
    }
    for (size_t i = 4; i < args.size(); i++) {
        const std::string& tag = args[i];
        // The shortcut is tried even when the folder could not be made.
        auto made = platform::makeDirs(s.spacePath + tag);
        if (!made) platform::printLine(made.error().text);
        s.Shortcuter->CreateShortcut(tagShortcutPath(s, tag), project);
    }
}

// zv tag rm | delete | remove <name> <tag>...
void tagRemoveCommand(State& s, const Args& args) {
    if (args.size() < 4) {
        platform::printLine("请输入project name");
        return;
    }
    s.projectName = normalizedName(args[3]);
    if (args.size() < 5) {
        platform::printLine("请输入tag name");
        return;
    }
    for (size_t i = 4; i < args.size(); i++) {
        const std::string& tag = args[i];
        platform::printLine("222");
        auto removed = platform::removePath(tagShortcutPath(s, tag));
        if (!removed && removed.error().notFound) {
            platform::printLine("project " + s.projectName + " 不存在tag " + tag + " ");
        } else if (!removed) {
            platform::printLine("fail to delete tag " + tag);
            continue;
        }
        platform::printLine("success delete tag " + tag);
    }
}

}  // namespace zv::app
