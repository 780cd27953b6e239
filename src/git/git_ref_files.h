// A repository's branches, remote-tracking branches and remotes read from
// its own files, as git's files backend keeps them (loose refs and
// packed-refs, the remote sections of its config): a question that would
// otherwise cost a git child per repository. Each reader gives nothing
// where what it reads is not plain, and git is asked instead.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "git/git_held.h"
#include "git/git_refs.h"

namespace zv::app {

// What a repository's config says of its remotes.
struct ConfiguredRemotes {
    // Each remote with an address, in the file's order; its fetch address
    // is its push address too.
    std::vector<RemoteUrls> remotes;
    // Something may change what git takes for them (an included file,
    // url.*.insteadOf, settings of a worktree's own, a value in quotes or
    // with escapes, more than one address): only git can tell.
    bool unclear = false;
    // The refs are kept otherwise than in files (extensions.refStorage).
    bool otherRefStorage = false;
    // The first push address of each remote that has one, and the remote
    // of each branch that names one: where a child talks to.
    std::map<std::string, std::string> pushUrls, branchRemotes;
};
ConfiguredRemotes readConfiguredRemotes(std::string_view config);

// Whether the text is a whole object id as git writes one.
bool isObjectId(std::string_view s);

// The URL that a remote of the work tree `tree` fetches from, or pushes to
// (`push`: its pushurl where one is set), by the remote's name; without a
// name, the remote git fetches from when given none: the current branch's,
// else the only remote, else origin. As the repository's own configuration
// file plainly gives it (an address git would rewrite, as written); empty
// where it gives none.
std::string remoteUrlOf(System& sys, const std::string& tree, std::string_view name, bool push);

// The refs below refs/heads/ and refs/remotes/ of a packed-refs file's
// text, name and id, and into `others` the names of the rest; none when a
// line is not one git writes there.
std::optional<std::vector<LocalRef>> parsePackedRefs(std::string_view text,
                                                     std::vector<std::string>* others = nullptr);

// A repository's local branches and remote-tracking branches (names
// whole), read in the folder it shares with its worktrees (its common
// folder) from `packed-refs` and the loose refs over it, the remote-tracking
// ones only as they are asked for.
class RefFiles {
public:
    // None when anything is not plain: a loose ref that is no commit id or
    // a link, a branch that names another ref, a file that cannot be read.
    static std::optional<RefFiles> read(System& sys, const std::string& commonDir);

    // In byte order of name.
    const std::vector<LocalRef>& branches() const { return branches_; }
    // One remote-tracking ref, where its files plainly give its commit;
    // none otherwise (also where it names another ref).
    std::optional<LocalRef> remoteTrackingRef(const std::string& name) const;
    // Every remote-tracking ref, in byte order of name; none when one is
    // not plain (a ref that names a ref outside refs/remotes/). A remote's
    // loose HEAD is not read, which `unread` says: mostly it names one of
    // the remote's branches, and where it names a commit of its own, the
    // tips alone cannot tell what is held.
    std::optional<std::vector<LocalRef>> remoteTracking(bool& unread) const;
    // Whether a ref of the whole name may exist, or with a name ending in
    // "/" any ref below it: loose, packed, or where its place cannot be
    // looked at.
    bool mayName(const std::string& name) const;

private:
    System* sys_ = nullptr;
    std::string common_;
    std::vector<LocalRef> branches_;
    std::vector<LocalRef> packedRemoteTracking_;
    std::vector<std::string> packedOthers_;  // the other packed refs' names
};

}  // namespace zv::app
