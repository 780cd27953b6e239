// Giving a project tags and taking them away: a tag is a folder of the
// space, and a project carries it while the folder holds a shortcut named
// after the project.
#include <optional>

#include "app/app.h"
#include "app/names.h"
#include "app/space.h"
#include "app/texts.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"

namespace zv::app {
namespace {

std::string tagShortcutPath(const State& s, const std::string& project, const std::string& tag) {
    return s.spacePath + tag + std::string(platform::kSep) + project + ".lnk";
}

Outcome projectNotFound(const std::string& project) {
    platform::printLine(text::projectNotExist);
    platform::printLine("  " + project);
    return Outcome::failed;
}

// The tag words after the project: a missing one is reported, a refused
// one is reported and skipped, and `perTag` handles each of the others.
// `tag add` makes tags, which are one folder each at the top of the space.
template <class PerTag>
Outcome forEachTag(const State& s, const Args& args, bool making, PerTag perTag) {
    if (args.size() < 5) {
        platform::printLine(text::askTag);
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    for (size_t i = 4; i < args.size(); i++) {
        const std::string& word = args[i];
        const std::string tag = making ? std::string(withoutEndSeparators(word)) : word;
        outcome &= refusedTag(s, word, making) ? Outcome::failed : perTag(tag);
    }
    return outcome;
}

// The project word, normalised; none (after saying so) when it is missing.
std::optional<std::string> projectWord(const Args& args) {
    if (args.size() < 4) {
        platform::printLine(text::askProject);
        return std::nullopt;
    }
    return normalizedName(args[3]);
}

}  // namespace

// zv tag add | new | create <name> <tag>...
Outcome tagAddCommand(State& s, const Args& args) {
    const auto projectName = projectWord(args);
    if (!projectName) return Outcome::failed;
    const std::string project = s.spaceHomePath + *projectName;
    if (!isProjectName(*projectName) || !isFileExist(project)) return projectNotFound(project);
    return forEachTag(s, args, true, [&](const std::string& tag) {
        Outcome outcome = Outcome::done;
        // The shortcut is tried even when the folder could not be made.
        auto made = platform::makeDirs(s.spacePath + tag);
        if (!made) {
            platform::printLine(made.error().text);
            outcome = Outcome::failed;
        }
        return outcome &
               outcomeOf(s.Shortcuter->CreateShortcut(tagShortcutPath(s, *projectName, tag), project));
    });
}

// zv tag rm | delete | remove <name> <tag>...; a tag the project does not
// carry is no failure.
Outcome tagRemoveCommand(State& s, const Args& args) {
    const auto projectName = projectWord(args);
    if (!projectName) return Outcome::failed;
    if (!isProjectName(*projectName)) return projectNotFound(s.spaceHomePath + *projectName);
    return forEachTag(s, args, false, [&](const std::string& tag) {
        platform::printLine(text::removingTag);
        auto removed = platform::removePath(tagShortcutPath(s, *projectName, tag));
        if (!removed && !removed.error().notFound) {
            platform::printLine(std::string(text::cannotRemoveTag) + tag);
            return Outcome::failed;
        }
        if (!removed) platform::printLine(text::notCarried(*projectName, tag));
        platform::printLine(std::string(text::removedTag) + tag);
        return Outcome::done;
    });
}

}  // namespace zv::app
