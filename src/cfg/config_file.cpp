#include "cfg/config_file.h"

#include "platform/fs.h"
#include "platform/log.h"

namespace zv::cfg {

void fatalError(const std::string& text) { platform::fatal("error: " + text); }

std::optional<std::string> readConfigText(const std::string& path) {
    auto text = platform::readFile(path);
    if (text) return std::move(*text);
    if (!text.error().notFound) fatalError(text.error().text);
    platform::logLine("Error reading config file: " + text.error().text +
                      ". Creating new config file...");
    return std::nullopt;
}

void writeConfigText(const std::string& path, const Result<std::string>& text) {
    if (!text) fatalError(text.error().text);
    auto written = platform::writeFileAtomic(path, *text);
    if (!written) fatalError(written.error().text);
}

}  // namespace zv::cfg
