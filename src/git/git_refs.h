// Readers of git's outputs and files that tell where a repository's work
// lives besides its work tree: its remotes and what they hold now, where a
// push goes and why one was refused, stashes, edits that `git status` does
// not show, and other repositories that borrow its objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_status.h"

namespace zv::app {

// One remote of `git remote -v`: its fetch and push addresses, as git uses
// them (rewritten by `url.*.insteadOf` and `pushInsteadOf`).
struct RemoteUrls {
    std::string name;
    std::string fetch;
    std::string push;
};

// Reads "<name>\t<url> (fetch)" and "<name>\t<url> (push)" lines; remotes in
// the order git gives them. A remote with one address only has it for both.
std::vector<RemoteUrls> parseRemotes(std::string_view remoteV);

// The local folder an address names, or none for an address that reaches
// another machine ("https://...", "ssh://...", "host:path"). A "file://"
// address gives its path; a relative path is given as it is (relative to
// the repository's folder). `windows` takes "C:\x" and "C:/x" for paths.
std::optional<std::string> localPathOfUrl(std::string_view url, bool windows);

// One ref of `git ls-remote`: its name and the commit it names (for an
// annotated tag, the commit it peels to when git gave that line).
struct RemoteRef {
    std::string name;
    std::string id;
};

// Reads "<id>\t<ref>" lines; a "<ref>^{}" line replaces the id of its tag.
std::vector<RemoteRef> parseLsRemote(std::string_view out);

// Whether the commit ids of `known` (one a line, as `git rev-list
// --no-walk --ignore-missing` prints those it has) hold every id of `refs`.
// Gives the refs whose commits are missing.
std::vector<RemoteRef> missingRefs(const std::vector<RemoteRef>& refs, std::string_view known);

// An index entry that `git status` does not compare with its file: marked
// skip-worktree ('S') or assume-unchanged (a lower-case tag) in
// `git ls-files -v -s -z`.
struct HiddenEntry {
    std::string path;
    std::string id;    // the blob in the index
    bool file = true;  // a regular file (not a link or a submodule)
};
std::vector<HiddenEntry> parseHiddenEntries(std::string_view lsFiles);

// How many stashes `refs/stash` holds: `refs` is the output of
// `git for-each-ref --format="%(objectname) %(*objectname) %(refname)"`
// (what follows the name, as the kinds of object, is passed over) over
// refs that include refs/stash, `reflogCount` that of
// `git rev-list --walk-reflogs --count refs/stash`. A stash ref whose count
// cannot be read is one stash; none without the ref.
int64_t stashCount(std::string_view refs, std::optional<std::string_view> reflogCount);

// The object folders an `objects/info/alternates` file names, in its
// order: one a line, "#" lines and empty ones passed over, a line in
// double quotes unquoted as git does.
std::vector<std::string> parseAlternates(std::string_view content);

// The entries of `git ls-files -z -o -i --exclude-standard --directory`:
// folders end with "/".
std::vector<std::string> parseNulList(std::string_view out);

// ---- push ----

// The push destination of a branch, as pushTargetArgs asks it: the
// remote, the branch there, and how far the branch is ahead of what is
// known of it. `pushDefault` is the value of push.default (empty: unset).
struct PushTarget {
    std::string remote, ref;  // none without a destination
    bool gone = false;        // nothing is known of the branch there
    int64_t ahead = 0;
    // git did not resolve it: the branch of the same name on the push
    // remote, whose remote-tracking branch is to be looked up
    // (sameNameArgs); without that ref there is no destination.
    bool sameName = false;
};
std::vector<std::string> pushTargetArgs(const std::string& branch);
PushTarget parsePushTarget(std::string_view out, std::string_view branch,
                           std::string_view pushDefault = {});
// The commit of the remote-tracking branch of `branch` on `remote`; git
// ends with 1 when there is none.
std::vector<std::string> sameNameArgs(const std::string& remote, const std::string& branch);

// The push of the current commit to that destination, never with force: a
// remote that moved on refuses it.
std::vector<std::string> pushArgs(const std::string& remote, const std::string& ref);

// A branch name as a remote has it, for what is said.
std::string_view shortBranch(std::string_view ref);

// The words of a push of `branch` that failed: a push refused because the
// remote has commits this one does not, said as such; a branch the remote
// itself refused with git's line for it. None for any other failure.
struct PushRefusal {
    FailureCause cause;
    std::string why;
};
std::optional<PushRefusal> pushRefusal(std::string_view errTail, std::string_view branch);

}  // namespace zv::app
