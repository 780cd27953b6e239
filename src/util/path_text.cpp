/*
 * Cuts, joins and compares paths by their characters alone, keeping no state between calls. The
 * family argument decides which characters separate steps; comparing names and making keys share
 * one folding, so both agree on which names are the same. A function that returns a view points
 * into its caller's text, which must outlive the result.
 */
#include "util/path_text.h"

#include <vector>

namespace zv::util {

std::string normalAbsolutePath(std::string_view path) {
    std::vector<std::string_view> steps;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        // The last step has no slash after it: npos made substr take the rest, and dropping the
        // whole path here ends the loop.
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        steps.push_back(step);
    }
    // The loop below writes a slash before each step, so without steps the result would be empty.
    if (steps.empty()) return "/";
    std::string out;
    for (const auto step : steps) out.append("/").append(step);
    return out;
}

namespace {

bool windows(PathFamily family) { return family == PathFamily::windows; }

// The characters that separate steps in the family's paths.
std::string_view separators(PathFamily family) { return windows(family) ? "/\\" : "/"; }

// One byte gives one byte, so folding never changes a length, which sameName relies on to compare
// sizes first.
char folded(char c, PathFamily family) {
    if (!windows(family)) return c;
    if (c == '\\') return '/';
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool isAbsolute(std::string_view path, PathFamily family) {
    if (windows(family) && path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && isSeparator(path[0], family);
}

size_t firstSeparatorAt(std::string_view path, PathFamily family) {
    return path.find_first_of(separators(family));
}

size_t lastSeparatorAt(std::string_view path, PathFamily family) {
    return path.find_last_of(separators(family));
}

std::string_view lastStep(std::string_view path, PathFamily family) {
    size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1], family)) end--;
    // For "a/b//", end is now 3 and start walks back to 2, giving "b".
    size_t start = end;
    while (start > 0 && !isSeparator(path[start - 1], family)) start--;
    return path.substr(start, end - start);
}

bool endsWithSeparator(std::string_view path, PathFamily family) {
    return !path.empty() && isSeparator(path.back(), family);
}

std::string withEndSeparator(std::string path, PathFamily family) {
    if (!endsWithSeparator(path, family)) path += separatorOf(family);
    return path;
}

std::string_view withoutEndSeparator(std::string_view path, PathFamily family) {
    const std::string_view sep = separatorOf(family);
    // On Windows "a/" stays whole here, and a lone "\" becomes empty.
    if (path.ends_with(sep)) path.remove_suffix(sep.size());
    return path;
}

std::string_view withoutEndSeparators(std::string_view path, PathFamily family) {
    while (path.size() > 1 && isSeparator(path.back(), family)) path.remove_suffix(1);
    return path;
}

std::string joinedPath(std::string_view folder, std::string_view name, PathFamily family) {
    // An empty folder gets a separator too: "" and "a" give "/a" on POSIX.
    return withEndSeparator(std::string(folder), family).append(name);
}

bool sameName(std::string_view a, std::string_view b, PathFamily family) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (folded(a[i], family) != folded(b[i], family)) return false;
    return true;
}

std::string nameKey(std::string_view name, PathFamily family) {
    std::string key(name);
    for (char& c : key) c = folded(c, family);
    return key;
}

}  // namespace zv::util
