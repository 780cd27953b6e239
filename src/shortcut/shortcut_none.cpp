// The service until shortcut files are written: every operation does nothing.
#include "shortcut/shortcut.h"

namespace zv::shortcut {
namespace {

class NoShortcuts : public ShortcutCreator {
public:
    void CreateShortcut(const std::string&, const std::string&) override {}
    std::string LoadShortcutTarget(const std::string&) override { return {}; }
    void Close() override {}
};

}  // namespace

std::unique_ptr<ShortcutCreator> NewShortcutCreator() { return std::make_unique<NoShortcuts>(); }

}  // namespace zv::shortcut
