// The commands that only read the space: projects, tags, the tags of a
// project and the projects that carry a set of tags.
#include <optional>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/names.h"
#include "app/space.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "util/words.h"

namespace zv::app {
namespace {

Outcome listProjects(const State& s) {
    platform::printLine(">->- listing all projects ");
    return outcomeOf(printFiles(s.spaceHomePath));
}

Outcome listTagsOfProject(const State& s, const std::string& word) {
    const std::string projectName = normalizedName(word);
    // A name that is no single folder of _home (one still ending with the
    // separator, "..") names no project, although the system would open
    // some folder for it.
    if (!isProjectName(projectName) || !platform::openDir(s.spaceHomePath + projectName)) {
        platform::printLine("没有该项目，请检查项目名是否正确");
        return Outcome::failed;
    }
    platform::printLine(">->- listing all tags of the project");
    // A failed read lists what was read before it, without a word.
    const auto space = platform::readDir(s.spacePath, platform::Entries::dirs);
    const std::string shortcut = std::string(platform::kSep) + projectName + ".lnk";
    std::string path;
    for (const auto e : space) {
        path.assign(s.spacePath).append(e.name).append(shortcut);
        if (isFileExist(path)) platform::printLine(e.name);
    }
    return Outcome::done;
}

// A name is listed when every tag folder that could be read holds an entry
// of that name; folders that cannot be read do not count. The names come in
// byte order, as the first folder read holds them.
Outcome listProjectsWithTags(const State& s, const Args& args) {
    Outcome outcome = Outcome::done;
    platform::printLine("");
    std::optional<platform::DirListing> first;
    std::vector<std::string_view> common;  // views into *first
    for (size_t i = 3; i < args.size(); i++) {
        const std::string& tag = args[i];
        auto dir = platform::readDir(s.spacePath + tag);
        if (dir.error) {
            platform::printLine("找不到tag： " + tag);
            outcome = Outcome::failed;
            continue;
        }
        if (!first) {
            first = std::move(dir);
            for (const auto e : *first) common.push_back(e.name);
            continue;
        }
        std::erase_if(common, [&](std::string_view name) { return !dir.find(name); });
    }
    platform::printLine("");
    platform::printLine(">->- listing projects with those tags ");
    platform::printLine("");
    std::string lines;
    for (std::string_view name : common) {
        lines += util::endsWith(name, ".lnk") ? util::withoutEnd(name, ".lnk") : name;
        lines += '\n';
    }
    platform::writeOut(lines);
    return outcome;
}

}  // namespace

// zv ls | list | all [name]
Outcome listCommand(State& s, const Args& args) {
    if (args.size() < 3) return listProjects(s);
    return listTagsOfProject(s, args[2]);
}

// zv tag, zv tag ls | list [tag...]
Outcome tagListCommand(State& s, const Args& args) {
    if (args.size() < 3) {
        platform::printLine("all tags ");
        return outcomeOf(printFiles(s.spacePath));
    }
    if (args.size() == 3) {
        platform::printLine("");
        platform::printLine(">->- listing all tags ");
        platform::printLine("");
        return outcomeOf(printFiles(s.spacePath));
    }
    return listProjectsWithTags(s, args);
}

}  // namespace zv::app
