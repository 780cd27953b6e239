// zv tidy: removes empty tag folders and the shortcuts of projects that are
// gone, and gives shortcuts named "<name> - Shortcut.lnk" their plain name.
// It removes nothing but empty folders and files named "*.lnk".
#include "app/app.h"
#include "app/space.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/words.h"

namespace zv::app {
namespace {

const std::string kExplorerSuffix = " - Shortcut.lnk";
const std::string kLnk = ".lnk";
const std::string kSep(platform::kSep);

const char* const kCannotRead = "打开space时出错,请检查地址";

Outcome renameShortcut(const std::string& oldPath, const std::string& newPath) {
    auto renamed = platform::renameReplace(oldPath, newPath);
    if (renamed) return Outcome::done;
    platform::printLine(oldPath + "  重命名失败" + renamed.error().text);
    return Outcome::failed;
}

// A shortcut in a tag folder. It stays while `_home` holds an entry named
// like it; it goes only when that entry is shown to be missing.
Outcome tidyShortcut(const State& s, const std::string& tag, const std::string& name) {
    const std::string dir = s.spacePath + tag + kSep;
    Outcome outcome = Outcome::done;
    std::string plain = name;
    if (platform::endsWith(name, kExplorerSuffix)) {
        plain = platform::withoutEnd(name, kExplorerSuffix) + kLnk;
        outcome = renameShortcut(dir + name, dir + plain);
    }
    const std::string base = platform::withoutEnd(plain, kLnk);
    switch (pathState(s.spaceHomePath + base)) {
        case PathState::exists:
            return outcome;
        case PathState::unknown:  // printed; the shortcut stays
            return Outcome::failed;
        case PathState::missing:
            break;
    }
    if (platform::removePath(dir + base + kLnk)) return outcome;
    platform::printLine("删除无效project:" + tag + kSep + base + kLnk + "失败");
    return Outcome::failed;
}

Outcome tidyTag(const State& s, const std::string& tag) {
    const std::string dir = s.spacePath + tag;
    Outcome outcome = Outcome::done;
    // Read once: what the steps below rename or remove stays in this list.
    const auto listing = platform::readDir(dir);
    if (listing.error) {
        platform::printLine(kCannotRead);
        outcome = Outcome::failed;
    }
    if (listing.entries.empty() && !platform::removeEmptyDir(dir)) {
        platform::printLine("删除空tag" + tag + "失败");
        outcome = Outcome::failed;
    }
    for (const auto& e : listing.entries) {
        if (e.isDir) {
            platform::printLine(tag + "文件夹下有个名为" + e.name + "的文件夹");
        } else if (platform::endsWith(e.name, kLnk)) {
            outcome &= tidyShortcut(s, tag, e.name);
        } else {
            platform::printLine(tag + "文件夹下有个名为" + e.name + "的其它文件");
        }
    }
    return outcome;
}

}  // namespace

// Without `_home` every shortcut would look dangling: nothing is touched.
Outcome tidyCommand(State& s, const Args&) {
    if (!platform::statDir(s.spaceHomePath)) {
        platform::printLine(kCannotRead);
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    const auto space = platform::readDir(s.spacePath);
    if (space.error) {
        platform::printLine(kCannotRead);
        outcome = Outcome::failed;
    }
    for (const auto& e : space.entries) {
        if (e.name == "_home") continue;
        if (e.isDir) {
            outcome &= tidyTag(s, e.name);
        } else if (platform::endsWith(e.name, kExplorerSuffix)) {
            // Top-level shortcuts are renamed, never tested or removed.
            outcome &= renameShortcut(
                s.spacePath + e.name, s.spacePath + platform::withoutEnd(e.name, kExplorerSuffix) + kLnk);
        }
    }
    return outcome;
}

}  // namespace zv::app
