// The space configuration: the editor last named for each project. Kept in
// ".nookery.yaml" at the top of the space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zv::cfg {

struct openMethod {
    std::string Name;    // key "Name"
    std::string Method;  // key "Method"
};

struct ProjectConfig {
    std::string A;                 // key "a", kept as read
    int64_t B = 0;                 // key "b", kept as read
    std::vector<openMethod> Open;  // key "Open"

    // As Config::LoadConfig, for the file in the given space location.
    Result<ProjectConfig> LoadConfig(const std::string& spaceLocation) const;

    // The editor remembered for the project: the first entry with exactly
    // that name counts. Empty when there is none.
    std::string GetOpenMethod(std::string_view name) const;
    // Changes the first entry with that name, or adds one at the end.
    void SetOpenMethod(std::string_view name, std::string_view method);

    // Whether an editor already remembered for the project gives way.
    enum class Remembered : uint8_t { replace, keep };

    // SetOpenMethod on the file itself, under the space's lock, so that runs
    // at the same time lose none of each other's entries: reads the file
    // again (this record when it is gone), sets, saves. With `keep`, an
    // editor the file remembers for the project by then stays. Gives the
    // record as saved.
    Result<ProjectConfig> UpdateOpenMethod(const std::string& spaceLocation, std::string_view name,
                                           std::string_view method,
                                           Remembered remembered = Remembered::replace) const;
};

Result<ProjectConfig> decodeProjectConfig(std::string_view text);
Result<std::string> encodeProjectConfig(const ProjectConfig& c);

}  // namespace zv::cfg
