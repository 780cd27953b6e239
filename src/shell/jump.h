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

#include "core/state.h"

namespace zv::app {

// The shells `init` prints code for.
enum class Shell { bash, zsh, fish, powershell };
std::optional<Shell> shellNamed(std::string_view name);

// The code `zv init <shell>` prints: the function `zv` and, where the
// shell's packaged completion is not loaded, the completion.
std::string shellCode(Shell shell);

}  // namespace zv::app
