// What keeps two clones of one name apart, and what a finished clone must
// be before it takes the project's name: shared by create and import.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "space/space.h"
#include "util/result.h"

namespace zv::app {

// Takes the project's clone lock: none when another run (or a git that a
// killed run left) holds it; an error when the file cannot be had. Only
// the holder may clear the project's clone folder.
Result<std::unique_ptr<platform::ChildLock>> lockClone(const SpaceModel& space,
                                                       std::string_view project);

// Whether the URL that a project's remote has (`have`, from the project's
// own configuration; a relative path there is from the project's folder,
// `projectFolder`) and a URL it would be cloned from (`given`, which git
// clones from the current folder, as the tool runs it) name one
// repository: as sameRepositoryUrl compares, or, for a relative path
// given, by the real paths of the two (git keeps the path of a clone from
// a relative one whole, from the current folder).
bool sameCloneSource(System& system, const std::string& projectFolder, std::string_view have,
                     std::string_view given);

// Judges a clone that git finished, by git questions asked in its folder
// one after another: the clone takes the project's name only when git
// takes that very folder for its work tree (not one that a template or an
// option put elsewhere, not a folder git finds no repository in) and HEAD
// names an object that is there or an unborn branch (the clone of an
// empty repository): a branch that is there, whose commit is not, is
// none.
class CloneCheck {
public:
    // `folder`: the clone folder's real path.
    explicit CloneCheck(std::string folder) : folder_(std::move(folder)) {}

    // The next question (args[0] is "git"), to run in the clone's folder;
    // none once judged.
    std::optional<std::vector<std::string>> next() const;
    // The answer to the question next() gave.
    void take(const ChildResult& r);
    // Once judged: none when the clone may take the name, else why not.
    const std::optional<std::string>& refusal() const { return refusal_; }

private:
    enum class Step { toplevel, branch, unborn, judged };
    std::string folder_;
    std::string branch_;  // the branch HEAD names, once asked
    Step step_ = Step::toplevel;
    std::optional<std::string> refusal_;
};

}  // namespace zv::app
