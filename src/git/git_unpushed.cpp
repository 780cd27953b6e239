#include "git/git_unpushed.h"

#include <algorithm>
#include <set>

#include "git/git_config_file.h"
#include "git/git_layout.h"
#include "git/git_local_work.h"
#include "git/git_ref_files.h"
#include "git/git_remotes.h"
#include "git/git_runner.h"
#include "git/git_status.h"

namespace zv::app {
void UnpushedQuestion::start(System& sys, LocalAddresses& addresses, const std::string& folder,
                             const std::string& real, const std::string& gitDir, const GitStatus& st) {
    sys_ = &sys;
    addresses_ = &addresses;
    folder_ = folder;
    real_ = real;
    if (st.branch && st.head && st.upstream && st.ahead == 0)
        notAhead_ = NotAhead{*st.branch, *st.head, *st.upstream};
    if (gitDir.empty() || real.empty()) return;
    const std::string dir = isAbsolutePath(gitDir) ? gitDir : joinedPath(folder, gitDir);
    // Only a linked worktree's own folder names the one it shares.
    const std::string common = gitDir == ".git" ? dir : commonDirOf(sys, dir);
    const auto config = readConfigFile(sys, joinedPath(common, "config"));
    if (!config && config.error().notFound) return;
    ConfiguredRemotes configured;
    if (config) configured = readConfiguredRemotes(*config);
    else configured.unclear = true;
    if (!configured.unclear) remotes_ = std::move(configured.remotes);
    if (!configured.otherRefStorage) files_ = RefFiles::read(sys, common);
    if (files_) branches_ = files_->branches();
    next();
}

void UnpushedQuestion::next() {
    question_.reset();
    if (!branches_) {
        asking_ = Asking::refs;
        question_ = localRefsArgs();
        return;
    }
    if (!remotes_) {
        asking_ = Asking::remotes;
        question_ = remoteListArgs();
        return;
    }
    untrusted_ = untrustedRemotes(*sys_, real_, folder_, *remotes_, *addresses_);
    if (!remoteTracking_ && files_ && fromNamesakes()) return;
    if (!remoteTracking_) {
        remoteTracking_ = files_->remoteTracking(unreadRemoteTracking_);
        if (!remoteTracking_) {
            files_.reset();
            branches_.reset();
            next();
            return;
        }
    }
    if (const auto unheld = unheldByTips(*branches_, *remoteTracking_, untrusted_, unreadRemoteTracking_)) {
        judged(*unheld);
        return;
    }
    if (fromStatus()) return;
    asking_ = Asking::walk;
    question_ = offlineUnheldArgs(untrusted_);
}

bool UnpushedQuestion::fromStatus() {
    // The current branch that git's status found no commit ahead of its
    // upstream, a remote-tracking branch, is held by that branch: without
    // a walk of its own. Only where the upstream's short name can be no
    // other ref's (git shortens a ref to a name no other ref has), the
    // branch is still at the commit the status saw, and no replacing ref
    // makes git's count other than the walk's (which replaces nothing).
    if (!notAhead_ || !files_ || !remoteTracking_) return false;
    const NotAhead& said = *notAhead_;
    const std::string upstream = "refs/remotes/" + said.upstream;
    bool atHead = false;
    for (const auto& b : *branches_) {
        if (b.name == "refs/heads/" + said.upstream) return false;
        atHead = atHead || (b.name == "refs/heads/" + said.branch && b.commit() == said.head);
    }
    const bool tracked = std::any_of(remoteTracking_->begin(), remoteTracking_->end(),
                                     [&](const LocalRef& r) { return r.name == upstream; });
    if (!atHead || !tracked || sys_->environmentVariable("GIT_REPLACE_REF_BASE")) return false;
    for (const std::string& other : {"refs/" + said.upstream, "refs/tags/" + said.upstream,
                                     std::string("refs/replace/")})
        if (files_->mayName(other)) return false;
    std::vector<LocalRef> tips = *remoteTracking_;
    tips.push_back({upstream, said.head, {}, {}});
    const auto unheld = unheldByTips(*branches_, tips, untrusted_, unreadRemoteTracking_);
    if (unheld) judged(*unheld);
    return unheld.has_value();
}

bool UnpushedQuestion::fromNamesakes() {
    // Mostly each branch is held by its namesake on a remote: those few
    // files tell it, without a listing of every remote-tracking ref.
    std::vector<LocalRef> namesakes;
    for (const auto& b : *branches_)
        for (const auto& r : *remotes_) {
            if (std::find(untrusted_.begin(), untrusted_.end(), r.name) != untrusted_.end()) continue;
            if (auto ref = files_->remoteTrackingRef("refs/remotes/" + r.name + "/" + shownRefName(b.name)))
                namesakes.push_back(std::move(*ref));
        }
    const auto unheld = unheldByTips(*branches_, namesakes, untrusted_, true);
    if (unheld) judged(*unheld);
    return unheld.has_value();
}

void UnpushedQuestion::judged(const std::set<std::string>& unheld) {
    Unpushed v;
    for (const auto& r : refsReaching(*branches_, unheld)) v.branches.push_back(shownRefName(r.name));
    for (const auto& r : *remotes_) v.remotes.push_back(r.name);
    verdict_ = std::move(v);
}

void UnpushedQuestion::answer(const ChildResult& r) {
    question_.reset();
    if (childFailed(r)) {
        failure_ = childFailureText(r);
        return;
    }
    switch (asking_) {
    case Asking::refs:
        branches_.emplace();
        remoteTracking_.emplace();
        unreadRemoteTracking_ = false;
        for (auto& ref : parseLocalRefs(r.out)) {
            if (ref.name.starts_with("refs/heads/")) branches_->push_back(std::move(ref));
            else if (ref.name.starts_with("refs/remotes/")) remoteTracking_->push_back(std::move(ref));
        }
        break;
    case Asking::remotes: remotes_ = parseRemotes(r.out); break;
    case Asking::walk: {
        std::set<std::string> unheld;
        for (const auto line : gitLines(r.out))
            if (!line.empty()) unheld.emplace(line);
        judged(unheld);
        return;
    }
    }
    next();
}

}  // namespace zv::app
