// The user's home folder.
#pragma once

#include <string>

#include "platform/result.h"

namespace zv::platform {

// The home folder as the system gives it, without a separator added.
Result<std::string> homeFolder();

// Where the space is when none is configured.
std::string defaultSpacePath();

}  // namespace zv::platform
