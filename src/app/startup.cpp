#include "app/app.h"
#include "platform/console.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::app {
namespace {

std::string homeOf(const std::string& spacePath) {
    return spacePath + "_home" + std::string(platform::kSep);
}

}  // namespace

int run(const Args& args) {
    State s;
    s.Shortcuter = shortcut::NewShortcutCreator();
    s.spacePath = platform::defaultSpacePath();
    s.spaceHomePath = homeOf(s.spacePath);

    s.config = s.config.LoadConfig();
    if (s.config.SpaceLocation.empty()) {
        platform::printLine("项目地址未配置， 请用命令zv config spaceLocation location配置地址");
        s.inited = false;
    }
    if (s.inited) {
        s.projectConfig = s.projectConfig.LoadConfig(s.config.SpaceLocation);
        s.spacePath = s.config.SpaceLocation;
        s.spaceHomePath = homeOf(s.spacePath);
    }

    runWithArgs(s, args);
    s.Shortcuter->Close();
    return 0;
}

}  // namespace zv::app
