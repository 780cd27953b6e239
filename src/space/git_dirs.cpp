/*
 * Follows up to two small text files from a work tree to its shared repository folder, `.git` and
 * then `commondir`; the folder a file names is returned without checking that it exists.
 */
#include "space/git_dirs.h"

#include <string_view>

#include "space/space.h"

namespace zv::app {
std::optional<std::string> gitDirOf(System& sys, const std::string& dotGit) {
    if (sys.statDir(dotGit)) return dotGit;
    auto text = sys.readFile(dotGit, 64 * 1024);
    if (!text) return std::nullopt;
    std::string_view t = *text;
    constexpr std::string_view kGitDir = "gitdir: ";
    if (t.substr(0, kGitDir.size()) != kGitDir) return std::nullopt;
    t.remove_prefix(kGitDir.size());
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.remove_suffix(1);
    const std::string target(t);
    if (isAbsolutePath(target)) return target;
    // The base is the folder holding the file, not the current one: for "/p/a/.git", sep is 4 and
    // the target is joined to "/p/a".
    const size_t sep = dotGit.find_last_of(kFamily == Family::windows ? "/\\" : "/");
    return joinedPath(dotGit.substr(0, sep), target);
}

std::string commonDirOf(System& sys, const std::string& gitDir) {
    auto text = sys.readFile(joinedPath(gitDir, "commondir"), 64 * 1024);
    // Without a readable `commondir`, the repository folder counts as its own shared one.
    if (!text) return gitDir;
    std::string t = *text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    // "../.." read in "/r/.git/worktrees/w" leads to "/r/.git".
    return isAbsolutePath(t) ? t : joinedPath(gitDir, t);
}

std::optional<std::string> commonDirOfTree(System& sys, const std::string& tree) {
    const auto gitDir = gitDirOf(sys, joinedPath(tree, ".git"));
    if (!gitDir) return std::nullopt;
    return commonDirOf(sys, *gitDir);
}

}  // namespace zv::app
