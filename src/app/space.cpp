#include "app/space.h"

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
    if (util::endsWith(word, platform::kSep)) return std::string(util::withoutEnd(word, platform::kSep));
    return word;
}

}  // namespace zv::app
