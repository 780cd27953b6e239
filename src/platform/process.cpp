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

void keepTail(std::string& tail, std::string_view chunk) {
    if (chunk.size() >= kErrorTailBytes) {
        tail.assign(chunk.substr(chunk.size() - kErrorTailBytes));
        return;
    }
    const size_t keep = kErrorTailBytes - chunk.size();
    if (tail.size() > keep) tail.erase(0, tail.size() - keep);
    tail.append(chunk);
}

}  // namespace zv::platform
