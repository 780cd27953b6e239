#include "cfg/settings.h"
#include "core/handlers.h"
#include "space/matching.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"

namespace zv::app {

jb::Launcher& editors(State& s) {
    if (!s.launcher) {
        s.editorSystem = jb::realSystem(*s.Shortcuter);
        s.launcher = std::make_unique<jb::Launcher>(*s.editorSystem, jb::defaultPlaces());
    }
    return *s.launcher;
}

namespace {

// The space's file may come from elsewhere (a space shared, or copied from
// another machine), and before it could name only editor words and
// programs on PATH: a program it names by its folder is run only where it
// is no file of the space (a clone's contents) and no other user's.
bool mayRunRemembered(State& s, const SpaceModel& space, const std::string& program) {
    if (!platform::hasFolder(program)) return true;
    const auto real = s.system->realPath(program);
    if (!real) return true;  // nothing there to run: said as a missing program
    const auto host = s.system->realPath(space.path());
    if (!host) return false;
    const std::string inside = platform::nameKey(platform::withEndSeparator(*host));
    if (platform::nameKey(*real).starts_with(inside)) return false;
    const auto owned = s.system->ownedByUserOrSystem(*real);
    return owned && *owned;
}

}  // namespace

// zv open <name> [editor]: a named editor is remembered for the project,
// even one without a folder; with more words nothing is remembered. A name
// that is no single folder of `_home` is no project: nothing is remembered.
// A name that no project has exactly stands for the one project that `path`
// would find for it; when it stands for several, nothing is opened or
// remembered.
Outcome openCommand(State& s, const Words& words) {
    std::string repoName = normalizedName(words[0]);
    if (!isProjectName(repoName)) {
        out::line(text::noProjectOpened);
        return Outcome::failed;
    }
    const SpaceModel space = spaceOf(s);
    if (auto there = space.projectExists(repoName); there && !*there) {
        const Match match = matchProject(s, repoName);
        if (match.kind == Match::Kind::several) return Outcome::failed;
        if (match.kind == Match::Kind::one) repoName = match.name;
    }
    std::string openWith;
    if (words.size() > 1) {
        // A program typed with its folder is found from here, and so
        // remembered by its absolute path: read back from another folder it
        // must name the same program (a relative one is never run).
        openWith = words[1];
        if (platform::hasFolder(openWith))
            if (auto absolute = s.system->absolutePath(openWith)) openWith = std::move(*absolute);
        auto updated = s.projectConfig.UpdateOpenMethod(s.spacePath, repoName, openWith);
        if (!updated) {
            logError(updated.error());
            return Outcome::failed;
        }
        s.projectConfig = std::move(*updated);
    } else if (std::string remembered = s.projectConfig.GetOpenMethod(repoName);
               !remembered.empty()) {
        if (!mayRunRemembered(s, space, remembered)) {
            out::line(text::rememberedNotRun(remembered));
            return Outcome::failed;
        }
        openWith = remembered;
    } else {
        // Nothing named or remembered: the user's own editor, else the
        // setting's default. Read only here, so that a wrong one stops only
        // the runs that would use it.
        auto setting = cfg::readSetting(s.config, cfg::Key::editor);
        if (!setting) {
            out::line(setting.error().text);
            return Outcome::failed;
        }
        openWith = std::move(*setting);
    }
    const std::string folder = platform::withEndSeparator(space.projectFolder(repoName));
    if (!space.existsSaying(folder)) {
        out::line(text::noProjectOpened);
        return Outcome::failed;
    }
    return outcomeOf(editors(s).Open(openWith, folder));
}

}  // namespace zv::app
