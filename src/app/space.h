// The space on disk: the tests and listings every space command shares.
#pragma once

#include <string>

#include "util/result.h"

namespace zv::app {

// Whether something exists at the path; an error for a failure other than
// a missing path (no access, a malformed name). Prints nothing.
Result<bool> pathExists(const std::string& path);

// True when a file or folder exists at the path. A failure other than a
// missing path is printed as a line and answers false.
bool isFileExist(const std::string& path);

// A project name as typed, with one separator at its end removed, as the
// shell's name completion leaves it.
std::string normalizedName(const std::string& word);

}  // namespace zv::app
