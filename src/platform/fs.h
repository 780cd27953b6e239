// Whole-file reads and writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zv::platform {

// The most readFile takes unless told otherwise.
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;

// The whole content of a regular file (links followed) of at most
// `maxBytes`. A missing file (or folder on the way) gives an error with
// notFound set. Anything else at the path (a folder, a FIFO, a device) and
// a larger file are errors found before reading: nothing blocks and
// nothing is read whole.
Result<std::string> readFile(const std::string& path, size_t maxBytes = kMaxFileBytes);

// Replaces the file's content with `content`: written whole to a temporary
// file in the same folder, then renamed over the file. A new file gets
// permission bits 0644; an existing one keeps its own. Something at the
// path that is not a regular file (links followed) is never replaced. On
// failure the old file is untouched and no temporary file is left.
Status writeFileAtomic(const std::string& path, std::string_view content);

struct DirEntry {
    std::string name;
    // A real folder; a link to one is not, so nothing follows it.
    bool isDir = false;

    // Byte order of names, the order of every listing.
    bool operator<(const DirEntry& other) const { return name < other.name; }
};

struct DirListing {
    // In ascending byte order of name, without "." and "..".
    std::vector<DirEntry> entries;
    // Set when the read failed; the entries are then those read before.
    std::optional<Error> error;
};

// The entries of a folder, read once.
DirListing readDir(const std::string& path);

// Whether the folder can be opened for reading, without reading it.
Status openDir(const std::string& path);

// Whether something exists at the path (links followed), with one system
// call. A missing path gives an error with notFound set.
Status statPath(const std::string& path);

// Whether a folder exists at the path (links followed). A missing path, or
// one that names something else, gives an error with notFound set.
Status statDir(const std::string& path);

// The path made absolute against the current folder (on Windows also a
// drive-relative one such as "\x" or "C:x"); an absolute path is given
// back exactly as it is.
Result<std::string> absolutePath(const std::string& path);

// Creates the folder and its missing parents (0755 asked for). An existing
// folder is no failure.
Status makeDirs(const std::string& path);

// Removes a file, or a folder only when it is empty.
Status removePath(const std::string& path);

// Removes a folder only when it is empty; never a file.
Status removeEmptyDir(const std::string& path);

// Renames a file, replacing a file that has the new name.
Status renameReplace(const std::string& from, const std::string& to);

}  // namespace zv::platform
