/*
 * Turns text that git printed, or keeps in its files, into plain structs, and builds the argument
 * lists of the push commands. Nothing here starts a child or opens a file: callers hand in the
 * text. A line without the expected shape is in general passed over, so it costs its own entry and
 * not the whole answer. For a push, pushTargetArgs asks, parsePushTarget reads the reply,
 * sameNameArgs serves the case it marks with sameName, and pushRefusal reads the error text when
 * the push fails.
 */
#include "git/git_refs.h"

#include <charconv>
#include <set>

#include "core/texts.h"
#include "git/git_status.h"
#include "util/path_text.h"

namespace zv::app {
namespace {

// ASCII ranges only, so the locale has no say and a byte above 127 is no letter.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A path in double quotes as git writes one: backslash escapes and octal
// bytes. None when the quoting is broken.
std::optional<std::string> unquoted(std::string_view q) {
    // The size test comes first because a lone quote is both front and back, and its size less 2
    // would wrap around.
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
    q = q.substr(1, q.size() - 2);
    std::string out;
    for (size_t i = 0; i < q.size(); i++) {
        if (q[i] != '\\') {
            out += q[i];
            continue;
        }
        // A backslash that ends the content has nothing to escape, so the quoting is broken.
        if (++i >= q.size()) return std::nullopt;
        const char c = q[i];
        switch (c) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case '\\':
        case '"': out += c; break;
        default:
            // An octal escape has exactly three digits, the first at most 3, so that the value
            // fits in one byte: \377 is 255.
            if (c < '0' || c > '3' || q.size() - i < 3) return std::nullopt;
            {
                int v = 0;
                for (size_t k = 0; k < 3; k++) {
                    const char d = q[i + k];
                    if (d < '0' || d > '7') return std::nullopt;
                    // For \303 the value goes 3, 24, 195: one byte, which may be just a part of a
                    // UTF-8 character.
                    v = v * 8 + (d - '0');
                }
                out += char(v);
                // Two steps here and one by the loop pass the three digits.
                i += 2;
            }
        }
    }
    return out;
}

}  // namespace

std::vector<RemoteUrls> parseRemotes(std::string_view remoteV) {
    std::vector<RemoteUrls> out;
    for (std::string_view line : gitLines(remoteV)) {
        const size_t tab = line.find('\t');
        // Searched from the end, so an address that itself holds " (" stays whole.
        const size_t open = line.rfind(" (");
        if (tab == std::string_view::npos || open == std::string_view::npos || open < tab) continue;
        const std::string_view name = line.substr(0, tab);
        const std::string_view url = line.substr(tab + 1, open - tab - 1);
        const std::string_view kind = line.substr(open);
        RemoteUrls* r = nullptr;
        for (auto& have : out)
            if (have.name == name) r = &have;
        if (!r) {
            out.push_back({std::string(name), {}, {}});
            // The pointer is good for this line only: a later push_back may move the elements, so
            // each line looks its remote up anew.
            r = &out.back();
        }
        // A later line of the same kind replaces the earlier one, so of several push addresses the
        // last is kept.
        if (kind == " (fetch)") r->fetch = std::string(url);
        else if (kind == " (push)") r->push = std::string(url);
    }
    // Waits until every line is read, since the two addresses of a remote come on separate lines.
    for (auto& r : out) {
        if (r.fetch.empty()) r.fetch = r.push;
        if (r.push.empty()) r.push = r.fetch;
    }
    return out;
}

std::optional<std::string> localPathOfUrl(std::string_view url, bool windows) {
    constexpr std::string_view kFile = "file://";
    if (url.substr(0, kFile.size()) == kFile) {
        std::string_view path = url.substr(kFile.size());
        // "file:///C:/x" on Windows.
        if (windows && path.size() >= 3 && path[0] == '/' && isAlpha(path[1]) && path[2] == ':')
            path.remove_prefix(1);
        return std::string(path);
    }
    if (url.find("://") != std::string_view::npos) return std::nullopt;
    // Must be known before the colon rule below, which would take "C:/x" for a path on a host
    // named C. Without `windows` it is taken just so.
    const bool drive = windows && url.size() >= 2 && isAlpha(url[0]) && url[1] == ':';
    if (!drive) {
        // "host:path": a colon before any slash reaches another machine.
        const size_t colon = url.find(':');
        const size_t slash = util::firstSeparatorAt(
            url, windows ? util::PathFamily::windows : util::PathFamily::posix);
        // "host:path" has its colon first and gives none; "./a:b" has a slash at 1 and the colon
        // at 3, so it is a path.
        if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
            return std::nullopt;
    }
    return std::string(url);
}

std::vector<RemoteRef> parseLsRemote(std::string_view out) {
    std::vector<RemoteRef> refs;
    for (std::string_view line : gitLines(out)) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        const std::string_view id = line.substr(0, tab);
        std::string_view name = line.substr(tab + 1);
        // Longer than the suffix itself, so that stripping it never leaves an empty name.
        if (name.size() > 3 && name.substr(name.size() - 3) == "^{}") {
            name.remove_suffix(3);
            // Only refs already read are searched, so this counts on git printing a tag before its
            // "^{}" line; a peeled line without its tag is dropped.
            for (auto& r : refs)
                if (r.name == name) r.id = std::string(id);
            continue;
        }
        refs.push_back({std::string(name), std::string(id)});
    }
    return refs;
}

// The set holds views into `known`, with no copies, and ids must match as whole text. With `known`
// empty every ref is missing; the order of `refs` is kept.
std::vector<RemoteRef> missingRefs(const std::vector<RemoteRef>& refs, std::string_view known) {
    std::set<std::string_view> have;
    for (std::string_view line : gitLines(known))
        if (!line.empty()) have.insert(line);
    std::vector<RemoteRef> out;
    for (const auto& r : refs)
        if (!have.count(r.id)) out.push_back(r);
    return out;
}

std::vector<HiddenEntry> parseHiddenEntries(std::string_view lsFiles) {
    std::vector<HiddenEntry> out;
    while (!lsFiles.empty()) {
        const size_t nul = lsFiles.find('\0');
        const std::string_view rec = lsFiles.substr(0, nul);
        // A last record without its NUL is still read, and the rest then becomes empty, which ends
        // the loop.
        lsFiles.remove_prefix(nul == std::string_view::npos ? lsFiles.size() : nul + 1);
        // "<tag> <mode> <id> <stage>\t<path>"
        const size_t tab = rec.find('\t');
        if (rec.size() < 2 || rec[1] != ' ' || tab == std::string_view::npos) continue;
        const char tag = rec[0];
        // git writes the tag in lower case for assume-unchanged, so an entry with both marks shows
        // as 's' and falls in the range.
        const bool hidden = tag == 'S' || (tag >= 'a' && tag <= 'z');
        if (!hidden) continue;
        // The length cannot wrap: the tag is a letter and rec[1] a blank, so the first tab is at 2
        // or later.
        const std::string_view fields = rec.substr(2, tab - 2);
        const size_t b1 = fields.find(' ');
        // Without the test for npos, b1 + 1 would wrap to 0 and the search would start over from
        // the front.
        const size_t b2 = b1 == std::string_view::npos ? b1 : fields.find(' ', b1 + 1);
        if (b2 == std::string_view::npos) continue;
        const std::string_view mode = fields.substr(0, b1);
        HiddenEntry e;
        // "100644 ab12 0" has blanks at 6 and 11, so the id is the 4 characters from 7.
        e.id = std::string(fields.substr(b1 + 1, b2 - b1 - 1));
        // Everything after the first tab is the path, which may hold tabs and line ends of its
        // own, as `-z` leaves names unquoted.
        e.path = std::string(rec.substr(tab + 1));
        e.file = mode == "100644" || mode == "100755";
        out.push_back(std::move(e));
    }
    return out;
}

int64_t stashCount(std::string_view refs, std::optional<std::string_view> reflogCount) {
    bool has = false;
    for (std::string_view line : gitLines(refs)) {
        // The ref's name is the third field; what kind of object it names
        // may follow it.
        const size_t first = line.find(' ');
        // Blanks are found one by one because the second field is empty for anything but an
        // annotated tag: "<id>  refs/stash" has two in a row, and the name must still count as
        // third.
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view rest = line.substr(second + 1);
        // Compared up to the next blank, so a ref such as refs/stash-old does not count.
        if (rest.substr(0, rest.find(' ')) == "refs/stash") has = true;
    }
    if (!has) return 0;
    if (reflogCount) {
        std::string_view v = *reflogCount;
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
        int64_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole text must be a number above 0: "3" gives 3, while "", "0" and "3x" fall
        // through to the single stash that the ref itself proves.
        if (ec == std::errc() && end == v.data() + v.size() && n > 0) return n;
    }
    return 1;
}

std::vector<std::string> parseAlternates(std::string_view content) {
    std::vector<std::string> out;
    for (std::string_view line : gitLines(content)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '"') {
            // A line with broken quoting is dropped, not taken literally as a path.
            if (auto u = unquoted(line)) out.push_back(std::move(*u));
            continue;
        }
        out.emplace_back(line);
    }
    return out;
}

std::vector<std::string> parseNulList(std::string_view out) {
    std::vector<std::string> items;
    while (!out.empty()) {
        const size_t nul = out.find('\0');
        std::string_view item = out.substr(0, nul);
        out.remove_prefix(nul == std::string_view::npos ? out.size() : nul + 1);
        // Two NULs in a row give no item; text after the last NUL does.
        if (!item.empty()) items.emplace_back(item);
    }
    return items;
}

// The fields of the format. No remote or ref name holds a blank;
// the tracking words, which do, come last.
std::vector<std::string> pushTargetArgs(const std::string& branch) {
    // parsePushTarget takes these fields by position, so a change of order or number must be made
    // in both. A field git has no value for still leaves its blank, which keeps the later ones in
    // place.
    return {"git", "for-each-ref",
            "--format=%(push:remotename) %(push:remoteref) %(push) %(upstream) "
            "%(upstream:remoteref) %(upstream:remotename) %(push:track,nobracket)",
            "refs/heads/" + branch};
}

// A result without a remote means no destination. `gone` and `ahead` are filled only when git
// named the remote-tracking ref of the push.
PushTarget parsePushTarget(std::string_view out, std::string_view branch,
                           std::string_view pushDefault) {
    PushTarget t;
    const auto lines = gitLines(out);
    if (lines.empty()) return t;
    std::string_view line = lines[0];
    // Each call cuts the next field off the front of `line`, so the order of the calls below is
    // the order of the format.
    auto field = [&] {
        const size_t blank = line.find(' ');
        std::string_view f = line.substr(0, blank);
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
        return f;
    };
    t.remote = std::string(field());
    t.ref = std::string(field());
    const std::string_view tracking = field(), upstream = field(), upstreamRef = field();
    const std::string_view upstreamRemote = field();
    // What is left after six fields, blanks included, as in "ahead 2, behind 1".
    const std::string_view track = line;
    const std::string own = "refs/heads/" + std::string(branch);
    // A push to another remote than the one fetched from (a fork beside
    // its upstream): git's push takes the branch of the same name there
    // under `simple` and `current`, never the upstream's branch.
    const bool elsewhere =
        !t.remote.empty() && t.remote != (upstreamRemote.empty() ? "origin" : upstreamRemote);
    if (tracking.empty()) {
        // git 2.39 resolves no destination there under `simple`.
        const bool likeCurrent =
            pushDefault.empty() || pushDefault == "simple" || pushDefault == "current";
        if (elsewhere && likeCurrent && t.ref.empty()) {
            // Branch fix, fetched from origin and pushed to fork, becomes refs/heads/fix on fork,
            // still to be confirmed by the caller.
            t.ref = own;
            t.sameName = true;
        } else {
            // Only the remote is cleared; `ref` may keep a name, so callers must go by the remote.
            t.remote.clear();
        }
        return t;
    }
    // git names the branch there only for a push refspec of the remote's;
    // otherwise it is the upstream's when the upstream is where a push
    // goes (which git's push refuses for another remote), else the
    // branch's own name.
    if (t.ref.empty()) {
        if (tracking == upstream && elsewhere) {
            t.remote.clear();
            return t;
        }
        // Branch topic with upstream origin/main, when pushes go there too, gives refs/heads/main;
        // with any other tracking ref it gives refs/heads/topic.
        t.ref = tracking == upstream && !upstreamRef.empty() ? std::string(upstreamRef) : own;
    }
    t.gone = track == "gone";
    if (track.starts_with("ahead ")) {
        std::string_view n = track.substr(6);
        // Stops at the first character that is no digit: "12, behind 3" goes 1, then 12. A track
        // of only "behind 3" never gets here and leaves 0.
        for (size_t k = 0; k < n.size() && n[k] >= '0' && n[k] <= '9'; k++)
            t.ahead = t.ahead * 10 + (n[k] - '0');
    }
    return t;
}

std::vector<std::string> sameNameArgs(const std::string& remote, const std::string& branch) {
    // "^{commit}" makes git fail for a ref that leads to no commit, and `--quiet` leaves that to
    // the exit status.
    return {"git", "rev-parse", "--verify", "--quiet",
            "refs/remotes/" + remote + "/" + branch + "^{commit}"};
}

std::vector<std::string> pushArgs(const std::string& remote, const std::string& ref) {
    // `ref` should be a whole name, as parsePushTarget gives it: git then need not guess its kind
    // when the branch does not exist there yet.
    return {"git", "push", remote, "HEAD:" + ref};
}

std::string_view shortBranch(std::string_view ref) {
    return ref.starts_with("refs/heads/") ? ref.substr(11) : ref;
}

std::optional<PushRefusal> pushRefusal(std::string_view errTail, std::string_view branch) {
    for (std::string_view line : gitLines(errTail)) {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.starts_with("! [")) continue;
        // "[remote rejected]" does not match this and takes the return below, where dropping "! "
        // leaves git's words from the bracket on.
        if (line.starts_with("! [rejected]"))
            return PushRefusal{FailureCause::notFastForward, text::pushRejected(branch)};
        return PushRefusal{FailureCause::other, std::string(line.substr(2))};
    }
    return std::nullopt;
}

}  // namespace zv::app
