// The user configuration: where the space is. Kept in ".nookery.yaml" in the
// user's home folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <utility>
#include <vector>

#include "cfg/yaml.h"
#include "util/result.h"

namespace zv::cfg {

// The settings of the commands that work in many projects at once: each
// as the file spells it, read (and checked) when a command needs it, so
// that a wrong one stops only those commands. Empty when the file has none.
struct ManySettings {
    std::string jobs;       // key "jobs": children at once for status and each
    std::string fetchjobs;  // key "fetchjobs": children at once for fetch and pull
    std::string timeout;    // key "timeout": seconds one fetch or pull may take
    std::string stalltime;  // key "stalltime": seconds a transfer may stall
};

struct Config {
    std::string SpaceLocation;  // key "spacelocation"
    ManySettings many;
    std::string eachcompact;  // key "eachcompact": yes when each is compact by default
    std::string editor;       // key "editor": what open uses when nothing is remembered
    // The keys of the file that this version does not know (another
    // version's, or the user's own), with their values, in the file's
    // order: a save writes them again after the known ones.
    std::vector<std::pair<std::string, yaml::Value>> unknown;

    // The record read from the user configuration file; when the file does
    // not exist yet, this record, after saving it there. An error when the
    // file cannot be read or decoded, or the new one cannot be written.
    Result<Config> LoadConfig() const;
    // Makes `change` to the file as it is now, under its lock, so that runs
    // at the same time lose none of each other's settings: reads the file
    // again (this record when it is gone), changes, saves. Gives the record
    // as saved.
    Result<Config> UpdateConfig(const std::function<void(Config&)>& change) const;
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
