// Which typed names stay inside the space. A project name names one folder
// of `_home`; a tag names a folder below the space, nested or not, but never
// `_home` or anything above the space.
#pragma once

#include <string_view>

namespace zv::app {

// The rules differ by family: Windows takes "/" as well as "\" between
// names, ignores letter case, drops dots and blanks at a name's end, and
// has drives.
enum class Family { posix, windows };

#ifdef _WIN32
inline constexpr Family kFamily = Family::windows;
#else
inline constexpr Family kFamily = Family::posix;
#endif

// Not empty, not "." or "..", and without a separator.
bool isProjectName(std::string_view name, Family family = kFamily);

// Not empty, not absolute (a leading separator; on Windows also a drive),
// without a ".." step, and not inside `_home`.
bool isTagName(std::string_view tag, Family family = kFamily);

}  // namespace zv::app
