#include "space/clone_guard.h"

#include "core/texts.h"
#include "git/git_refs.h"
#include "git/git_runner.h"
#include "git/git_urls.h"
#include "git/git_status.h"
#include "util/words.h"

namespace zv::app {
namespace {

// The first line of what git printed, without its line end.
std::string_view firstLine(std::string_view out) {
    out = out.substr(0, out.find('\n'));
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    return out;
}

}  // namespace

bool sameCloneSource(System& system, const std::string& projectFolder, std::string_view have,
                     std::string_view given) {
    if (sameRepositoryUrl(have, given)) return true;
    // Only a relative path given is read as git read it for the clone;
    // any other way of writing it is compared as it is written.
    const bool windows = kFamily == Family::windows;
    const auto had = localPathOfUrl(have, windows), wanted = localPathOfUrl(given, windows);
    if (!had || !wanted || *wanted != given || isAbsolutePath(given)) return false;
    auto a = system.realPath(isAbsolutePath(*had) ? *had : joinedPath(projectFolder, *had));
    auto b = system.realPath(*wanted);
    return a && b && sameFolderText(*a, *b, windows);
}

Result<std::unique_ptr<platform::ChildLock>> lockClone(const SpaceModel& space,
                                                       std::string_view project) {
    return space.system().tryChildLock(space.cloneLock(project));
}

std::optional<std::vector<std::string>> CloneCheck::next() const {
    switch (step_) {
    case Step::toplevel:
        // One question for the usual clone: the work tree, then the tree
        // of HEAD's commit, which git finds only when the commit is there.
        // After "--" HEAD: is never taken for a file's name. Plain words:
        // a git that is a batch file is given no `^`.
        return std::vector<std::string>{"git", "rev-parse", "--show-toplevel", "HEAD:", "--"};
    case Step::branch:
        return std::vector<std::string>{"git", "symbolic-ref", "-q", "HEAD"};
    case Step::unborn:
        return std::vector<std::string>{"git", "rev-parse", "-q", "--verify", branch_};
    case Step::judged:
        break;
    }
    return std::nullopt;
}

void CloneCheck::take(const ChildResult& r) {
    switch (step_) {
    case Step::toplevel:
        // git prints the work tree before it looks for HEAD's commit.
        if (r.startError || r.interrupted || r.timedOut || r.stalled ||
            !sameFolderText(firstLine(r.out), folder_, kFamily == Family::windows)) {
            refusal_ = std::string(text::cloneNotOwnWorkTree);
            step_ = Step::judged;
            return;
        }
        // A commit there: done. Else HEAD must name a branch with no
        // commit yet.
        step_ = r.status == 0 ? Step::judged : Step::branch;
        return;
    case Step::branch:
        if (childFailed(r) || !firstLine(r.out).starts_with("refs/heads/")) {
            refusal_ = std::string(text::cloneNoHead);
            step_ = Step::judged;
            return;
        }
        branch_ = std::string(firstLine(r.out));
        step_ = Step::unborn;
        return;
    case Step::unborn:
        // Unborn: git finds no such ref (status 1), not one whose commit
        // is missing, nor an answer it could not give.
        if (r.startError || r.interrupted || r.timedOut || r.stalled || r.status != 1)
            refusal_ = std::string(text::cloneNoHead);
        step_ = Step::judged;
        return;
    case Step::judged:
        return;
    }
}

}  // namespace zv::app
