/*
 * Builds the argument lists for git commands and turns what git prints into plain values: counts,
 * commit ids, paths and failure causes. Nothing here starts a process or touches the disk; callers
 * run the commands and pass the text in, and pathsInTheWay asks about the disk through the two
 * functions it is given. An argument builder and its reader belong together, since the flags fix
 * the line layout that the reader takes apart. The readers keep no state between calls, and
 * several split their input with gitLines, whose views point into that input.
 */
#include "git/git_status.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "util/path_text.h"

namespace zv::app {
namespace {

// The whole text must be a number: "12" gives 12, while "12x", an empty text or a value too large
// for 64 bits gives none. from_chars takes no leading blank or "+", so callers cut such signs off
// first.
std::optional<int64_t> number(std::string_view s) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// "# branch.ab +<ahead> -<behind>"
void aheadBehind(std::string_view v, GitStatus& st) {
    // With "+2 -1" the blank is at 2, so ahead is read from the one character at 1 and behind from
    // 4 onwards, past the blank and the minus.
    const size_t blank = v.find(' ');
    if (blank == std::string_view::npos || v.size() < 2 || v[0] != '+' || v[blank + 1] != '-')
        return;
    const auto ahead = number(v.substr(1, blank - 1));
    const auto behind = number(v.substr(blank + 2));
    // Both counts are set or neither is, so a half-readable line leaves the status as if there
    // were no upstream counts.
    if (!ahead || !behind) return;
    st.ahead = ahead;
    st.behind = behind;
}

void header(std::string_view line, GitStatus& st) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view key = line.substr(0, blank), v = line.substr(blank + 1);
    if (key == "branch.oid") {
        // Git writes these bracketed words where there is no commit or no branch; leaving the
        // field unset keeps them from being taken for a real id or name.
        if (v != "(initial)") st.head = std::string(v);
    } else if (key == "branch.head") {
        if (v != "(detached)") st.branch = std::string(v);
    } else if (key == "branch.upstream") {
        st.upstream = std::string(v);
    } else if (key == "branch.ab") {
        aheadBehind(v, st);
    } else if (key == "stash") {
        st.stashes = number(v).value_or(0);
    }
}

// "1 XY ...", "2 XY ...": X is the index's side, Y the work tree's.
void entry(std::string_view line, GitStatus& st) {
    // An entry can count on both sides: "1 MM ..." adds to staged and to changed, "1 .M ..." to
    // changed alone, because "." marks a side without a change.
    if (line.size() < 4 || line[1] != ' ') return;
    if (line[2] != '.') st.staged++;
    if (line[3] != '.') st.changed++;
}

}  // namespace

// The views point into `text`, which must outlive them. Empty lines inside the text are kept, but
// a final line end adds none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> gitLines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
    }
    return out;
}


// Untracked::asSet adds no flag, which leaves the choice to the repository's settings. Without
// --show-stash git prints no stash header, and GitStatus::stashes then stays 0.
std::vector<std::string> statusArgs(StatusQuestion q) {
    std::vector<std::string> args{"git", "status", "--porcelain=v2", "--branch"};
    if (q.stashes) args.push_back("--show-stash");
    if (q.untracked == Untracked::no) args.push_back("--untracked-files=no");
    if (q.untracked == Untracked::normal) args.push_back("--untracked-files=normal");
    if (q.everySubmodule) args.push_back("--ignore-submodules=none");
    return args;
}

GitStatus parseGitStatus(std::string_view porcelain) {
    GitStatus st;
    while (!porcelain.empty()) {
        const size_t lf = porcelain.find('\n');
        std::string_view line = porcelain.substr(0, lf);
        porcelain.remove_prefix(lf == std::string_view::npos ? porcelain.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The record types read below are one character and a blank; checking that here lets
        // header take the rest of the line from position 2.
        if (line.size() < 2 || line[1] != ' ') continue;
        switch (line[0]) {
        case '#':
            header(line.substr(2), st);
            break;
        case '1':
        case '2':
            entry(line, st);
            break;
        // Unmerged entries are counted apart and add nothing to staged or changed, though they
        // carry two state letters too.
        case 'u':
            st.conflicts++;
            break;
        case '?':
            st.untracked++;
            break;
        default:  // '!' (ignored) and what later versions add
            break;
        }
    }
    return st;
}

// The order decides when several phrases are in the tail: the caller's own timeout wins, then
// credentials, then git's timeout words, then a refused fast-forward. The search is case-sensitive
// and matches anywhere in the tail.
FailureCause failureCause(std::string_view errTail, bool timedOut) {
    if (timedOut) return FailureCause::timedOut;
    auto has = [&](std::string_view what) { return errTail.find(what) != std::string_view::npos; };
    // git's words when it needs a user name, a password or a key that
    // nobody may be asked for.
    for (auto what : {"terminal prompts disabled", "could not read Username",
                      "could not read Password", "Authentication failed",
                      "Permission denied (publickey", "HTTP Basic: Access denied"})
        if (has(what)) return FailureCause::credentials;
    for (auto what : {"Operation too slow", "timed out", "Timed out", "Connection timed out"})
        if (has(what)) return FailureCause::timedOut;
    for (auto what : {"Not possible to fast-forward", "not possible to fast-forward"})
        if (has(what)) return FailureCause::notFastForward;
    return FailureCause::other;
}

FailureCause failureCause(const ChildResult& r) {
    // A start error is looked at first, so the other fields of the result do not matter for a
    // child that never ran.
    if (r.startError) return FailureCause::other;
    return failureCause(r.errTail, r.timedOut || r.stalled);
}

std::string lastErrorLine(std::string_view errTail) {
    std::string last, lastError;
    while (!errTail.empty()) {
        const size_t lf = errTail.find('\n');
        std::string_view line = errTail.substr(0, lf);
        errTail.remove_prefix(lf == std::string_view::npos ? errTail.size() : lf + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Progress output redraws a line with carriage returns. Those at the end are already gone,
        // so the last one left stands before the newest state: "10%\r100%\r" becomes "100%".
        if (const size_t cr = line.rfind('\r'); cr != std::string_view::npos)
            line.remove_prefix(cr + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty()) continue;
        last = std::string(line);
        // Both candidates are carried along in one pass; a later "fatal:" or "error:" line
        // replaces an earlier one, and plain text after it does not.
        if (line.starts_with("fatal:") || line.starts_with("error:")) lastError = last;
    }
    return lastError.empty() ? last : lastError;
}

std::vector<std::string> unpushedRefs(std::string_view unpushed, std::string_view refs) {
    // The set holds views into `unpushed`, so lookups need no copies of the ids; they stay valid
    // because the caller's text outlives this call.
    std::set<std::string_view> commits;
    for (std::string_view line : gitLines(unpushed))
        if (!line.empty()) commits.insert(line);
    std::vector<std::string> out;
    if (commits.empty()) return out;
    for (std::string_view line : gitLines(refs)) {
        const size_t first = line.find(' ');
        // A branch has an empty second id and so two blanks in a row: in "c1  refs/heads/main"
        // they are at 2 and 3, which makes `peeled` empty and starts the name at 4. Splitting on
        // runs of blanks would lose that column.
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view object = line.substr(0, first);
        const std::string_view peeled = line.substr(first + 1, second - first - 1);
        std::string_view name = line.substr(second + 1);
        // An annotated tag's own id names the tag object, which is not in a list of commits, so
        // the commit it points at is compared instead.
        if (!commits.count(peeled.empty() ? object : peeled)) continue;
        for (std::string_view prefix : {"refs/heads/", "refs/tags/"}) {
            if (name.substr(0, prefix.size()) != prefix) continue;
            name.remove_prefix(prefix.size());
            // At most one prefix is taken off, so a branch whose own name begins with "refs/tags/"
            // keeps that part.
            break;
        }
        out.emplace_back(name);
    }
    return out;
}

size_t worktreeCount(std::string_view porcelain) {
    size_t n = 0;
    // A line that begins with the nine characters "worktree " adds 1, any other adds 0; the
    // attribute lines of a block are thereby passed over.
    for (std::string_view line : gitLines(porcelain)) n += line.substr(0, 9) == "worktree ";
    return n;
}

}  // namespace zv::app

namespace zv::app {
namespace {

// A line of the setup trace: "<time> <file>:<line> <blanks>setup: <what>";
// gives <what>, or none for any other line.
std::optional<std::string_view> setupTraceLine(std::string_view line) {
    // The checks on the digit, the colon in the second word and the "setup: " label keep git's
    // ordinary messages from being taken for trace lines. "10:00 trace.c:5   setup: cwd: /p" gives
    // "cwd: /p", a view into the given line.
    if (line.empty() || line[0] < '0' || line[0] > '9') return std::nullopt;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    size_t at = line.find(' ', blank + 1);
    if (at == std::string_view::npos || line.substr(blank + 1, at - blank - 1).find(':') ==
                                            std::string_view::npos)
        return std::nullopt;
    while (at < line.size() && line[at] == ' ') at++;
    constexpr std::string_view kSetup = "setup: ";
    if (line.substr(at, kSetup.size()) != kSetup) return std::nullopt;
    return line.substr(at + kSetup.size());
}

// The trace writes "\\", "\n" and "\r" for those characters of a path.
std::string unquoteTrace(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // A backslash takes the next character with it, so an escaped backslash followed by "n"
        // stays a backslash and an "n" and does not become a line feed. A lone backslash at the
        // very end is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

}  // namespace

bool sameFolderText(std::string_view a, std::string_view b, bool windows) {
    const auto family = windows ? util::PathFamily::windows : util::PathFamily::posix;
    return util::sameName(util::withoutEndSeparators(a, family),
                          util::withoutEndSeparators(b, family), family);
}

// Walks the trace as a small state machine: `worktree` is set only between a block's worktree line
// and its cwd line, and the cwd line decides whether the block is the one asked about. `gitDir` is
// left untouched when the answer is none.
std::optional<bool> tracedOwnWorkTree(std::string_view errTail, std::string_view folder,
                                      bool windows, std::string* gitDir) {
    // A block: git_dir, git_common_dir, worktree, cwd, prefix, in that
    // order; a git that git started (a submodule's status) writes its own.
    std::optional<std::string> worktree;
    std::string dir;
    for (std::string_view line : gitLines(errTail)) {
        const auto what = setupTraceLine(line);
        if (!what) continue;
        if (what->starts_with("git_dir: ")) {
            // A new block begins here, so a work tree left from a block that was cut short must
            // not be paired with this block's cwd.
            worktree.reset();
            dir = unquoteTrace(what->substr(9));
        } else if (what->starts_with("worktree: ")) {
            worktree = unquoteTrace(what->substr(10));
        } else if (what->starts_with("cwd: ") && worktree) {
            if (sameFolderText(unquoteTrace(what->substr(5)), folder, windows)) {
                if (gitDir) *gitDir = dir;
                // "(null)" is what the trace prints when git took no work tree; it is a block for
                // this folder all the same, so the answer is false and not none.
                return *worktree != "(null)" && sameFolderText(*worktree, folder, windows);
            }
            // This block belongs to a process in another folder, such as a submodule's status;
            // forgetting its work tree makes the search go on with the next full block.
            worktree.reset();
        }
    }
    return std::nullopt;
}

std::string withoutSetupTrace(std::string_view errTail) {
    std::string out;
    for (std::string_view line : gitLines(errTail)) {
        if (setupTraceLine(line)) continue;
        // Kept lines all end in "\n" in the result, also those that had "\r\n" or, at the end of
        // the tail, no line end.
        out.append(line).push_back('\n');
    }
    return out;
}

std::vector<std::string> toplevelArgs() {
    // The order of the two questions is the order of the answer's lines, which parseTopLevel reads
    // by position.
    return {"git", "rev-parse", "--show-toplevel", "--git-dir"};
}

std::optional<TopLevel> parseTopLevel(std::string_view out) {
    const auto lines = gitLines(out);
    if (lines.empty()) return std::nullopt;
    TopLevel t;
    t.workTree = std::string(lines[0]);
    if (lines.size() > 1) t.gitDir = std::string(lines[1]);
    return t;
}

// The keys of settingsArgs: the words quietGitEnv reads, push.default,
// and each remote's addresses and refspecs.
constexpr std::string_view kSettingsKeys =
    "core\\.sshcommand|http\\.lowspeedlimit|push\\.default|remote\\..*\\.(url|fetch)";

std::vector<std::string> settingsArgs() {
    // The keys are in lower case because git matches the pattern against section and variable
    // names it has lowercased; a remote's name between the dots keeps its case. isSettingsKey
    // tests the same keys by hand, so a change to the pattern needs one there too.
    return {"git", "config", "--get-regexp", "^(" + std::string(kSettingsKeys) + ")$"};
}

bool isSettingsKey(std::string_view key) {
    if (key == "core.sshcommand" || key == "http.lowspeedlimit" || key == "push.default")
        return true;
    if (!key.starts_with("remote.")) return false;
    // "remote." with ".url" is 11 characters and with ".fetch" 13, so a longer key has a name
    // between them. The length test also turns down "remote.url", where one dot would serve both
    // ends.
    return (key.ends_with(".url") && key.size() > 11) || (key.ends_with(".fetch") && key.size() > 13);
}

std::vector<std::string> sharedSettingsArgs() {
    return {"git", "config", "--show-scope", "--get-regexp",
            "^(" + std::string(kSettingsKeys) + "|includeif\\..*)$"};
}

std::vector<std::string> fetchArgs(bool prune) {
    // The prune choice is given either way, and tag pruning is turned off by name, because a
    // setting such as fetch.prune or fetch.pruneTags would otherwise decide.
    return {"git", "fetch", prune ? "--prune" : "--no-prune", "--no-prune-tags"};
}

std::vector<std::string> upstreamArgs() {
    // "^{commit}" makes git resolve the upstream down to a commit, and --quiet keeps it from
    // printing an error when the name does not resolve.
    return {"git", "rev-parse", "--verify", "--quiet", "@{u}^{commit}"};
}

std::vector<std::string> fastForwardArgs(const std::string& to) {
    return {"git", "merge", "--ff-only", "--no-edit", to};
}

std::vector<std::string> nameStatusArgs(const std::string& from, const std::string& to) {
    // parseNameStatus relies on both flags: without renames an entry has exactly one path (a
    // rename shows as a D and an A), and -z ends fields with a NUL and leaves unusual characters
    // in paths unquoted.
    return {"git", "diff", "--name-status", "--no-renames", "-z", from, to};
}

std::vector<std::string> remoteBranchesArgs() {
    return {"git", "for-each-ref", "--format=%(objectname) %(refname)", "refs/remotes"};
}

std::vector<std::string> leftRightArgs(const std::string& a, const std::string& b) {
    // Three dots ask for the commits reachable from one side but not both; --left-right splits the
    // count into a's and b's, in that order.
    return {"git", "rev-list", "--left-right", "--count", a + "..." + b};
}

RemoteSettings parseRemoteSettings(std::string_view config) {
    RemoteSettings r;
    for (std::string_view line : gitLines(config)) {
        if (line.starts_with("push.default ")) r.pushDefault = std::string(line.substr(13));
        // "remote.<name>.url <url>", "remote.<name>.fetch <refspec>": the
        // name may hold dots and blanks, a refspec none
        if (!line.starts_with("remote.")) continue;
        if (line.find(".url ") != std::string_view::npos) r.hasRemote = true;
        // The last blank is the split, since the remote's name may hold blanks and the refspec
        // cannot.
        const size_t blank = line.rfind(' ');
        if (!line.substr(0, blank).ends_with(".fetch")) continue;
        std::string_view spec = line.substr(blank + 1);
        if (spec.starts_with("+")) spec.remove_prefix(1);
        if (spec.starts_with("^")) continue;  // leaves refs out: writes nothing
        const size_t colon = spec.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view dst = spec.substr(colon + 1);
        if (!dst.empty() && !dst.starts_with("refs/remotes/")) r.pruneIsSafe = false;
    }
    return r;
}

std::vector<PathChange> parseNameStatus(std::string_view z) {
    std::vector<PathChange> out;
    while (!z.empty()) {
        const size_t end = z.find('\0');
        const std::string_view status = z.substr(0, end);
        // A status without its NUL has no path after it, so the rest is dropped. "A\0a/b\0D\0c\0"
        // gives {A, a/b} and {D, c}.
        if (end == std::string_view::npos) break;
        z.remove_prefix(end + 1);
        const size_t pathEnd = z.find('\0');
        const std::string_view path = z.substr(0, pathEnd);
        z.remove_prefix(pathEnd == std::string_view::npos ? z.size() : pathEnd + 1);
        if (status.empty() || path.empty()) continue;
        out.push_back({status[0], std::string(path)});
    }
    return out;
}

std::vector<std::string> pathsInTheWay(const std::vector<PathChange>& incoming,
                                       const KindAt& kindAt, const FilesBelow& filesBelow,
                                       bool foldCase) {
    // Only deletions are compared through this key; the paths given back keep the spelling they
    // have in `incoming` or on disk.
    auto key = [&](const std::string& path) {
        return foldCase ? util::nameKey(path, util::PathFamily::windows) : path;
    };
    // The deletions are gathered in a pass of their own, because an added path may come before the
    // deletion that makes room for it.
    std::set<std::string> deletedKeys, seen, inTheWay;
    for (const auto& c : incoming)
        if (c.status == 'D') deletedKeys.insert(key(c.path));
    auto deleted = [&](const std::string& path) { return deletedKeys.count(key(path)) > 0; };
    for (const auto& c : incoming) {
        // Other letters concern paths that git already tracks, and the work tree is taken to have
        // no changes in those, so nothing untracked can be lost there.
        if (c.status != 'A') continue;
        // The folders the new path needs: a file or link at one of them is
        // in the way unless git tracks it (and then the change deletes it).
        bool below = true;
        for (size_t slash = c.path.find('/'); slash != std::string::npos;
             slash = c.path.find('/', slash + 1)) {
            const std::string folder = c.path.substr(0, slash);
            // Many added paths share folders; remembering them asks the disk about a folder once.
            if (!seen.insert(folder).second) continue;
            const OnDisk kind = kindAt(folder);
            if (kind == OnDisk::dir) continue;
            if (kind == OnDisk::file && !deleted(folder)) inTheWay.insert(folder);
            // The folder is missing or is a file, so nothing can lie at the path below it and the
            // check of the path itself is skipped. When a commit turns file "a" into "a/b", "a" is
            // found as a file but is among the deletions, so it is not reported.
            below = false;
            break;
        }
        if (!below) continue;
        const OnDisk kind = kindAt(c.path);
        if (kind == OnDisk::file) {
            if (!deleted(c.path)) inTheWay.insert(c.path);
        } else if (kind == OnDisk::dir) {
            // A folder stands where a file is to go: the files in it that the change does not
            // delete are reported, not the folder itself, and an empty folder adds nothing.
            for (const std::string& f : filesBelow(c.path))
                if (!deleted(f)) inTheWay.insert(f);
        }
    }
    // The set gives the sorted order and drops repeats.
    return {inTheWay.begin(), inTheWay.end()};
}

// Both texts become maps from short name to commit, which are then compared both ways: the first
// loop finds new and moved branches, the second those that went. If origin/main goes from a1 to
// b2, the result is {origin/main, a1, b2}.
std::vector<MovedRef> movedRefs(std::string_view before, std::string_view after) {
    auto read = [](std::string_view text) {
        std::map<std::string, std::string> refs;
        for (std::string_view line : gitLines(text)) {
            const size_t blank = line.find(' ');
            if (blank == std::string_view::npos) continue;
            std::string_view name = line.substr(blank + 1);
            constexpr std::string_view kRemotes = "refs/remotes/";
            if (!name.starts_with(kRemotes) || name.ends_with("/HEAD")) continue;
            name.remove_prefix(kRemotes.size());
            refs[std::string(name)] = std::string(line.substr(0, blank));
        }
        return refs;
    };
    const auto was = read(before), is = read(after);
    std::vector<MovedRef> out;
    for (const auto& [name, id] : is) {
        const auto it = was.find(name);
        if (it == was.end())
            out.push_back({name, "", id});
        else if (it->second != id)
            out.push_back({name, it->second, id});
    }
    for (const auto& [name, id] : was)
        if (!is.count(name)) out.push_back({name, id, ""});
    // The branches that went were added after the others, so the list is in name order only after
    // this sort.
    std::sort(out.begin(), out.end(),
              [](const MovedRef& a, const MovedRef& b) { return a.name < b.name; });
    return out;
}

// Git prints the counts as "3\t5\n", which gives 3 and 5. The line end has to go first because
// number() refuses trailing characters.
std::optional<std::pair<int64_t, int64_t>> parseLeftRight(std::string_view out) {
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.remove_suffix(1);
    const size_t tab = out.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const auto left = number(out.substr(0, tab));
    const auto right = number(out.substr(tab + 1));
    if (!left || !right) return std::nullopt;
    return std::make_pair(*left, *right);
}

}  // namespace zv::app
