// The user's home folder.
#pragma once

#include <string>

#include "util/result.h"

namespace zv::platform {

// The home folder as the system gives it, without a separator added.
Result<std::string> homeFolder();

}  // namespace zv::platform
