// The space on disk: the tests and listings every space command shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "util/result.h"

namespace zv::app {

// Whether something exists at the path; an error for a failure other than
// a missing path (no access, a malformed name). Prints nothing.
Result<bool> pathExists(const std::string& path);

// True when a file or folder exists at the path. A failure other than a
// missing path is printed as a line and answers false.
bool isFileExist(const std::string& path);

// The lines that refuse a tag word (none when it is taken): one that would
// reach outside the space or into `_home`, or pass through a link or
// junction below the space; when `making`, also one that is no single
// folder at the top of the space (one separator at its end aside).
std::vector<std::string> tagRefusal(const State& s, std::string_view word, bool making);

// Whether a tag word is refused, after printing why.
bool refusedTag(const State& s, std::string_view word, bool making);

// Whether a name in a folder of the space is one of the tool's own
// temporary files, which no listing shows.
bool isTemporary(std::string_view name);

// Whether nothing at all is at the space's location (a space folder that
// was moved or deleted).
bool spaceFolderMissing(const std::string& location);

// The line on standard error that says so, with the way to mend it.
void saySpaceMissing(const std::string& location);

// The name of the folder of `_home` that a project is renamed to while it
// is removed: one per project, a temporary name.
std::string removalFolderName(std::string_view project);

// Whether a name of `_home` is that of a removal that was interrupted.
bool isRemovalFolder(std::string_view name);

// A project name as typed, with one separator at its end removed, as the
// shell's name completion leaves it.
std::string normalizedName(const std::string& word);

}  // namespace zv::app
