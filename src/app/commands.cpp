#include "app/app.h"
#include "app/texts.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "util/words.h"

namespace zv::app {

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
    auto location = platform::absolutePath(args[3]);
    if (!location) {
        platform::printLine(location.error().text);
        return Outcome::failed;
    }
    if (!util::endsWith(*location, platform::kSep)) *location += platform::kSep;
    s.config.SpaceLocation = *location;
    if (auto saved = s.config.SaveConfig(); !saved) {
        logError(saved.error());
        return Outcome::failed;
    }
    return Outcome::done;
}

}  // namespace zv::app
