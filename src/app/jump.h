// Getting into a project: `zv path` finds a project's folder from part of
// its name, `zv cd` is its form for a shell without zv's function, and
// `zv init` prints the shells' function that turns `zv cd` into a change of
// the shell's own folder.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/names.h"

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

// The shells `init` prints code for.
enum class Shell { bash, zsh, fish, powershell };
std::optional<Shell> shellNamed(std::string_view name);

// The code `zv init <shell>` prints: the function `zv` and, where the
// shell's packaged completion is not loaded, the completion.
std::string shellCode(Shell shell);

}  // namespace zv::app
