// A git configuration file's settings read from its text, as git itself
// reads them: the one reader of such files. Every question put to a
// repository's own config (its remotes, its work tree, its settings) is
// answered from these entries; where this reader cannot be sure of what
// git would read, it says so, and git is asked instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "util/result.h"

namespace zv::app {

// One setting, as `git config --list` names it:
// "<section>[.<subsection>].<key>", the section and the key in lower case,
// a subsection as written (its escapes read; in the older `[remote.Origin]`
// form, in lower case as git makes it); its value with quotes, escapes and
// comments read (a key without "=" has none).
struct ConfigEntry {
    std::string key, value;
    bool hasValue = false;
    // The header was `[section]` or `[section "subsection"]` with no
    // escape: not the older dotted form, not a name only escapes can write.
    bool plainHeader = true;
    // The value held quotes or escapes.
    bool quoted = false;

    // The parts of the key as git's readers split it: the section up to
    // the first dot, the key after the last, the subsection between.
    std::string_view section() const;
    std::string_view subsection() const;
    std::string_view name() const;
    // An `include.*` or `includeIf.*.*` setting: other files' settings
    // count too (this reader does not follow them).
    bool includes() const;
    // A setting that puts settings in other files than this one: an
    // include, or a worktree's own `config.worktree` turned on.
    bool readsOtherFiles() const;
};

// A configuration file's text (`config`, `config.worktree`), up to a size
// far past any real one's.
Result<std::string> readConfigFile(System& sys, const std::string& path);

// The settings of the file in its order; none where git's own reading is
// needed: a text git refuses (it would say so itself), a value continued
// on the next line, a key before any section, a NUL byte.
std::optional<std::vector<ConfigEntry>> configEntries(std::string_view text);

}  // namespace zv::app
