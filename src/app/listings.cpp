// The commands that only read the space: projects, tags, the tags of a
// project and the projects that carry a set of tags.
#include <map>

#include "app/app.h"
#include "app/space.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/words.h"

namespace zv::app {
namespace {

void listProjects(const State& s) {
    platform::printLine(">->- listing all projects ");
    printFiles(s.spaceHomePath);
}

void listTagsOfProject(State& s, const std::string& word) {
    s.projectName = normalizedName(word);
    // A name still ending with the separator names no folder of _home,
    // although the system would open the folder before it.
    if (platform::endsWith(s.projectName, platform::kSep) ||
        !platform::openDir(s.spaceHomePath + s.projectName)) {
        platform::printLine("没有该项目，请检查项目名是否正确");
        return;
    }
    platform::printLine(">->- listing all tags of the project");
    // A failed read lists what was read before it, without a word.
    const auto space = platform::readDir(s.spacePath);
    const std::string shortcut = std::string(platform::kSep) + s.projectName + ".lnk";
    for (const auto& e : space.entries) {
        if (e.isDir && isFileExist(s.spacePath + e.name + shortcut)) platform::printLine(e.name);
    }
}

// A name is listed when every tag folder that could be read holds an entry
// of that name; folders that cannot be read do not count.
void listProjectsWithTags(const State& s, const Args& args) {
    platform::printLine("");
    std::map<std::string, size_t> counts;
    size_t tagsRead = 0;
    for (size_t i = 3; i < args.size(); i++) {
        const std::string& tag = args[i];
        auto dir = platform::readDir(s.spacePath + tag);
        if (dir.error) {
            platform::printLine("找不到tag： " + tag);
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
}

}  // namespace

// zv ls | list | all [name]
void listCommand(State& s, const Args& args) {
    if (args.size() < 3) {
        listProjects(s);
        return;
    }
    listTagsOfProject(s, args[2]);
}

// zv tag, zv tag ls | list [tag...]
void tagListCommand(State& s, const Args& args) {
    if (args.size() < 3) {
        platform::printLine("all tags ");
        printFiles(s.spacePath);
    } else if (args.size() == 3) {
        platform::printLine("");
        platform::printLine(">->- listing all tags ");
        platform::printLine("");
        printFiles(s.spacePath);
    } else {
        listProjectsWithTags(s, args);
    }
}

}  // namespace zv::app
