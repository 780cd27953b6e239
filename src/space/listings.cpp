// The commands that only read the space: projects, tags, the tags of a
// project and the projects that carry a set of tags. With `--json` a
// listing is one JSON array on standard output and its messages go to
// standard error.
#include <optional>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "space/matching.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"
#include "util/json.h"
#include "util/words.h"

namespace zv::app {
namespace {

using Names = std::vector<std::string_view>;

// The header lines of a listing, which JSON has none of.
void header(const State& s, std::initializer_list<std::string_view> lines) {
    if (s.json) return;
    for (auto line : lines) out::line(line);
}

void printJson(const Names& names) { out::text(util::jsonArray(names) + "\n"); }

// The names of the folder's sub-folders but "_home": on one line, each
// followed by four spaces, with no line break at the end. False when the
// folder could not be read whole (the error is said first).
bool printFolders(const State& s, const std::string& path) {
    const auto dir = s.system->readDir(path, Entries::dirs);
    if (dir.error) out::message(s, dir.error->text);
    Names names;
    for (const auto e : dir)
        if (!isHomeName(e.name) && !isTemporary(e.name)) names.push_back(e.name);
    if (s.json) {
        printJson(names);
    } else {
        std::string line;
        for (auto name : names) line.append(name).append("    ");
        out::text(line);
    }
    return !dir.error;
}

Outcome listProjects(const State& s) {
    header(s, {text::listingProjects});
    return outcomeOf(printFolders(s, spaceOf(s).home()));
}

Outcome listTagsOfProject(const State& s, const std::string& word) {
    std::string projectName = normalizedName(word);
    // A name that is no single folder of _home (one still ending with the
    // separator, "..") names no project, although the system would open
    // some folder for it. A name that no project has exactly stands for the
    // one project that `path` would find for it.
    const SpaceModel space = spaceOf(s);
    auto exists = space.projectExists(projectName);
    // A project whose folder cannot be read lists no tags.
    bool found = exists && *exists && space.system().openDir(space.projectFolder(projectName));
    if (exists && !*exists && isProjectName(projectName)) {
        const Match match = matchProject(s, projectName);
        if (match.kind == Match::Kind::several) {
            if (s.json) printJson({});
            return Outcome::failed;
        }
        if (match.kind == Match::Kind::one) {
            projectName = match.name;
            found = true;
        }
    }
    if (!found) {
        out::message(s, text::noProjectListed);
        if (s.json) printJson({});
        return Outcome::failed;
    }
    header(s, {text::listingTagsOfProject});
    // A failed read lists what was read before it, without a word.
    const auto carried = space.tagsOf(projectName);
    Names tags;
    for (const auto& tag : carried) {
        if (!tag)
            out::message(s, tag.error().text);
        else if (s.json)
            tags.push_back(*tag);
        else
            out::line(*tag);
    }
    if (s.json) printJson(tags);
    return Outcome::done;
}

// A name is listed when every tag folder that could be read holds an entry
// of that name; folders that cannot be read do not count. The names come in
// byte order, as the first folder read holds them.
Outcome listProjectsWithTags(const State& s, const Words& tags) {
    Outcome outcome = Outcome::done;
    header(s, {""});
    const SpaceModel space = spaceOf(s);
    std::optional<DirListing> first;
    Names common;  // views into *first
    for (const std::string& tag : tags) {
        auto refused = [&] {
            for (const auto& line : space.tagRefusal(tag, false)) out::message(s, line);
            outcome = Outcome::failed;
        };
        if (!isTagName(tag)) {
            refused();
            continue;
        }
        auto dir = space.tagEntries(tag);
        if (dir.error) {
            out::message(s, std::string(text::noTag) + tag);
            outcome = Outcome::failed;
            continue;
        }
        // Only a tag that is there can lead elsewhere; a missing one costs
        // no second look.
        if (!space.tagRefusal(tag, false).empty()) {
            refused();
            continue;
        }
        if (!first) {
            first = std::move(dir);
            for (const auto e : *first) common.push_back(e.name);
            continue;
        }
        std::erase_if(common, [&](std::string_view name) { return !dir.find(name); });
    }
    for (auto& name : common)
        if (util::endsWith(name, ".lnk")) name = util::withoutEnd(name, ".lnk");
    if (s.json) {
        printJson(common);
        return outcome;
    }
    header(s, {"", text::listingWithTags, ""});
    std::string lines;
    for (std::string_view name : common) lines.append(name).push_back('\n');
    out::text(lines);
    return outcome;
}

}  // namespace

// zv ls | list | all [name]
Outcome listCommand(State& s, const Words& words) {
    if (words.empty()) return listProjects(s);
    return listTagsOfProject(s, words[0]);
}

// zv tag
Outcome tagsCommand(State& s, const Words&) {
    header(s, {text::allTags});
    return outcomeOf(printFolders(s, spaceOf(s).path()));
}

// zv tag ls | list [tag...]
Outcome tagListCommand(State& s, const Words& tags) {
    if (tags.empty()) {
        header(s, {"", text::listingAllTags, ""});
        return outcomeOf(printFolders(s, spaceOf(s).path()));
    }
    return listProjectsWithTags(s, tags);
}

}  // namespace zv::app
