/*
 * Takes the folder from the environment on each call; unset and empty both fail.
 */
#include <cstdlib>

#include "platform/home.h"

namespace zv::platform {

Result<std::string> homeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return Error{"$HOME is not defined"};
    return std::string(home);
}

}  // namespace zv::platform
