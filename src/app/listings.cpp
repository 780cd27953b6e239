// The commands that only read the space: projects, tags, the tags of a
// project and the projects that carry a set of tags.
#include <map>

#include "app/app.h"
#include "app/names.h"
#include "app/space.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/words.h"

namespace zv::app {
namespace {

Outcome listProjects(const State& s) {
    platform::printLine(">->- listing all projects ");
    return outcomeOf(printFiles(s.spaceHomePath));
}

Outcome listTagsOfProject(State& s, const std::string& word) {
    s.projectName = normalizedName(word);
    // A name that is no single folder of _home (one still ending with the
    // separator, "..") names no project, although the system would open
    // some folder for it.
    if (!isProjectName(s.projectName) || !platform::openDir(s.spaceHomePath + s.projectName)) {
        platform::printLine("没有该项目，请检查项目名是否正确");
        return Outcome::failed;
    }
    platform::printLine(">->- listing all tags of the project");
    // A failed read lists what was read before it, without a word.
    const auto space = platform::readDir(s.spacePath);
    const std::string shortcut = std::string(platform::kSep) + s.projectName + ".lnk";
    for (const auto& e : space.entries) {
        if (e.isDir && isFileExist(s.spacePath + e.name + shortcut)) platform::printLine(e.name);
    }
    return Outcome::done;
}

// A name is listed when every tag folder that could be read holds an entry
// of that name; folders that cannot be read do not count.
Outcome listProjectsWithTags(const State& s, const Args& args) {
    Outcome outcome = Outcome::done;
    platform::printLine("");
    std::map<std::string, size_t> counts;
    size_t tagsRead = 0;
    for (size_t i = 3; i < args.size(); i++) {
        const std::string& tag = args[i];
        auto dir = platform::readDir(s.spacePath + tag);
        if (dir.error) {
            platform::printLine("找不到tag： " + tag);
            outcome = Outcome::failed;
            continue;
        }
        for (const auto& e : dir.entries) counts[e.name]++;
        tagsRead++;
    }
    platform::printLine("");
    platform::printLine(">->- listing projects with those tags ");
    platform::printLine("");
    for (const auto& [name, count] : counts) {
        if (count != tagsRead) continue;
        platform::printLine(platform::endsWith(name, ".lnk") ? platform::withoutEnd(name, ".lnk")
                                                             : name);
    }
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
