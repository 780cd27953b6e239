/*
 * Finds what a repository holds that no remote does, by having git walk from the judged refs and
 * stop at what the remotes have. Offline, one walk stops at the trusted remote-tracking branches.
 * Online, the advertised ids are narrowed to those present here and a walk stops at them; tips
 * still missing are fetched for a second walk only if something was left unheld. judgesOf and
 * common belong together: one splits the ids over several commands, the other intersects what they
 * print. refsReaching then turns the unheld commits back into refs to report.
 */
#include "git/git_held.h"

#include <algorithm>

#include "git/git_runner.h"
#include "git/git_status.h"

namespace zv::app {
namespace {

// The places whose refs are copies of remotes, or belong to operations
// that are refused on their own (a stash, a bisect, a rebase).
constexpr std::string_view kUnjudgedPlaces[] = {"refs/remotes/", "refs/prefetch/",
                                                "refs/bisect/", "refs/rewritten/",
                                                "refs/worktree/"};
// Kept apart from the places above because it is a whole name, compared for equality: as a prefix
// it would also take in a ref such as "refs/stash-old".
constexpr std::string_view kStash = "refs/stash";

// At most this many rev-list commands at once.
constexpr size_t kParallel = 4;

// rev-list without replacement objects: a ref of refs/replace/ would
// otherwise stand in for the commit it replaces, and look held by the
// remote's history that reaches that commit.
std::vector<std::string> revList() { return {"git", "--no-replace-objects", "rev-list"}; }

// rev-list commands that start at `from` and reach none of `stop` and
// none of the ids: each of them takes a share of the ids, so that a
// commit is reached when every one prints it.
std::vector<std::vector<std::string>> judgesOf(const std::vector<std::string>& from,
                                               const std::vector<std::string>& stop,
                                               const std::vector<std::string>& ids) {
    std::vector<std::vector<std::string>> judges;
    // Everything after "--not" is excluded, so `from` has to come before it and `stop` and the ids
    // after it. An id that is not in this repository is skipped under --ignore-missing instead of
    // failing the command, which lets callers pass tips whose fetch may have failed.
    auto one = [&](const std::vector<std::string>& chunk) {
        std::vector<std::string> c = revList();
        c.emplace_back("--ignore-missing");
        c.insert(c.end(), from.begin(), from.end());
        c.emplace_back("--not");
        c.insert(c.end(), stop.begin(), stop.end());
        c.insert(c.end(), chunk.begin(), chunk.end());
        judges.push_back(std::move(c));
    };
    for (auto& chunk : inCommandLines(ids)) one(chunk);
    // With no ids there is still one command, which stops at `stop` alone. offlineUnheldArgs takes
    // element 0 of the result and depends on this.
    if (judges.empty()) one({});
    return judges;
}

// The commits that every one of the commands prints; none when one failed
// (its failure is in `failure`).
std::optional<std::set<std::string>> common(const GitRunner& git, const std::string& dir,
                                            std::vector<std::vector<std::string>> judges,
                                            uint64_t deadlineMs,
                                            std::optional<std::string>& failure) {
    // A commit reached by one share of the ids is missing from that command's output, so the
    // intersection drops it. If one command prints a, b, c and another b, c, d, only b and c are
    // reached by neither share.
    auto results = git.runAll(dir, std::move(judges), deadlineMs, kParallel);
    std::set<std::string> out;
    for (size_t i = 0; i < results.size(); i++) {
        if (childFailed(results[i])) {
            failure = childFailureText(results[i]);
            return std::nullopt;
        }
        std::set<std::string> these;
        for (const auto line : gitLines(results[i].out))
            if (!line.empty()) these.emplace(line);
        // The first output is taken whole: intersecting it with the empty starting set would leave
        // nothing.
        if (i == 0) {
            out = std::move(these);
        } else {
            std::set<std::string> both;
            for (const auto& id : out)
                if (these.count(id)) both.insert(id);
            out = std::move(both);
        }
    }
    return out;
}

}  // namespace

// "HEAD" gives false, as it does not start with "refs/"; refsReaching lets it in by name.
// judgedRevisions builds its exclusions from the same constants, so the refs walked and the refs
// reported stay in step when a place is added.
bool isJudgedRef(std::string_view name) {
    if (name == kStash || !name.starts_with("refs/")) return false;
    for (const auto place : kUnjudgedPlaces)
        if (name.starts_with(place)) return false;
    return true;
}

bool LocalRef::branchOrTag() const {
    return name == "HEAD" || name.starts_with("refs/heads/") || name.starts_with("refs/tags/");
}

// A ref to a commit has an empty peeled field, so its line reads "<id>  refs/heads/main commit "
// with two blanks after the id. Then `second` is `first` + 1 and the peeled id comes out empty. A
// line with no id, no second blank or nothing after it is skipped.
std::vector<LocalRef> parseLocalRefs(std::string_view out) {
    std::vector<LocalRef> refs;
    for (std::string_view line : gitLines(out)) {
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos || first == 0 || second + 1 >= line.size()) continue;
        // A ref's name holds no blank: the kinds follow it.
        std::string_view rest = line.substr(second + 1);
        const size_t nameEnd = rest.find(' ');
        const std::string_view name = rest.substr(0, nameEnd);
        std::string_view types = nameEnd == std::string_view::npos ? std::string_view() : rest.substr(nameEnd + 1);
        const size_t blank = types.find(' ');
        const std::string_view own = types.substr(0, blank);
        const std::string_view under = blank == std::string_view::npos ? std::string_view() : types.substr(blank + 1);
        // The kind under a tag wins over the tag's own: "tag commit" is stored as "commit", while
        // "commit " has nothing after its blank and keeps "commit".
        refs.push_back({std::string(name), std::string(line.substr(0, first)),
                        std::string(line.substr(first + 1, second - first - 1)),
                        std::string(under.empty() ? own : under)});
    }
    return refs;
}

// Just the prefix goes, so "refs/heads/feature/x" shows as "feature/x". A branch and a tag of the
// same name are shown alike, which is why the verdict carries the whole name beside the shown one
// for them.
std::string shownRefName(std::string_view name) {
    for (std::string_view prefix : {"refs/heads/", "refs/tags/"})
        if (name.starts_with(prefix) && name.size() > prefix.size())
            return std::string(name.substr(prefix.size()));
    return std::string(name);
}

std::vector<std::string> localRefsArgs() {
    return {"git", "for-each-ref",
            "--format=%(objectname) %(*objectname) %(refname) %(objecttype) %(*objecttype)"};
}

std::vector<std::string> lsRemoteArgs(const std::string& remote) { return {"git", "ls-remote", remote}; }

// Each line is an id, a tab and a ref name. Lines without a tab, or with nothing before it, are
// passed over, and an id named by several refs is kept once.
std::set<std::string> advertisedIds(std::string_view lsRemote) {
    std::set<std::string> ids;
    for (std::string_view line : gitLines(lsRemote)) {
        const size_t tab = line.find('\t');
        if (tab != std::string_view::npos && tab > 0) ids.emplace(line.substr(0, tab));
    }
    return ids;
}

// The lookup uses commit(), so an annotated tag is matched by the commit it peels to and not by
// its tag object, whose id a commit walk does not print.
std::vector<LocalRef> refsReaching(const std::vector<LocalRef>& refs,
                                   const std::set<std::string>& unheld) {
    std::vector<LocalRef> out;
    if (unheld.empty()) return out;
    for (const auto& r : refs)
        if ((r.name == "HEAD" || isJudgedRef(r.name)) && unheld.count(r.commit())) out.push_back(r);
    return out;
}

// Compares the tag object's own id, not the commit below it: a tag can be listed here although its
// commit is held. With no answers at all, every annotated tag is listed.
std::vector<std::string> unadvertisedTags(const std::vector<LocalRef>& refs,
                                          const std::vector<std::string_view>& answers) {
    std::set<std::string> ids;
    for (const auto a : answers) ids.merge(advertisedIds(a));
    std::vector<std::string> out;
    for (const auto& r : refs)
        if (r.annotatedTag() && !ids.count(r.object)) out.push_back(shownRefName(r.name));
    return out;
}

std::vector<RemoteRef> refsToFetch(const std::vector<RemoteRef>& advertised, std::string_view known,
                                   const std::vector<LocalRef>& local) {
    // These are views into the names in `local`, valid as long as that vector is left unchanged.
    std::set<std::string_view> names;
    for (const auto& r : local)
        if (isJudgedRef(r.name)) names.insert(r.name);
    std::vector<RemoteRef> out;
    for (auto& m : missingRefs(advertised, known))
        if (m.name.starts_with("refs/heads/") || m.name.starts_with("refs/tags/") ||
            names.count(m.name))
            out.push_back(std::move(m));
    return out;
}

// git applies --exclude patterns to the next --all or similar option and then forgets them. They
// must therefore come before --all, and they do not carry over to a --remotes or --all later in
// the same command.
std::vector<std::string> judgedRevisions() {
    std::vector<std::string> words = {"--exclude=" + std::string(kStash)};
    for (const auto place : kUnjudgedPlaces) words.push_back("--exclude=" + std::string(place) + "*");
    words.emplace_back("--all");
    return words;
}

std::vector<std::string> offlineUnheldArgs(const std::vector<std::string>& untrusted) {
    std::vector<std::string> stop;
    // Before --remotes, a pattern leaves out "refs/remotes/".
    for (const auto& name : untrusted) stop.push_back("--exclude=" + name + "/*");
    stop.emplace_back("--remotes");
    return judgesOf(judgedRevisions(), stop, {})[0];
}

std::optional<std::set<std::string>> unheldByTips(const std::vector<LocalRef>& branches,
                                                  const std::vector<LocalRef>& remoteTracking,
                                                  const std::vector<std::string>& untrusted,
                                                  bool more) {
    // git matches the names as patterns: one that holds a pattern's signs
    // is left to it.
    for (const auto& name : untrusted)
        if (name.find_first_of("*?[\\") != std::string::npos) return std::nullopt;
    // The slash after the remote's name in the test below keeps an untrusted "origin" from also
    // covering "origin2". Held tips are views into `remoteTracking`.
    std::set<std::string_view> held;
    for (const auto& r : remoteTracking) {
        bool trusted = true;
        for (const auto& name : untrusted)
            trusted = trusted && !r.name.starts_with("refs/remotes/" + name + "/");
        if (trusted) held.insert(r.commit());
    }
    // Two cases are settled without a walk: every tip is held, giving an empty set, or there are
    // no held tips and no unread ones, giving every tip. With branch tips a and b and only a held,
    // b may be an ancestor of a, so the answer is none.
    std::set<std::string> unheld;
    for (const auto& b : branches)
        if (!held.count(b.commit())) unheld.insert(b.commit());
    // A tip that is no remote's may still lie below one.
    if (!unheld.empty() && (!held.empty() || more)) return std::nullopt;
    return unheld;
}

HeldVerdict judgeHeld(const GitRunner& git, const std::string& dir, const HeldQuestion& q,
                      uint64_t deadlineMs) {
    HeldVerdict v;
    std::vector<LocalRef> refs = q.refs;
    // With no peeled id and no type, the detached head counts as a commit, and being last it is
    // reported after the other refs.
    if (q.detachedHead) refs.push_back({"HEAD", *q.detachedHead, {}, {}});
    for (const auto& r : refs) v.annotatedTags += r.annotatedTag();
    // HEAD is one of --all's, detached or not.
    const std::vector<std::string> from = judgedRevisions();
    std::optional<std::set<std::string>> unheld;
    std::vector<std::string> known;  // the remotes' tips known here, online
    std::set<std::string> advertised;  // online: every id an answer names
    for (const auto& r : q.remotes)
        if (r.answer) advertised.merge(advertisedIds(*r.answer));
    // A walk of commits never prints a tree or blob, so these are settled by id alone. For a tag
    // over a blob, the tag object or the blob being advertised is enough.
    for (const auto& r : refs) {
        if (!isJudgedRef(r.name) || !r.namesContents()) continue;
        if (q.offline)
            v.uncheckedContents.push_back(shownRefName(r.name));
        else if (!advertised.count(r.object) && !advertised.count(r.peeled))
            v.unheldContents.push_back(shownRefName(r.name));
    }
    if (q.offline) {
        unheld = common(git, dir, {offlineUnheldArgs(q.untrusted)}, deadlineMs, v.failure);
    } else {
        // Indexed like q.remotes, so that the fetch further down goes to the remote that
        // advertised the tip. A remote that gave no answer keeps an empty list.
        std::vector<std::vector<RemoteRef>> held(q.remotes.size());
        std::vector<std::string> ids;
        std::vector<std::string_view> answers;
        for (size_t i = 0; i < q.remotes.size(); i++) {
            if (!q.remotes[i].answer) continue;
            answers.push_back(*q.remotes[i].answer);
            held[i] = parseLsRemote(*q.remotes[i].answer);
            for (const auto& r : held[i]) ids.push_back(r.id);
        }
        v.unadvertisedTags = unadvertisedTags(refs, answers);
        // Remotes often advertise the same ids. Sorting first is required, as unique drops only
        // neighbouring duplicates.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // The tips known here judge first; the others cannot reach a local
        // commit without being fetched.
        std::string knownText;
        std::vector<std::vector<std::string>> probes;
        for (auto& chunk : inCommandLines(ids)) {
            std::vector<std::string> probe = revList();
            // --no-walk prints the named commits without their ancestors, and --ignore-missing
            // drops ids absent here, so the output is the advertised commits this repository
            // already has.
            probe.insert(probe.end(), {"--no-walk", "--ignore-missing"});
            probe.insert(probe.end(), chunk.begin(), chunk.end());
            probes.push_back(std::move(probe));
        }
        // One that fails knows fewer: more is judged unheld, nothing held.
        for (auto& r : git.runAll(dir, std::move(probes), deadlineMs, kParallel)) knownText += r.out;
        for (const auto line : gitLines(knownText))
            if (!line.empty()) known.emplace_back(line);
        // If no advertised tip is known here, nothing stops this walk and every commit the judged
        // refs reach counts as unheld until the fetch below.
        unheld = common(git, dir, judgesOf(from, {}, known), deadlineMs, v.failure);
        if (unheld && !unheld->empty()) {
            bool fetched = false;
            for (size_t i = 0; i < q.remotes.size(); i++) {
                std::vector<std::string> names;
                for (const auto& m : refsToFetch(held[i], knownText, refs)) {
                    names.push_back(m.name);
                    // Added before the fetch has run: if it fails, the id is still missing and the
                    // second walk ignores it.
                    known.push_back(m.id);
                }
                for (auto& chunk : inCommandLines(names)) {
                    // The empty --refmap makes git disregard the configured refspecs, so names
                    // given without a destination update no remote-tracking branch; --no-tags
                    // keeps tags from being created along the way.
                    std::vector<std::string> fetch = {"git", "fetch", "--progress", "--quiet",
                                                      "--no-tags", "--no-prune", "--no-prune-tags",
                                                      "--refmap=", q.remotes[i].fetchBy};
                    fetch.insert(fetch.end(), chunk.begin(), chunk.end());
                    // A fetch that fails leaves those tips unknown: they hold
                    // nothing. Its progress is its activity.
                    (void)git.run({git.remoteSpec(dir, std::move(fetch), q.remotes[i].env,
                                                  {int64_t(deadlineMs / 1000), q.stallSeconds})},
                                  1, [](size_t, ChildResult&&) -> std::optional<ChildSpec> {
                                      return std::nullopt;
                                  });
                    fetched = true;
                }
            }
            if (fetched) {
                // The second walk replaces the first result altogether, so a failure in it leaves
                // no verdict on commits even though the first walk succeeded.
                std::sort(known.begin(), known.end());
                known.erase(std::unique(known.begin(), known.end()), known.end());
                unheld = common(git, dir, judgesOf(from, {}, known), deadlineMs, v.failure);
            }
        }
    }
    if (!unheld) return v;
    v.unheld = unheld->size();
    for (const auto& r : refsReaching(refs, *unheld))
        if (r.branchOrTag()) v.branchesAndTags.push_back({r.name, shownRefName(r.name)});
        else v.otherRefs.push_back(shownRefName(r.name));
    if (v.unheld) return v;
    // What only a reflog reaches: no ref at all holds it, nor a remote.
    std::optional<std::string> failure;
    // --all has no exclusions here, so a stash or a remote-tracking branch also keeps a commit out
    // of the count. Offline `known` is empty and the refs alone decide. A failure stays in the
    // local variable: the count remains 0 and the verdict is returned without a failure.
    auto lost = common(git, dir, judgesOf({"--reflog"}, {"--all"}, known), deadlineMs, failure);
    if (lost) v.reflogOnly = lost->size();
    return v;
}

}  // namespace zv::app
