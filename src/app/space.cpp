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

std::string normalizedName(const std::string& word) {
    if (util::endsWith(word, platform::kSep)) return std::string(util::withoutEnd(word, platform::kSep));
    return word;
}

}  // namespace zv::app
