/*
 * Tests paths, tag words and temporary names for the commands that work in the space. Path tests
 * go through platform::statPath and keep a missing path, which is an answer, apart from a stat
 * that failed. Tag words are checked by name first, then on disk for links. No state is kept
 * between calls.
 */
#include "app/space.h"

#include <cstdint>

#include "app/names.h"
#include "app/texts.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "util/words.h"

namespace zv::app {

Result<bool> pathExists(const std::string& path) {
    auto st = platform::statPath(path);
    if (st) return true;
    if (st.error().notFound) return false;
    return st.error();
}

bool isFileExist(const std::string& path) {
    auto exists = pathExists(path);
    if (!exists) platform::printLine(exists.error().text);
    return exists && *exists;
}

std::vector<std::string> tagRefusal(const State& s, std::string_view word, bool making) {
    std::vector<std::string> lines;
    const std::string_view tag = making ? withoutEndSeparators(word) : word;
    bool refused = making ? !isNewTagName(word) : !isTagName(word);
    if (!refused) {
        // Reached only by a word that passed the name test. A link test that fails counts as a
        // refusal, with its own error line ahead of the general one.
        auto link = platform::linkBelow(s.spacePath, tag);
        if (!link) lines.push_back(link.error().text);
        refused = !link || *link;
    }
    if (refused) lines.push_back(std::string(text::invalidTag) + std::string(word));
    return lines;
}

bool refusedTag(const State& s, std::string_view word, bool making) {
    const auto lines = tagRefusal(s, word, making);
    for (const auto& line : lines) platform::printLine(line);
    return !lines.empty();
}

bool isTemporary(std::string_view name) { return name.starts_with(platform::kTemporaryPrefix); }

namespace {
constexpr std::string_view kRemovalMark = "rm-";
}  // namespace

// tidyCommand computes this name again from shortcut names to find whose removal was interrupted,
// so it must not change between runs.
std::string removalFolderName(std::string_view project) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : project) hash = (hash ^ c) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(platform::kTemporaryPrefix);
    name += kRemovalMark;
    // Goes from the top four bits down, so there are 16 digits even when the hash starts with
    // zeros.
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
    return name;
}

bool isRemovalFolder(std::string_view name) {
    return isTemporary(name) && name.substr(platform::kTemporaryPrefix.size()).starts_with(kRemovalMark);
}

std::string normalizedName(const std::string& word) {
    if (util::endsWith(word, platform::kSep)) return std::string(util::withoutEnd(word, platform::kSep));
    return word;
}

bool spaceFolderMissing(const std::string& location) {
    auto there = platform::statPath(location);
    return !there && there.error().notFound;
}

void saySpaceMissing(const std::string& location) {
    platform::writeErr(text::spaceMissing(location) + "\n");
}

}  // namespace zv::app
