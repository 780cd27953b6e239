/*
 * Splits the path at its slashes, keeps the surviving steps on a stack, and joins them again with
 * a slash before each.
 */
#include "util/path_text.h"

#include <vector>

namespace zv::util {

std::string normalAbsolutePath(std::string_view path) {
    std::vector<std::string_view> steps;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        steps.push_back(step);
    }
    // With no steps left, as for "/.." or an empty path, the loop below would give an empty text.
    if (steps.empty()) return "/";
    std::string out;
    for (const auto step : steps) out.append("/").append(step);
    return out;
}

}  // namespace zv::util
