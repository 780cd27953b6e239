#include "cfg/config.h"

#include "cfg/config_file.h"
#include "cfg/settings.h"
#include "cfg/yaml.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::cfg {
namespace {

class ConfigSink : public yaml::RecordSink {
public:
    explicit ConfigSink(Config& c) : c_(c) {}
    const char* typeName() const override { return "Config"; }
    void reset() override { c_ = Config{}; }
    std::optional<yaml::Sink> field(std::string_view key) override {
        if (const Setting* row = settingNamed(key)) return yaml::Sink{&valueIn(c_, *row)};
        return std::nullopt;
    }
    bool keepsUnknown() const override { return true; }
    // A key met again keeps its place and takes the later value.
    void keep(std::string_view key, yaml::Value value) override {
        for (auto& [k, v] : c_.unknown)
            if (k == key) {
                v = std::move(value);
                return;
            }
        c_.unknown.emplace_back(std::string(key), std::move(value));
    }

private:
    Config& c_;
};

}  // namespace

// Both results end in a separator, so callers append kFileName directly.
std::string loadHomePath() {
    auto home = platform::homeFolder();
    if (!home) {
        platform::printLine("找不到用户home路径: " + home.error().text);
        std::string here = ".";
        here += platform::kSep;
        return here;
    }
    std::string path = *home;
    path += platform::kSep;
    return path;
}

std::optional<Config> peekConfig() {
    // Asks for the home folder itself, because loadHomePath would print a line and fall back to
    // the current folder.
    auto home = platform::homeFolder();
    if (!home) return std::nullopt;
    auto text = platform::readFile(*home + std::string(platform::kSep) + kFileName, kMaxFileBytes);
    if (!text) return std::nullopt;
    auto config = decodeConfig(*text);
    if (!config) return std::nullopt;
    return std::move(*config);
}

Result<Config> decodeConfig(std::string_view text) {
    Config c;
    ConfigSink sink(c);
    auto st = yaml::decode(text, sink);
    if (!st) return st.error();
    return c;
}

Result<std::string> encodeConfig(const Config& c) {
    yaml::Writer w;
    w.beginMapping();
    // The settings go back as the file had them; a number as a number.
    for (const Setting& row : settingsTable()) {
        const std::string& value = valueIn(c, row);
        if (value.empty() && !row.always) continue;
        w.key(keyName(row.key));
        // A number the file had wrong, and every other kind, as text.
        if (const auto n = wholeNumber(value); n && row.kind == Kind::number)
            w.integer(*n);
        else
            w.text(value);
    }
    for (const auto& [key, value] : c.unknown) {
        w.key(key);
        w.value(value);
    }
    w.endMapping();
    return w.finish();
}

// This record serves as the default, and the callback saves it when there is no file yet. Both
// steps build the path from loadHomePath, so without a home folder its message can appear twice.
Result<Config> Config::LoadConfig() const {
    // The save asks for the home folder again, as UpdateConfig does.
    return loadRecord(loadHomePath() + kFileName, kUserFileLinks, *this, decodeConfig,
                      [&](platform::Existing existing) {
                          return writeConfigText(loadHomePath() + kFileName, encodeConfig(*this),
                                                 kUserFileLinks, existing);
                      });
}

Result<Config> Config::UpdateConfig(const std::function<void(Config&)>& change) const {
    // The lock is beside the path opened, a link there or not: a dotfile
    // manager's folder is its own, and every run opens the same path.
    return updateRecord(loadHomePath() + kFileName, kUserFileLinks, *this, decodeConfig,
                        encodeConfig, change);
}

}  // namespace zv::cfg
