// Giving a project tags and taking them away: a tag is a folder of the
// space, and a project carries it while the folder holds a shortcut named
// after the project.

#include "core/handlers.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"

namespace zv::app {
namespace {

Outcome projectNotFound(const std::string& project) {
    out::line(text::projectNotExist);
    out::line("  " + project);
    return Outcome::failed;
}

// The tag words after the project: a missing one is reported, a refused
// one is reported and skipped, and `perTag` handles each of the others.
// `tag add` makes tags, which are one folder each at the top of the space.
template <class PerTag>
Outcome forEachTag(const State& s, const Words& words, bool making, PerTag perTag) {
    if (words.size() < 2) {
        out::line(text::askTag);
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    for (const std::string& word : words.from(1)) {
        const std::string tag = making ? std::string(withoutEndSeparators(word)) : word;
        outcome &= refusedTag(s, word, making) ? Outcome::failed : perTag(tag);
    }
    return outcome;
}

// The project word, normalised.
std::string projectWord(const Words& words) { return normalizedName(words[0]); }

}  // namespace

// zv tag add | new | create <name> <tag>...
Outcome tagAddCommand(State& s, const Words& words) {
    const auto projectName = projectWord(words);
    const SpaceModel space = spaceOf(s);
    const std::string project = space.projectFolder(projectName);
    auto exists = space.projectExists(projectName);
    if (!exists) out::line(exists.error().text);
    if (!exists || !*exists) return projectNotFound(project);
    return forEachTag(s, words, true, [&](const std::string& tag) {
        Outcome outcome = Outcome::done;
        // The shortcut is tried even when the folder could not be made.
        auto made = space.system().makeDirs(space.tagFolder(tag));
        if (!made) {
            out::line(made.error().text);
            outcome = Outcome::failed;
        }
        return outcome &
               outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath(tag, projectName), project));
    });
}

// zv tag rm | delete | remove <name> <tag>...; a tag the project does not
// carry is no failure.
Outcome tagRemoveCommand(State& s, const Words& words) {
    const auto projectName = projectWord(words);
    const SpaceModel space = spaceOf(s);
    if (!isProjectName(projectName)) return projectNotFound(space.projectFolder(projectName));
    return forEachTag(s, words, false, [&](const std::string& tag) {
        out::line(text::removingTag);
        auto removed = space.system().removePath(space.shortcutPath(tag, projectName));
        if (!removed && !removed.error().notFound) {
            out::line(std::string(text::cannotRemoveTag) + tag);
            return Outcome::failed;
        }
        if (!removed) out::line(text::notCarried(projectName, tag));
        out::line(std::string(text::removedTag) + tag);
        return Outcome::done;
    });
}

}  // namespace zv::app
