// The shortcut service: writes Windows shortcut files (".lnk") and reads
// their targets. It prints its own confirmation and error lines and always
// returns to its caller.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zv::shortcut {

class ShortcutCreator {
public:
    virtual ~ShortcutCreator() = default;

    // Leaves at shortcutPath a shortcut whose target and working folder are
    // both targetPath. The confirmation line follows only a successful
    // save; false when the shortcut was not saved.
    virtual bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath) = 0;
    // The target of the shortcut at shortcutPath, or "" when none can be read.
    virtual std::string LoadShortcutTarget(const std::string& shortcutPath) = 0;
    // Releases what the service holds; called once, at the end of the run.
    virtual void Close() = 0;
    // Many shortcuts follow: each need not wait for the disk, as long as
    // Close waits once for all of them.
    virtual void Batch() {}
    // No confirmation line: the caller says in its own words what it made.
    // Failures are still printed.
    virtual void Quiet() {}
};

std::unique_ptr<ShortcutCreator> NewShortcutCreator();

// Far beyond any shortcut file; what lies past it is no shortcut to read.
inline constexpr size_t kMaxShortcutBytes = size_t(16) << 20;

// The line that confirms a saved shortcut.
inline std::string createdLine(const std::string& shortcutPath, const std::string& targetPath) {
    return "已创建快捷方式:   " + shortcutPath + "      " + targetPath;
}

}  // namespace zv::shortcut
