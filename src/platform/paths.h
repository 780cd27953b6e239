// Paths as the system the tool runs on writes them: the family of
// util/path_text.h that its rules take here, and the one separator the
// tool joins paths with.
#pragma once

#include <string>
#include <utility>
#include <string_view>

#include "util/path_text.h"

namespace zv::platform {

#ifdef _WIN32
inline constexpr util::PathFamily kPathFamily = util::PathFamily::windows;
#else
inline constexpr util::PathFamily kPathFamily = util::PathFamily::posix;
#endif

inline constexpr std::string_view kSep = util::separatorOf(kPathFamily);

// The rules of util/path_text.h for this system's paths.
inline bool isSeparator(char c) { return util::isSeparator(c, kPathFamily); }
inline bool isAbsolutePath(std::string_view path) { return util::isAbsolute(path, kPathFamily); }
inline size_t firstSeparatorAt(std::string_view path) {
    return util::firstSeparatorAt(path, kPathFamily);
}
inline size_t lastSeparatorAt(std::string_view path) {
    return util::lastSeparatorAt(path, kPathFamily);
}
inline std::string_view lastStep(std::string_view path) {
    return util::lastStep(path, kPathFamily);
}
inline bool endsWithSeparator(std::string_view path) {
    return util::endsWithSeparator(path, kPathFamily);
}
inline std::string withEndSeparator(std::string path) {
    return util::withEndSeparator(std::move(path), kPathFamily);
}
inline std::string_view withoutEndSeparator(std::string_view path) {
    return util::withoutEndSeparator(path, kPathFamily);
}
inline std::string_view withoutEndSeparators(std::string_view path) {
    return util::withoutEndSeparators(path, kPathFamily);
}
inline std::string joinedPath(std::string_view folder, std::string_view name) {
    return util::joinedPath(folder, name, kPathFamily);
}
inline bool sameName(std::string_view a, std::string_view b) {
    return util::sameName(a, b, kPathFamily);
}
inline std::string nameKey(std::string_view name) { return util::nameKey(name, kPathFamily); }

}  // namespace zv::platform
