// The manifest: a space written as text (its projects, their remotes,
// branches, tags and editors) that another machine's space can be made
// from. No path of the space is in it, so it reads the same on every
// system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_urls.h"
#include "util/result.h"

namespace zv::app {

struct ManifestRemote {
    std::string name;
    std::string url;
    std::string pushUrl;  // empty when it is the fetch URL
};

struct ManifestProject {
    std::string name;
    std::string branch;  // empty: none checked out (a detached HEAD)
    std::vector<ManifestRemote> remotes;
    std::vector<std::string> tags;
    std::string editor;  // empty: none remembered
    // Its submodules were checked out where it was exported: import checks
    // them out too.
    bool submodules = false;
    int line = 0;        // where it begins in the file read, from 1
};

// The manifest as YAML, block style, one entry a project in the given order:
//   projects:
//   - name: tool
//     branch: main
//     remotes:
//     - name: origin
//       url: git@host:o/tool.git
//       pushurl: ...            (only when pushes go elsewhere)
//     tags:
//     - work
//     editor: code
//     submodules: true          (only when they are checked out)
Result<std::string> manifestYaml(const std::vector<ManifestProject>& projects);

// The same as one JSON object on one line, with a line break.
std::string manifestJson(const std::vector<ManifestProject>& projects);

// A manifest read: the entries that pass every rule, and a line for each
// one refused ("line N: why") that names where it is.
struct ManifestRead {
    std::vector<ManifestProject> projects;
    std::vector<std::string> refused;
};

// Reads YAML (or JSON, which it also takes) written by hand or by
// manifestYaml. Text that is no YAML, or no mapping with a `projects`
// list, is an error; a bad entry is refused and the others kept.
Result<ManifestRead> readManifest(std::string_view text);

// Whether git takes the word as a remote or branch name that cannot be read
// as an option: no leading "-", no blanks or control characters, none of
// the characters refs refuse, no "..", no "@{", no ".lock" or "/" at the end.
bool isRefWord(std::string_view word);

}  // namespace zv::app
