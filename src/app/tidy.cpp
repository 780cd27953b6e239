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

void renameShortcut(const std::string& oldPath, const std::string& newPath) {
    auto renamed = platform::renameReplace(oldPath, newPath);
    if (!renamed) platform::printLine(oldPath + "  重命名失败" + renamed.error().text);
}

// A shortcut in a tag folder. It stays while `_home` holds an entry named
// like it; it goes only when that entry is shown to be missing.
void tidyShortcut(const State& s, const std::string& tag, const std::string& name) {
    const std::string dir = s.spacePath + tag + kSep;
    std::string plain = name;
    if (platform::endsWith(name, kExplorerSuffix)) {
        plain = platform::withoutEnd(name, kExplorerSuffix) + kLnk;
        renameShortcut(dir + name, dir + plain);
    }
    const std::string base = platform::withoutEnd(plain, kLnk);
    if (pathState(s.spaceHomePath + base) != PathState::missing) return;
    if (!platform::removePath(dir + base + kLnk))
        platform::printLine("删除无效project:" + tag + kSep + base + kLnk + "失败");
}

void tidyTag(const State& s, const std::string& tag) {
    const std::string dir = s.spacePath + tag;
    // Read once: what the steps below rename or remove stays in this list.
    const auto listing = platform::readDir(dir);
    if (listing.error) platform::printLine(kCannotRead);
    if (listing.entries.empty() && !platform::removeEmptyDir(dir))
        platform::printLine("删除空tag" + tag + "失败");
    for (const auto& e : listing.entries) {
        if (e.isDir) {
            platform::printLine(tag + "文件夹下有个名为" + e.name + "的文件夹");
        } else if (platform::endsWith(e.name, kLnk)) {
            tidyShortcut(s, tag, e.name);
        } else {
            platform::printLine(tag + "文件夹下有个名为" + e.name + "的其它文件");
        }
    }
}

}  // namespace

void tidyCommand(State& s, const Args&) {
    const auto space = platform::readDir(s.spacePath);
    if (space.error) platform::printLine(kCannotRead);
    for (const auto& e : space.entries) {
        if (e.name == "_home") continue;
        if (e.isDir) {
            tidyTag(s, e.name);
        } else if (platform::endsWith(e.name, kExplorerSuffix)) {
            // Top-level shortcuts are renamed, never tested or removed.
            renameShortcut(s.spacePath + e.name,
                           s.spacePath + platform::withoutEnd(e.name, kExplorerSuffix) + kLnk);
        }
    }
}

}  // namespace zv::app
