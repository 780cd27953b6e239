// What the commands that work in many projects at once share: the choice
// of projects, the line that shows what runs, and the report of what
// failed, grouped by cause.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/running_line.h"
#include "core/state.h"
#include "core/texts.h"
#include "git/git_status.h"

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

// A project that failed: its name, why (the cause's group), and in words.
struct Failure {
    std::string name;
    FailureCause cause = FailureCause::other;
    std::string why;
};

// A group of the report: its cause and the line that heads it.
struct CauseGroup {
    FailureCause cause;
    std::string_view label;
};

// The groups of fetch, pull and push, in the order they are said.
inline constexpr CauseGroup kRemoteCauseGroups[] = {
    {FailureCause::credentials, text::causeCredentials},
    {FailureCause::timedOut, text::causeTimedOut},
    {FailureCause::notFastForward, text::causeNotFastForward},
    {FailureCause::other, text::causeOther},
};

// The failures by cause, in the order of `groups`: each group that has one
// is its label on a line, then "  <name>: <why>" for each of its failures,
// in the order given. A cause no group names is said in the last group.
std::string failuresByCause(const std::vector<Failure>& failures,
                            std::span<const CauseGroup> groups = kRemoteCauseGroups);

}  // namespace zv::app
