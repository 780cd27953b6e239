// The user configuration: where the space is. Kept in ".nookery.yaml" in the
// user's home folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zv::cfg {

struct Config {
    std::string SpaceLocation;  // key "spacelocation"

    // The record read from the user configuration file; when the file does
    // not exist yet, this record, after saving it there. An error when the
    // file cannot be read or decoded, or the new one cannot be written.
    Result<Config> LoadConfig() const;
    // Writes the file whole.
    Status SaveConfig() const;
};

// The user configuration as the file holds it, read without a word and
// without creating anything: none when there is no home folder, no file, or
// a file that cannot be read or decoded. For commands that must stay quiet
// and leave no file behind (the shells' completion).
std::optional<Config> peekConfig();

// The home folder with a separator added, or the current folder (after a
// line saying why) when there is no home folder.
std::string loadHomePath();

// The file's text and back; no files involved.
Result<Config> decodeConfig(std::string_view text);
Result<std::string> encodeConfig(const Config& c);

}  // namespace zv::cfg
