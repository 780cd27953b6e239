// Whole-file reads and writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace zv::platform {

// The whole content of a file. A missing file (or folder on the way) gives
// an error with notFound set.
Result<std::string> readFile(const std::string& path);

// Replaces the file's content with `content`: written whole to a temporary
// file in the same folder, then renamed over the file. A new file gets
// permission bits 0644; an existing one keeps its own. On failure the old
// file is untouched and no temporary file is left.
Status writeFileAtomic(const std::string& path, std::string_view content);

}  // namespace zv::platform
