// The lock files git leaves in a repository when it is ended before it
// can remove them (`index.lock`, `refs/remotes/origin/main.lock`): the
// next git in that repository fails until the user removes them, so they
// are named, never removed by the tool.
#pragma once

#include <string>
#include <vector>

#include "core/system.h"

namespace zv::app {

// The `*.lock` files in the project's `.git` folder and below it (its
// object store aside), as paths from the project's folder in the
// family's separators, in byte order. None when `.git` is no folder.
std::vector<std::string> lockFilesIn(System& system, const std::string& project);

}  // namespace zv::app
