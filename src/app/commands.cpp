#include "app/app.h"
#include "app/names.h"
#include "app/texts.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "util/words.h"

namespace zv::app {
namespace {

// A leading "~" and a separator stand for the home folder.
Result<std::string> withHome(const std::string& location) {
    const bool sep = location.size() >= 2 &&
                     (location[1] == '/' || (kFamily == Family::windows && location[1] == '\\'));
    if (location == "~" || (location[0] == '~' && sep)) {
        auto home = platform::homeFolder();
        if (!home) return home.error();
        return *home + location.substr(1);
    }
    return location;
}

// The space's folder and its `_home`, made when missing, with a line
// saying so.
Status makeSpace(const std::string& location) {
    const std::string home = location + "_home";
    if (platform::statDir(home)) return okStatus();
    if (auto made = platform::makeDirs(home); !made) return made;
    platform::printLine(text::createdFolder(home));
    return okStatus();
}

}  // namespace

// zv config <setting> <value>; the command word itself is never looked at.
// A location is stored absolute, so that the space does not move with the
// folder the tool is run from.
Outcome configCommand(State& s, const Args& args) {
    if (args.size() < 4) {
        platform::printLine(text::tooFewWords);
        return Outcome::failed;
    }
    if (util::lower(args[2]) != "spacelocation") {
        platform::printLine(text::badSetting);
        return Outcome::failed;
    }
    if (args[3].empty()) {
        platform::printLine(text::emptyLocation);
        return Outcome::failed;
    }
    auto expanded = withHome(args[3]);
    if (!expanded) {
        platform::printLine(expanded.error().text);
        return Outcome::failed;
    }
    auto location = platform::absolutePath(*expanded);
    if (!location) {
        platform::printLine(location.error().text);
        return Outcome::failed;
    }
    if (!util::endsWith(*location, platform::kSep)) *location += platform::kSep;
    if (auto made = makeSpace(*location); !made) {
        platform::printLine(made.error().text);
        return Outcome::failed;
    }
    s.config.SpaceLocation = *location;
    if (auto saved = s.config.SaveConfig(); !saved) {
        logError(saved.error());
        return Outcome::failed;
    }
    return Outcome::done;
}

}  // namespace zv::app
