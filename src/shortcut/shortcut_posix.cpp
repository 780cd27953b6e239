// Shortcut files written and read by our own codec: there is no shell
// object to ask, nothing to set up and nothing to release.
#include <set>

#include "platform/console.h"
#include "platform/fs.h"
#include "shortcut/lnk.h"
#include "shortcut/shortcut.h"
#include "util/words.h"

namespace zv::shortcut {
namespace {

class FileShortcuts : public ShortcutCreator {
public:
    bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath) override {
        // As the shell object does, only a ".lnk" path makes a shortcut.
        if (!util::endsWithAnyCase(shortcutPath, ".lnk")) {
            platform::printLine("not a shortcut path: " + shortcutPath);
            return false;
        }
        auto bytes = lnk::encode(targetPath, targetPath);
        if (!bytes) {
            platform::printLine(bytes.error().text);
            return false;
        }
        // A link at the path is replaced, never written through.
        const auto sync = batch_ ? platform::Sync::later : platform::Sync::now;
        if (auto saved = platform::writeFileAtomic(shortcutPath, *bytes, platform::Links::replace,
                                                   platform::Existing::replace, sync);
            !saved) {
            platform::printLine(saved.error().text);
            return false;
        }
        if (!quiet_) platform::printLine(createdLine(shortcutPath, targetPath));
        if (batch_) {
            const size_t slash = shortcutPath.find_last_of('/');
            unsynced_.insert(slash == std::string::npos ? "." : shortcutPath.substr(0, slash + 1));
        }
        return true;
    }

    std::string LoadShortcutTarget(const std::string& shortcutPath) override {
        auto bytes = platform::readFile(shortcutPath, kMaxShortcutBytes);
        if (!bytes) {
            platform::printLine(bytes.error().text);
            return {};
        }
        auto link = lnk::decode(*bytes);
        if (!link) {
            platform::printLine(link.error().text + ": " + shortcutPath);
            return {};
        }
        return link->target;
    }

    void Close() override {
        if (!unsynced_.empty()) platform::syncWrites({unsynced_.begin(), unsynced_.end()});
        unsynced_.clear();
    }
    void Batch() override { batch_ = true; }
    void Quiet() override { quiet_ = true; }

private:
    bool batch_ = false;
    bool quiet_ = false;
    // The folders of the shortcuts that have not waited for the disk yet.
    std::set<std::string> unsynced_;
};

}  // namespace

std::unique_ptr<ShortcutCreator> NewShortcutCreator() { return std::make_unique<FileShortcuts>(); }

}  // namespace zv::shortcut
