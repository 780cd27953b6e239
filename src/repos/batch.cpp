#include "repos/batch.h"

#include <algorithm>

#include "core/texts.h"
#include "repos/choose.h"
#include "space/names.h"
#include "space/space.h"

namespace zv::app {

std::optional<std::vector<Project>> chooseProjects(const State& s, const Args& words,
                                                   SaidOn said) {
    auto say = [&](std::string_view line) {
        if (said == SaidOn::standardError)
            out::errLine(line);
        else
            out::message(s, line);
    };
    const SpaceModel space = spaceOf(s);
    auto read = space.readProjects();
    if (!read) {
        say(read.error().text);
        return std::nullopt;
    }
    const std::vector<std::string>& known = *read;
    const Choice choice = readChoice(words, known);
    if (choice.missingValue) {
        say(text::askProjectAfter(*choice.missingValue));
        return std::nullopt;
    }
    const Args& tags = choice.tags;
    std::vector<DirListing> tagDirs;
    bool missing = false;
    for (const std::string& tag : tags) {
        auto dir = isTagName(tag) ? space.tagEntries(tag) : DirListing{};
        if (!isTagName(tag) || dir.error) {
            say(std::string(text::noTag) + tag);
            missing = true;
        }
        tagDirs.push_back(std::move(dir));
    }
    for (const std::string& name : choice.projects) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            say(text::noSuchProject(name));
            missing = true;
        }
    }
    if (missing) return std::nullopt;
    std::vector<Project> out;
    std::string shortcut;
    for (const std::string& name : known) {
        if (!choice.projects.empty() &&
            std::find(choice.projects.begin(), choice.projects.end(), name) == choice.projects.end())
            continue;
        bool carried = true;
        shortcut.assign(name).append(".lnk");
        for (const auto& dir : tagDirs) carried = carried && dir.find(shortcut).has_value();
        if (!carried) continue;
        out.push_back({name, space.projectFolder(name)});
    }
    return out;
}

std::string failuresByCause(const std::vector<Failure>& failures,
                            std::span<const CauseGroup> groups) {
    auto groupOf = [&](FailureCause cause) {
        for (size_t g = 0; g < groups.size(); g++)
            if (groups[g].cause == cause) return g;
        return groups.size() - 1;
    };
    std::string out;
    for (size_t g = 0; g < groups.size(); g++) {
        std::string lines;
        for (const Failure& f : failures)
            if (groupOf(f.cause) == g) lines += "  " + f.name + ": " + f.why + "\n";
        if (!lines.empty()) out += std::string(groups[g].label) + "\n" + lines;
    }
    return out;
}

}  // namespace zv::app
