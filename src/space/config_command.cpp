#include "core/handlers.h"
#include "space/adopt.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

// A leading "~" and a separator stand for the home folder.
Result<std::string> withHome(System& system, const std::string& location) {
    const bool sep = location.size() >= 2 && platform::isSeparator(location[1]);
    if (location == "~" || (location[0] == '~' && sep)) {
        auto home = system.homeFolder();
        if (!home) return home.error();
        return *home + location.substr(1);
    }
    return location;
}

// The space's folder and its `_home`, made when missing, with a line
// saying so.
Status makeSpace(System& system, const std::string& location) {
    const std::string home = location + "_home";
    if (system.statDir(home)) return okStatus();
    if (auto made = system.makeDirs(home); !made) return made;
    out::line(text::createdFolder(home));
    return okStatus();
}

// The entries of a folder that is to become the space but has no `_home`
// yet: none for a new or empty folder, or the space's own files alone.
size_t foreignEntries(System& system, const std::string& location) {
    if (system.statDir(location + "_home")) return 0;
    size_t n = 0;
    for (const auto e : system.readDir(location))
        if (e.name != ".nookery.yaml" && e.name != ".nookery.yaml.lock" && !isTemporary(e.name))
            n++;
    return n;
}

// A folder of the user's own becomes the space only when they mean it:
// tidy takes every folder there for a tag and removes what a tag may not
// hold. On a console the answer decides; without one the line is said
// and the location set.
bool agreedToUse(System& system, const std::string& location) {
    const size_t entries = foreignEntries(system, location);
    if (entries == 0) return true;
    out::line(text::folderHasEntries(location, entries));
    // Checkouts where the space would be stay out of it: adopt takes in
    // nothing that is inside the space.
    if (holdsWorkTrees(system, location))
        out::line(text::spaceAmongRepositories(platform::withoutEndSeparators(location)));
    if (!system.isConsole(Stream::in)) return true;
    out::text(text::askUseFolder);
    const auto answer = system.readLine();
    if (!answer) out::text("\n");
    const std::string a = answer ? util::lower(*answer) : std::string();
    if (a == "y" || a == "yes") return true;
    out::line(text::locationNotSaved);
    return false;
}

// One change saved to the user's file as it is now; the run goes on with
// the record as saved.
Outcome saveChange(State& s, const std::function<void(cfg::Config&)>& change) {
    auto saved = s.config.UpdateConfig(change);
    if (!saved) {
        logError(saved.error());
        return Outcome::failed;
    }
    s.config = std::move(*saved);
    return Outcome::done;
}

// Checked as the commands check it when they read it; an empty value
// takes the setting out of the file, so that its default holds again.
Outcome setValue(State& s, const cfg::Setting& setting, const std::string& typed) {
    auto value = cfg::checkedValue(setting, typed);
    if (!value) {
        out::line(value.error().text);
        return Outcome::failed;
    }
    // A program typed with its folder is stored by its absolute path, as the
    // space's location is: open runs no relative path, which would name
    // another program in every folder.
    if (setting.kind == cfg::Kind::program && platform::hasFolder(*value)) {
        auto absolute = s.system->absolutePath(*value);
        if (!absolute) {
            out::line(absolute.error().text);
            return Outcome::failed;
        }
        value = std::move(*absolute);
    }
    return saveChange(s, [&](cfg::Config& c) { cfg::valueIn(c, setting) = *value; });
}

// A location is stored absolute, so that the space does not move with the
// folder the tool is run from.
Outcome setSpace(State& s, const cfg::Setting& setting, const std::string& typed) {
    if (typed.empty()) {
        out::line(text::emptyLocation);
        return Outcome::failed;
    }
    auto expanded = withHome(*s.system, typed);
    if (!expanded) {
        out::line(expanded.error().text);
        return Outcome::failed;
    }
    auto location = s.system->absolutePath(*expanded);
    if (!location) {
        out::line(location.error().text);
        return Outcome::failed;
    }
    if (!util::endsWith(*location, kSep)) *location += kSep;
    if (!agreedToUse(*s.system, *location)) return Outcome::failed;
    if (auto made = makeSpace(*s.system, *location); !made) {
        out::line(made.error().text);
        return Outcome::failed;
    }
    return saveChange(s, [&](cfg::Config& c) { cfg::valueIn(c, setting) = *location; });
}

}  // namespace

// zv config <setting> <value>; the command word itself is never looked at.
Outcome configCommand(State& s, const Words& words) {
    const cfg::Setting* setting = cfg::settingNamed(util::lower(words[0]));
    if (!setting) {
        out::line(text::badSetting);
        return Outcome::failed;
    }
    switch (setting->kind) {
    // The only folder is the space's.
    case cfg::Kind::folder: return setSpace(s, *setting, words[1]);
    case cfg::Kind::number:
    case cfg::Kind::word:
    case cfg::Kind::program:
    case cfg::Kind::yesNo: return setValue(s, *setting, words[1]);
    }
    return Outcome::failed;
}

}  // namespace zv::app
