// What the commands that work in many projects at once share: the choice
// of projects, and the line that shows what runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/running_line.h"
#include "core/state.h"

namespace zv::app {

struct Project {
    std::string name;
    std::string path;
};

// Where a command says what stops it: among its messages (out::message),
// or on standard error, for a command whose standard output is a file's
// text.
enum class SaidOn { messages, standardError };

// The folders of `_home` (or those named with -p/--project) that carry
// every tag word, in byte order of name; a project carries a tag by its
// shortcut's name in the tag's folder, as the listings decide it. A
// missing tag or project is said (where `said` puts it) and chooses
// nothing.
std::optional<std::vector<Project>> chooseProjects(const State& s, const Args& words,
                                                   SaidOn said = SaidOn::messages);

// The progress line on standard error: done/total, what runs (`doing`),
// and every project running with how long it has run, the longest first.
class Progress {
public:
    explicit Progress(const std::vector<Project>& projects,
                      std::string_view doing = text::running)
        : total_(projects.size()), doing_(doing), line_(namesOf(projects)) {}
    void show(size_t finished, const std::vector<size_t>& running) {
        line_.show("[" + std::to_string(finished) + "/" + std::to_string(total_) + "] " +
                       std::string(doing_),
                   running);
    }
    void clear() { line_.clear(); }

private:
    static std::vector<std::string> namesOf(const std::vector<Project>& projects) {
        std::vector<std::string> names;
        for (const Project& p : projects) names.push_back(p.name);
        return names;
    }
    size_t total_;
    std::string_view doing_;
    RunningLine line_;
};

}  // namespace zv::app
