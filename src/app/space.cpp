#include "app/space.h"

#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/words.h"

namespace zv::app {

PathState pathState(const std::string& path) {
    auto st = platform::statPath(path);
    if (st) return PathState::exists;
    if (st.error().notFound) return PathState::missing;
    platform::printLine(st.error().text);
    return PathState::unknown;
}

bool isFileExist(const std::string& path) { return pathState(path) == PathState::exists; }

bool printFiles(const std::string& path) {
    const auto dir = platform::readDir(path, platform::Entries::dirs);
    if (dir.error) platform::printLine(dir.error->text);
    std::string line;
    for (const auto e : dir) {
        if (e.name == "_home") continue;
        line += e.name;
        line += "    ";
    }
    platform::writeOut(line);
    return !dir.error;
}

std::string normalizedName(const std::string& word) {
    if (platform::endsWith(word, platform::kSep)) return platform::withoutEnd(word, platform::kSep);
    return word;
}

}  // namespace zv::app
