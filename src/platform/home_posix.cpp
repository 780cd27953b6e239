#include <cstdlib>

#include "platform/home.h"

namespace zv::platform {

Result<std::string> homeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return Error{"$HOME is not defined"};
    return std::string(home);
}

std::string defaultSpacePath() {
    auto home = homeFolder();
    return (home ? *home : std::string(".")) + "/WorkSpace/";
}

}  // namespace zv::platform
