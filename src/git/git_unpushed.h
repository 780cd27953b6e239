// Which local branches reach commits that only this machine has, as
// `rm --offline` judges them (the offline walk of git_held, the remotes it
// trusts), for status and --dirty: no remote is asked. The repository's
// own files answer first (git_ref_files); only where they cannot tell is
// git asked, at most one child per question, one question at a time, so
// that a command can run them among its other steps.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/system.h"
#include "git/git_held.h"
#include "git/git_local_work.h"
#include "git/git_ref_files.h"
#include "git/git_refs.h"
#include "git/git_status.h"

namespace zv::app {

struct Unpushed {
    std::vector<std::string> branches;  // short names, in byte order of ref
    std::vector<std::string> remotes;   // the remotes' names; none: it has no remote
};

class UnpushedQuestion {
public:
    // The repository whose work tree is `folder` (its real path `real`),
    // and whose repository folder git took is `gitDir` (relative to the
    // folder, or absolute). A repository folder without a config is no
    // repository to its files: it is not judged. `addresses`, shared by
    // the repositories of one run, outlives the question.
    // `st`: the status git gave of the work tree just before.
    void start(System& sys, LocalAddresses& addresses, const std::string& folder, const std::string& real,
               const std::string& gitDir, const GitStatus& st);
    // The git child to run next in the folder; none when the verdict is
    // known, or when it cannot be.
    const std::optional<std::vector<std::string>>& question() const { return question_; }
    // git's answer to that question.
    void answer(const ChildResult& r);

    const std::optional<Unpushed>& verdict() const { return verdict_; }
    // Why there is none: a question failed.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    enum class Asking { refs, remotes, walk };
    void next();
    void judged(const std::set<std::string>& unheld);
    bool fromNamesakes();
    bool fromStatus();

    System* sys_ = nullptr;
    LocalAddresses* addresses_ = nullptr;
    std::string folder_, real_;
    // What the status said of the current branch when it is no commit
    // ahead of its upstream: its short name, its commit, the upstream's
    // short name.
    struct NotAhead {
        std::string branch, head, upstream;
    };
    std::optional<NotAhead> notAhead_;
    std::optional<std::vector<LocalRef>> branches_, remoteTracking_;
    bool unreadRemoteTracking_ = false;
    std::optional<RefFiles> files_;
    std::optional<std::vector<RemoteUrls>> remotes_;
    std::vector<std::string> untrusted_;
    Asking asking_ = Asking::refs;
    std::optional<std::vector<std::string>> question_;
    std::optional<Unpushed> verdict_;
    std::optional<std::string> failure_;
};

}  // namespace zv::app
