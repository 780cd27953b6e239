// The two path rules the readers of a repository's files need, for paths
// of the system the tool runs on. The space's rules live above this layer;
// these keep to the same texts (a drive or a leading separator is
// absolute on Windows; one separator between folder and name).
#pragma once

#include <string>
#include <string_view>

#include "core/system.h"

namespace zv::app::gitpath {

inline constexpr bool kWindows = kSep == std::string_view("\\");

inline bool isAbsolutePath(std::string_view path) {
    if (kWindows)
        return (path.size() >= 2 && path[1] == ':') ||
               (!path.empty() && (path[0] == '\\' || path[0] == '/'));
    return !path.empty() && path[0] == '/';
}

inline std::string joinedPath(const std::string& folder, std::string_view name) {
    std::string out = folder;
    const bool endsWithSeparator = !out.empty() && (out.back() == '/' || (kWindows && out.back() == '\\'));
    if (!endsWithSeparator) out += kSep;
    return out.append(name);
}

}  // namespace zv::app::gitpath
