/*
 * Turns text that git has printed into counts, names and causes, without running git or keeping
 * anything between calls. parseGitStatus takes the status output line by line and picks a reader
 * by the first character; header and entry then fill the one GitStatus it returns. failureCause
 * and lastErrorLine search the tail of standard error instead, while unpushedRefs and
 * worktreeCount go through the lines helper. Text that does not fit the expected shape is skipped,
 * so a field it would have filled keeps its default.
 */
#include "app/git_status.h"

#include <charconv>
#include <set>

namespace zv::app {
namespace {

// The whole text must be one decimal number that fits: "", "12x" and an overflow give none.
// from_chars takes a minus but no plus, so callers cut the sign off first.
std::optional<int64_t> number(std::string_view s) {
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// "# branch.ab +<ahead> -<behind>"
void aheadBehind(std::string_view v, GitStatus& st) {
    const size_t blank = v.find(' ');
    if (blank == std::string_view::npos || v.size() < 2 || v[0] != '+' || v[blank + 1] != '-')
        return;
    // For "+2 -5" the blank is at 2, so the digits are "2" from position 1 and "5" from position
    // 4.
    const auto ahead = number(v.substr(1, blank - 1));
    const auto behind = number(v.substr(blank + 2));
    // Both counts are set or neither, so a reader never sees one without the other.
    if (!ahead || !behind) return;
    st.ahead = ahead;
    st.behind = behind;
}

void header(std::string_view line, GitStatus& st) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view key = line.substr(0, blank), v = line.substr(blank + 1);
    if (key == "branch.oid") {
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
    // The length check covers the reads of positions 2 and 3 below. "1 .M" adds to changed only
    // and "1 MM" to both counts, so their sum can exceed the number of files.
    if (line.size() < 4 || line[1] != ' ') return;
    if (line[2] != '.') st.staged++;
    if (line[3] != '.') st.changed++;
}

// The lines of git's output, without their line ends.
std::vector<std::string_view> lines(std::string_view text) {
    // The pieces are views into `text`, which must outlive them. Empty lines are kept, but a line
    // feed at the very end starts no further line: "a\n" gives one.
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

}  // namespace

GitStatus parseGitStatus(std::string_view porcelain) {
    GitStatus st;
    while (!porcelain.empty()) {
        const size_t lf = porcelain.find('\n');
        std::string_view line = porcelain.substr(0, lf);
        porcelain.remove_prefix(lf == std::string_view::npos ? porcelain.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Every kind of line handled below has a blank after its first character; this also lets
        // line.substr(2) be taken without a further check.
        if (line.size() < 2 || line[1] != ' ') continue;
        switch (line[0]) {
        case '#':
            header(line.substr(2), st);
            break;
        case '1':
        case '2':
            entry(line, st);
            break;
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

// The order decides when several phrases occur: the caller's own time-out beats any text, then
// credentials, time-outs and fast-forward. The phrases are matched in exactly this letter case,
// and `dirty` is never returned from here.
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

std::string lastErrorLine(std::string_view errTail) {
    std::string last, lastError;
    while (!errTail.empty()) {
        const size_t lf = errTail.find('\n');
        std::string_view line = errTail.substr(0, lf);
        errTail.remove_prefix(lf == std::string_view::npos ? errTail.size() : lf + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Carriage returns at the end are already gone, so the last one left stands before the
        // newest state: "10%\r50%\r" gives "50%". Were they still there, the cut would leave
        // nothing.
        if (const size_t cr = line.rfind('\r'); cr != std::string_view::npos)
            line.remove_prefix(cr + 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (line.empty()) continue;
        last = std::string(line);
        // A later error line replaces an earlier one, and ordinary lines after it change only
        // `last`.
        if (line.starts_with("fatal:") || line.starts_with("error:")) lastError = last;
    }
    return lastError.empty() ? last : lastError;
}

std::vector<std::string> unpushedRefs(std::string_view unpushed, std::string_view refs) {
    // Holds views into `unpushed`, so no id is copied.
    std::set<std::string_view> commits;
    for (std::string_view line : lines(unpushed))
        if (!line.empty()) commits.insert(line);
    std::vector<std::string> out;
    if (commits.empty()) return out;
    for (std::string_view line : lines(refs)) {
        const size_t first = line.find(' ');
        // A missing first blank is passed on as npos, so the one check below catches a line with
        // either blank missing.
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view object = line.substr(0, first);
        const std::string_view peeled = line.substr(first + 1, second - first - 1);
        std::string_view name = line.substr(second + 1);
        // An annotated tag is judged by the commit it points to, since its own id is that of the
        // tag object. "a1  refs/heads/main" has two blanks in a row, so `peeled` is empty and "a1"
        // is looked up.
        if (!commits.count(peeled.empty() ? object : peeled)) continue;
        // Only one prefix is cut: without the break, a branch called "refs/tags/x" would lose part
        // of its own name. A name with neither prefix is given whole.
        for (std::string_view prefix : {"refs/heads/", "refs/tags/"}) {
            if (name.substr(0, prefix.size()) != prefix) continue;
            name.remove_prefix(prefix.size());
            break;
        }
        out.emplace_back(name);
    }
    return out;
}

size_t worktreeCount(std::string_view porcelain) {
    size_t n = 0;
    // "worktree " is 9 characters long, and each line starting with it adds one; shorter lines
    // just compare unequal.
    for (std::string_view line : lines(porcelain)) n += line.substr(0, 9) == "worktree ";
    return n;
}

}  // namespace zv::app
