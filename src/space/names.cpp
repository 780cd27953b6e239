#include "space/names.h"

#include <string>

#include "core/system.h"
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

// Windows opens a device for these names, whatever follows a dot and in
// any letter case: "NUL", "nul.txt", "Com1.tar.gz".
bool isDeviceName(std::string_view step) {
    std::string base = util::lower(std::string(step.substr(0, step.find('.'))));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '0' && base[3] <= '9';
}

// A step that the system would not take for a plain name of its own.
bool isForeignStep(std::string_view step, Family family) {
    if (step.starts_with(kTemporaryPrefix)) return true;
    return family == Family::windows && (isDeviceName(step) || step.find(':') != step.npos);
}

// The files the tool keeps at the top of the space.
bool isOwnFile(std::string_view step, Family family) {
    const std::string taken(asTaken(step, family));
    const std::string name = family == Family::windows ? util::lower(taken) : taken;
    return name == ".nookery.yaml" || name == ".nookery.yaml.lock";
}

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
    return !isForeignStep(name, family);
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
            if (isUp(step, family) || isForeignStep(step, family)) return false;
            if (first && (isHome(step, family) || isOwnFile(step, family))) return false;
            first = false;
        }
        start = end + 1;
    }
    return !first;
}

bool isHomeName(std::string_view name, Family family) { return isHome(name, family); }

std::string_view withoutEndSeparators(std::string_view tag, Family family) {
    while (!tag.empty() && isSeparator(tag.back(), family)) tag.remove_suffix(1);
    return tag;
}

bool isNewTagName(std::string_view tag, Family family) {
    const std::string_view plain = withoutEndSeparators(tag, family);
    if (tag.size() - plain.size() > 1) return false;
    for (char c : plain)
        if (isSeparator(c, family)) return false;
    return isTagName(plain, family);
}

}  // namespace zv::app
