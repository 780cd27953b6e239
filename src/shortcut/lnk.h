// The Windows shortcut file format (Shell Link, ".lnk"): a writer of
// shortcuts to a folder and a reader of the target of any shortcut. Pure
// code on bytes, built and tested on every system.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace zv::shortcut::lnk {

struct Link {
    std::string target;      // "" when the file names none the reader knows
    std::string workingDir;  // "" when the file holds none
};

// A shortcut to the folder `target` that starts in `workingDir`. Texts are
// UTF-8; a text longer than the format holds is an error.
Result<std::string> encode(std::string_view target, std::string_view workingDir);

// Reads a shortcut file. The target comes from the link information (local
// base path or network share, each with its suffix, Unicode forms first),
// else the item ID list, else the relative path. A file that is not a
// shortcut, is cut short or holds offsets outside itself is an error whose
// text names the fault but not the file.
Result<Link> decode(std::string_view bytes);

}  // namespace zv::shortcut::lnk
