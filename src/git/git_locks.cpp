/*
 * Walks a project's `.git` folder depth first with two paths side by side: the full one to read
 * from and the relative one to report. Names are gathered in the order the folders are read and
 * sorted once at the end, so the result does not depend on that order.
 */
#include "git/git_locks.h"

#include <algorithm>
#include <string_view>

namespace zv::app {
namespace {

// Folders of a repository that hold no lock of git's and may be large.
bool lockless(std::string_view name) { return name == "objects" || name == "lfs"; }

void collect(System& system, const std::string& folder, const std::string& shown,
             std::vector<std::string>& out) {
    const auto entries = system.readDir(folder);
    for (const auto e : entries) {
        const std::string name(e.name);
        const std::string path = folder + std::string(kSep) + name;
        const std::string relative = shown + std::string(kSep) + name;
        if (e.isDir()) {
            // The name is tested at each depth, so a folder called `objects` under `refs/heads` is
            // passed over too.
            if (!lockless(name)) collect(system, path, relative, out);
        } else if (name.ends_with(".lock")) {
            out.push_back(relative);
        }
    }
}

}  // namespace

std::vector<std::string> lockFilesIn(System& system, const std::string& project) {
    std::vector<std::string> out;
    const std::string git = project + std::string(kSep) + ".git";
    collect(system, git, ".git", out);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace zv::app
