// Shortcut files written and read by our own codec: there is no shell
// object to ask, nothing to set up and nothing to release.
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
        unsynced_ = unsynced_ || batch_;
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
        if (unsynced_) platform::syncWrites();
        unsynced_ = false;
    }
    void Batch() override { batch_ = true; }
    void Quiet() override { quiet_ = true; }

private:
    bool batch_ = false;
    bool quiet_ = false;
    bool unsynced_ = false;
};

}  // namespace

std::unique_ptr<ShortcutCreator> NewShortcutCreator() { return std::make_unique<FileShortcuts>(); }

}  // namespace zv::shortcut
