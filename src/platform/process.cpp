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
    // Never more than the bound plus one read, however much comes.
    if (chunk.size() > kErrorTailBytes) chunk.remove_prefix(chunk.size() - kErrorTailBytes - 1);
    tail.append(chunk);
    if (tail.size() <= kErrorTailBytes) return;
    // Bytes go: what stays starts where a line starts, unless it is all the
    // end of one long line.
    const size_t cut = tail.size() - kErrorTailBytes;
    const bool atLineStart = tail[cut - 1] == '\n';
    tail.erase(0, cut);
    if (atLineStart) return;
    const size_t lf = tail.find('\n');
    if (lf != std::string::npos) tail.erase(0, lf + 1);
}

}  // namespace zv::platform
