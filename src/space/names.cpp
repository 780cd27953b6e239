#include "space/names.h"

#include <string>

#include "core/system.h"
#include "util/unicode.h"
#include "util/words.h"

namespace zv::app {
namespace {

using util::isSeparator;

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

bool startsWithOwnPrefix(std::string_view name, std::string_view prefix, Family family) {
    if (name.size() < prefix.size()) return false;
    const std::string_view start = name.substr(0, prefix.size());
    // Windows takes ".ZV-TMP-x" for the same file as ".zv-tmp-x".
    return family == Family::windows ? util::lower(std::string(start)) == prefix : start == prefix;
}

// A step that the system would not take for a plain name of its own.
bool isForeignStep(std::string_view step, Family family) {
    if (isReservedName(step, family)) return true;
    return family == Family::windows && (isDeviceName(step) || step.find(':') != step.npos);
}

// Code points that HFS+ leaves out when it compares names, so that
// ".g\u200cit" there is ".git".
bool isIgnoredByHfs(char32_t c) {
    return (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x206A && c <= 0x206F) || c == 0xFEFF;
}

// Whether some system that may share the space takes the step for git's
// own folder: HFS+ without the code points it ignores, NTFS up to a
// stream's ":", either in any letter case.
bool isGitFolder(std::string_view step) {
    std::string kept;
    for (size_t i = 0; i < step.size();) {
        const size_t start = i;
        const char32_t c = util::nextCodePoint(step, i);
        if (!isIgnoredByHfs(c)) kept.append(step.substr(start, i - start));
    }
    kept = util::lower(kept.substr(0, kept.find(':')));
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.pop_back();
    return kept == ".git";
}

// An 8.3 short name ("GIT~1", "PROGRA~2.TXT"): Windows may take it for
// another folder's long name, ".git" among them.
bool isShortForm(std::string_view step) {
    constexpr size_t kShortBase = 8;
    for (size_t i = 0; i + 1 < step.size() && i + 1 < kShortBase; i++)
        if (step[i] == '~' && step[i + 1] >= '0' && step[i + 1] <= '9') return true;
    return false;
}

// A name the tool may make, on every system that may share the space:
// Windows would drop a dot or blank at the end (".git." is ".git"); a
// leading "-" would make the name an option of every command that takes
// it (reached only after "--").
bool isMadeStep(std::string_view step) {
    if (step.empty() || step.back() == '.' || step.back() == ' ') return false;
    if (step.front() == '-') return false;
    return !isGitFolder(step) && !isShortForm(step);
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

bool isNewProjectName(std::string_view name, Family family) {
    return isProjectName(name, family) && isMadeStep(name);
}

bool isReservedName(std::string_view name, Family family) {
    return startsWithOwnPrefix(name, kTemporaryPrefix, family) ||
           startsWithOwnPrefix(name, kLockPrefix, family);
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
    const std::string_view plain = app::withoutEndSeparators(tag, family);
    if (tag.size() - plain.size() > 1) return false;
    for (char c : plain)
        if (isSeparator(c, family)) return false;
    return isTagName(plain, family) && isMadeStep(plain);
}

}  // namespace zv::app
