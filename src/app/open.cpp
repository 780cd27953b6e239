#include "app/app.h"
#include "app/space.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace zv::app {

jb::Launcher& editors(State& s) {
    if (!s.launcher) {
        s.editorSystem = jb::realSystem(*s.Shortcuter);
        s.launcher = std::make_unique<jb::Launcher>(*s.editorSystem, jb::defaultPlaces());
    }
    return *s.launcher;
}

// zv open <name> [editor]: a named editor is remembered for the project,
// even one without a folder; with more words nothing is remembered.
void openCommand(State& s, const Args& args) {
    if (args.size() < 3) {
        platform::printLine("请提供name");
        return;
    }
    s.repoName = normalizedName(args[2]);
    s.openWith = "idea";
    if (args.size() == 4) {
        s.openWith = args[3];
        s.projectConfig.SetOpenMethod(s.repoName, args[3]);
        s.projectConfig.SaveConfig(s.config.SpaceLocation);
    } else if (std::string remembered = s.projectConfig.GetOpenMethod(s.repoName);
               !remembered.empty()) {
        s.openWith = remembered;
    }
    const std::string folder = s.spaceHomePath + s.repoName + std::string(platform::kSep);
    if (isFileExist(folder))
        editors(s).Open(s.openWith, folder);
    else
        platform::printLine("没有该项目，请检查名称或space的位置设置");
}

}  // namespace zv::app
