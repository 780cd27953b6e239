#include "app/app.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/words.h"

namespace zv::app {
// zv config <setting> <value>; the command word itself is never looked at.
void configCommand(State& s, const Args& args) {
    if (args.size() < 4) {
        platform::printLine("参数长度小于3， 请提供完整命令");
        return;
    }
    if (platform::lower(args[2]) != "spacelocation") {
        platform::printLine("无效的设置名秤,请检查");
        return;
    }
    std::string location = args[3];
    if (!platform::endsWith(location, platform::kSep)) location += platform::kSep;
    s.config.SpaceLocation = location;
    s.config.SaveConfig();
}

}  // namespace zv::app
