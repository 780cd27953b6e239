#include "platform/process.h"

#include "platform/paths.h"

namespace zv::platform {

bool hasFolder(std::string_view program) {
    return program.find('/') != std::string_view::npos ||
           program.find(kSep) != std::string_view::npos;
}

Result<std::string> programPath(const std::string& program) {
    if (hasFolder(program)) return program;
    if (auto found = findOnPath(program)) return *found;
    return Error{program + ": not found on PATH"};
}

}  // namespace zv::platform
