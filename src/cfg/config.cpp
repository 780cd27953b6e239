#include "cfg/config.h"

#include "cfg/config_file.h"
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
        if (key == "spacelocation") return yaml::Sink{&c_.SpaceLocation};
        return std::nullopt;
    }

private:
    Config& c_;
};

}  // namespace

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
    w.key("spacelocation");
    w.text(c.SpaceLocation);
    w.endMapping();
    return w.finish();
}

Result<Config> Config::LoadConfig() const {
    return loadRecord(
        loadHomePath() + kFileName, *this, decodeConfig, [this] { return SaveConfig(); });
}

Status Config::SaveConfig() const {
    const std::string path = loadHomePath() + kFileName;
    return writeConfigText(path, encodeConfig(*this));
}

}  // namespace zv::cfg
