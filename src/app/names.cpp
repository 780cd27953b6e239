/*
 * Decides from the text alone, without looking at the disk, whether a typed name stays inside the
 * space. Both checks read a step the way the system would take it, so on Windows "_HOME. " counts
 * as `_home`. A project name is a single step; a tag is walked step by step.
 */
#include "app/names.h"

#include <string>

#include "util/words.h"

namespace zv::app {
namespace {

bool isSeparator(char c, Family family) {
    return c == '/' || (family == Family::windows && c == '\\');
}

// How the system takes one step of a path: Windows drops dots and blanks at
// its end, so "..." and ".. " lead to the folder above too.
std::string_view asTaken(std::string_view step, Family family) {
    if (family == Family::posix || step == "." || step == "..") return step;
    while (!step.empty() && (step.back() == '.' || step.back() == ' ')) step.remove_suffix(1);
    return step.empty() ? std::string_view("..") : step;
}

bool isUp(std::string_view step, Family family) { return asTaken(step, family) == ".."; }

bool isHome(std::string_view step, Family family) {
    step = asTaken(step, family);
    if (family == Family::posix) return step == "_home";
    return util::lower(std::string(step)) == "_home";
}

}  // namespace

bool isProjectName(std::string_view name, Family family) {
    if (name.empty() || name == "." || isUp(name, family)) return false;
    for (char c : name)
        if (isSeparator(c, family)) return false;
    return true;
}

bool isTagName(std::string_view tag, Family family) {
    if (tag.empty() || isSeparator(tag[0], family)) return false;
    if (family == Family::windows && tag.size() >= 2 && tag[1] == ':') return false;
    bool first = true;
    size_t start = 0;
    while (start <= tag.size()) {
        size_t end = start;
        while (end < tag.size() && !isSeparator(tag[end], family)) end++;
        const std::string_view step = tag.substr(start, end - start);
        if (!step.empty() && step != ".") {
            if (isUp(step, family)) return false;
            // Only the first real step can be the space's own `_home`: "./_home/x" is refused
            // because "." is skipped and leaves `first` true, while "a/_home" passes.
            if (first && isHome(step, family)) return false;
            first = false;
        }
        start = end + 1;
    }
    // `first` is still true after nothing but empty or "." steps, as in "./", which names the
    // space itself.
    return !first;
}

}  // namespace zv::app
