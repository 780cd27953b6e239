// Which project a typed name stands for, when it is no project's exact name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "space/names.h"

namespace zv::app {

// The projects that a typed name stands for: the first rule that any
// project matches gives them. The rules: the exact name (on Windows, where
// letter case does not tell names apart, in any case), a name equal to it
// in any letter case, the names starting with it, the names containing it;
// ASCII letter case is ignored by all but the first. `projects` in the
// order they are to be shown; so are the matches.
std::vector<std::string> projectsMatching(std::string_view typed,
                                          std::span<const std::string> projects,
                                          Family family = kFamily);

// What a typed name that is no project's exact name stands for, by the
// rules of projectsMatching over the projects of the space: `one` names the
// project (said on standard error), `several` were listed on standard
// error, `none` matched.
struct Match {
    enum class Kind { none, one, several };
    Kind kind = Kind::none;
    std::string name;
};
Match matchProject(const State& s, std::string_view typed);

}  // namespace zv::app
