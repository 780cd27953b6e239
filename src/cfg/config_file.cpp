/*
 * Reads and writes a configuration file's text through the platform layer, turning a missing file
 * into an empty result and passing every other failure on to the caller.
 */
#include "cfg/config_file.h"

#include "platform/fs.h"
#include "platform/log.h"

namespace zv::cfg {

Result<std::optional<std::string>> readConfigText(const std::string& path, platform::Links links) {
    auto text = platform::readFile(path, kMaxFileBytes, links);
    if (text) return std::optional<std::string>(std::move(*text));
    if (!text.error().notFound) return text.error();
    platform::logLine("Error reading config file: " + text.error().text +
                      ". Creating new config file...");
    return std::optional<std::string>();
}

Status writeConfigText(const std::string& path, const Result<std::string>& text,
                       platform::Links links, platform::Existing existing) {
    // A failed encoding stops here, before the file is touched, so its old contents stay.
    if (!text) return text.error();
    return platform::writeFileAtomic(path, *text, links, existing);
}

}  // namespace zv::cfg
