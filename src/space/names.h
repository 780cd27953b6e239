// Which typed names stay inside the space. A project name names one folder
// of `_home`; a tag names a folder below the space, nested or not, but never
// `_home` or anything above the space.
#pragma once

#include <string_view>

#include "platform/paths.h"
#include "util/path_text.h"

namespace zv::app {

// The rules differ by family: Windows takes "/" as well as "\" between
// names, ignores letter case, drops dots and blanks at a name's end, and
// has drives.
using Family = util::PathFamily;
inline constexpr Family kFamily = platform::kPathFamily;

// Not empty, not "." or "..", without a separator, and not a name of the
// tool's own temporary files. On Windows also no device name (CON, NUL,
// COM1, "aux.txt", ...), which names no file, and no ":", which names a
// stream of a file.
bool isProjectName(std::string_view name, Family family = kFamily);

// A project name that the tool makes (create, its --as, import, adopt): a
// project name that no system sharing the space takes for git's own folder,
// which git would then read as the repository of `_home` and run what its
// settings name. On both families (a space may be shared with Windows or a
// Mac): no ".git" in any letter case, also with the code points HFS+
// ignores or before a ":"; no dot or blank at the end, which Windows drops;
// no 8.3 short name (a "~" and a digit within the first eight characters,
// as "GIT~1"); no "-" at the start, which the commands would take for an
// option. Names already there are still found by isProjectName.
bool isNewProjectName(std::string_view name, Family family = kFamily);

// Whether the name is one of the tool's own (its temporary files and
// folders, its lock files), in any letter case on Windows.
bool isReservedName(std::string_view name, Family family = kFamily);

// Not empty, not absolute (a leading separator; on Windows also a drive),
// without a ".." step, not inside `_home`, not one of the tool's own files
// at the top of the space, and on Windows without a device name or ":" in
// any step. Tags nested on disk pass, so that they can still be listed and
// taken off.
bool isTagName(std::string_view tag, Family family = kFamily);

// Whether a folder at the top of the space is `_home`, as the system takes
// the name: on Windows in any letter case ("_Home" is the same folder).
bool isHomeName(std::string_view name, Family family = kFamily);

// A tag that `tag add` (or import) makes: a tag that is one folder at the
// top of the space, under the rules of isNewProjectName for made names. One
// separator at its end, as a shell's completion leaves it, is allowed; give
// the tag without it.
bool isNewTagName(std::string_view tag, Family family = kFamily);

// The tag without the separators at its end.
std::string_view withoutEndSeparators(std::string_view tag, Family family = kFamily);

}  // namespace zv::app
