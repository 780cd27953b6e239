/*
 * Turns project and tag names into paths of the space, tests and lists what is there, and refuses
 * tag words that must not be used. The path builders only join strings, and the disk is touched by
 * the tests and listings, which go through System. SpaceModel keeps two paths and a reference to
 * that System, and the free functions near the end build one from the run's State or work on names
 * alone. Temporary names are hashed from the project's name, so a later run can work out the same
 * name with nothing stored.
 */
#include "space/space.h"

#include <cstdint>

#include "cfg/config.h"
#include "space/names.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Only a path reported as not found becomes false. Any other failure stays an error, so a caller
// cannot take an unreadable path for an absent one.
Result<bool> existsOn(System& system, const std::string& path) {
    auto st = system.statPath(path);
    if (st) return true;
    if (st.error().notFound) return false;
    return st.error();
}

}  // namespace

// The name is appended directly, so `spacePath` must already end with a separator; without it the
// result would name a sibling of the space, not a folder in it.
std::string SpaceModel::homeOf(const std::string& spacePath) {
    return spacePath + "_home" + std::string(kSep);
}

std::string SpaceModel::homeFolder() const {
    return std::string(platform::withoutEndSeparator(home_));
}

std::string SpaceModel::projectFolder(std::string_view project) const {
    return home_ + std::string(project);
}

std::string SpaceModel::gitEntry(std::string_view project) const {
    return joinedPath(projectFolder(project), ".git");
}

std::string SpaceModel::cloneFolder(std::string_view project) const {
    return projectFolder(cloneFolderName(project));
}

std::string SpaceModel::cloneLock(std::string_view project) const {
    return home_ + cloneLockName(project);
}

std::string SpaceModel::removalFolder(std::string_view project) const {
    return home_ + removalFolderName(project);
}

std::string SpaceModel::tagFolder(std::string_view tag) const { return path_ + std::string(tag); }

// With tag `work` and project `app` this gives `work`, the separator and `app.lnk`. An empty tag
// adds no separator, so the result is plain `app.lnk` and lands at the top of the space.
std::string SpaceModel::shortcutName(std::string_view tag, std::string_view project) {
    std::string name;
    if (!tag.empty()) name.append(tag).append(kSep);
    return name.append(project).append(".lnk");
}

std::string SpaceModel::tagEntry(std::string_view tag, std::string_view name) const {
    return joinedPath(tagFolder(tag), name);
}

std::string SpaceModel::topEntry(std::string_view name) const {
    return path_ + std::string(name);
}

std::string SpaceModel::shortcutPath(std::string_view tag, std::string_view project) const {
    return path_ + shortcutName(tag, project);
}

Result<bool> SpaceModel::exists(const std::string& path) const { return existsOn(system_, path); }

bool SpaceModel::existsSaying(const std::string& path) const {
    auto there = exists(path);
    if (!there) out::line(there.error().text);
    return there && *there;
}

// The name is tested before the disk, so a word that is no project name gives false and is never
// joined into a path.
Result<bool> SpaceModel::projectExists(std::string_view project) const {
    if (!isProjectName(project)) return false;
    auto st = system_.statDir(projectFolder(project));
    if (st) return true;
    if (st.error().notFound) return false;
    return st.error();
}

// A failed read is not reported here and can look like fewer projects or none; readProjects() is
// for callers that must tell the difference.
std::vector<std::string> SpaceModel::projects() const {
    std::vector<std::string> out;
    for (const auto e : system_.readDir(home_, Entries::dirs))
        if (!isTemporary(e.name)) out.emplace_back(e.name);
    return out;
}

Result<std::vector<std::string>> SpaceModel::readProjects() const {
    const auto home = system_.readDir(home_, Entries::dirs);
    // Tested before the entries are used, so a partly read list is never returned as a full one.
    if (home.error) return *home.error;
    std::vector<std::string> out;
    for (const auto e : home)
        if (!isTemporary(e.name)) out.emplace_back(e.name);
    return out;
}

std::vector<std::string> SpaceModel::tags() const {
    std::vector<std::string> out;
    for (const auto e : system_.readDir(path_, Entries::dirs))
        if (!isTemporary(e.name) && !isHomeName(e.name)) out.emplace_back(e.name);
    return out;
}

std::vector<Result<std::string>> SpaceModel::tagsOf(std::string_view project) const {
    std::vector<Result<std::string>> tags;
    for (const auto e : system_.readDir(path_, Entries::dirs)) {
        if (isTemporary(e.name)) continue;
        auto there = exists(shortcutPath(e.name, project));
        // The error is kept as an element, so one folder that cannot be tested does not hide the
        // tags after it.
        if (!there)
            tags.emplace_back(there.error());
        else if (*there)
            tags.emplace_back(std::string(e.name));
    }
    return tags;
}

DirListing SpaceModel::tagEntries(std::string_view tag) const {
    auto read = system_.readDir(tagFolder(tag));
    DirListing kept;
    for (const auto e : read)
        if (!isTemporary(e.name)) kept.add(e.name, e.kind);
    kept.sort();
    // Carried over to the filtered copy, so the caller can still tell a listing cut short from a
    // complete one.
    kept.error = std::move(read.error);
    return kept;
}

std::vector<std::string> SpaceModel::tagRefusal(std::string_view word, bool making) const {
    std::vector<std::string> lines;
    // Separators at the end are dropped only for the link test below; the name test and the
    // message use the word as typed.
    const std::string_view tag = making ? withoutEndSeparators(word) : word;
    bool refused = making ? !isNewTagName(word) : !isTagName(word);
    // The link test runs only for a word that passed the name test. If that test itself fails, the
    // word is refused too, with two lines: the error, then the invalid tag.
    if (!refused) {
        auto link = system_.linkBelow(path_, tag);
        if (!link) lines.push_back(link.error().text);
        refused = !link || *link;
    }
    if (refused) lines.push_back(std::string(text::invalidTag) + std::string(word));
    return lines;
}

bool SpaceModel::missing() const {
    auto there = system_.statPath(path_);
    return !there && there.error().notFound;
}

bool SpaceModel::isTemporary(std::string_view name) { return isReservedName(name); }

// The model refers to the run's System without owning it, so it must not outlive that System.
SpaceModel spaceOf(const State& s) { return {*s.system, s.spacePath, s.spaceHomePath}; }

std::vector<std::string> tagRefusal(const State& s, std::string_view word, bool making) {
    return spaceOf(s).tagRefusal(word, making);
}

bool refusedTag(const State& s, std::string_view word, bool making) {
    const auto lines = tagRefusal(s, word, making);
    for (const auto& line : lines) out::line(line);
    return !lines.empty();
}

bool isTemporary(std::string_view name) { return SpaceModel::isTemporary(name); }

namespace {
// Each mark both builds a name and recognizes it later, so changing one leaves folders made under
// the old mark unrecognized.
constexpr std::string_view kRemovalMark = "rm-";
constexpr std::string_view kAdoptCopyMark = "adopt-";
}  // namespace

std::string temporaryFolderName(std::string_view mark, std::string_view project) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    // The unsigned char keeps bytes above 127 from being sign-extended, and the unsigned product
    // wraps around, so the result is the same on every platform.
    for (unsigned char c : project) hash = (hash ^ c) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(kTemporaryPrefix);
    name += mark;
    // Shifts 60 down to 0 in steps of 4 give 16 digits, highest first and with leading zeros kept.
    // The counter must be signed, or the loop would not end.
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
    return name;
}

std::string cloneFolderName(std::string_view project) {
    return temporaryFolderName("clone-", project);
}

std::string cloneLockName(std::string_view project) {
    // Cutting the temporary prefix leaves `clone-` and the 16 digits, which then follow the lock
    // prefix.
    return std::string(kLockPrefix) +
           cloneFolderName(platform::nameKey(project)).substr(kTemporaryPrefix.size());
}

std::string removalFolderName(std::string_view project) {
    return temporaryFolderName(kRemovalMark, project);
}

bool isRemovalFolder(std::string_view name) {
    // isTemporary() stands first because substr throws when the name is shorter than the prefix.
    return isTemporary(name) && name.substr(kTemporaryPrefix.size()).starts_with(kRemovalMark);
}

std::string adoptCopyFolderName(std::string_view project) {
    return temporaryFolderName(kAdoptCopyMark, project);
}

bool isAdoptCopyFolder(std::string_view name) {
    return isTemporary(name) && name.substr(kTemporaryPrefix.size()).starts_with(kAdoptCopyMark);
}

std::string normalizedName(const std::string& word) {
    return std::string(platform::withoutEndSeparator(word));
}

bool spaceFolderMissing(System& system, const std::string& location) {
    auto there = system.statPath(location);
    return !there && there.error().notFound;
}

void saySpaceMissing(const std::string& location) { out::errLine(text::spaceMissing(location)); }

Result<GitRunner> gitRunner(const State& s) {
    auto found = s.system->programPath("git");
    if (!found) return found.error();
    return GitRunner(*s.system, *found, s.spaceHomePath);
}

std::optional<cfg::BatchSettings> batchSettings(const State& s,
                                                std::initializer_list<cfg::Key> reads,
                                                SaidOn said) {
    auto read = cfg::readBatchSettings(s.config, s.system->processorCount(), reads);
    if (!read) {
        // Said here because the empty result carries no reason; the caller has only to stop.
        out::said(s, said, read.error().text);
        return std::nullopt;
    }
    return *read;
}

}  // namespace zv::app
