#include "git/git_urls.h"

#include <set>

#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

bool hasControl(std::string_view s) {
    // The bytes are read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be
    // negative and count as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// The scheme before "://" or "::" (`sep`), when the URL begins with one.
std::optional<std::string> schemeBefore(std::string_view url, std::string_view sep) {
    const size_t at = url.find(sep);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const char first = url[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return std::nullopt;
    for (size_t i = 1; i < at; i++)
        if (!isSchemeChar(url[i])) return std::nullopt;
    return util::lower(std::string(url.substr(0, at)));
}

// Where the part after "scheme://" that names the host ends.
size_t authorityEnd(std::string_view rest) {
    // Stopping here keeps an "@" of the path from being taken for the end of a user: in "host/a@b"
    // the authority is "host".
    const size_t end = rest.find_first_of("/?#");
    return end == std::string_view::npos ? rest.size() : end;
}

// A path that git takes as a local repository, not as host:path: a drive
// ("C:\x", "C:/x") or anything with a "/" before its first ":".
bool isLocalForm(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return true;
    if (colon == 1) return true;  // a drive letter
    // "host:a/b" has its colon at 4 and its slash at 6, so it is remote; "./a:b" has its slash at
    // 1 and its colon at 3, so it is local.
    const size_t slash = url.find('/');
    return slash != std::string_view::npos && slash < colon;
}

}  // namespace

std::string withoutCredentials(std::string_view url, bool* had) {
    if (had) *had = false;
    const auto dropped = [&](std::string kept) {
        if (had) *had = kept != url;
        return kept;
    };
    if (const auto scheme = schemeBefore(url, "://")) {
        const size_t start = scheme->size() + 3;
        const std::string_view rest = url.substr(start);
        const size_t end = authorityEnd(rest);
        std::string_view authority = rest.substr(0, end);
        std::string_view path = rest.substr(end);
        // The last "@" ends the user part, since a password may hold one: "u:p@q@host" leaves
        // "host".
        const size_t at = authority.rfind('@');
        const std::string_view userInfo =
            at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
        if (at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (*scheme == "http" || *scheme == "https") {
            // Tokens also travel in the query ("?access_token=") and the
            // fragment; neither names the repository.
            path = path.substr(0, path.find_first_of("?#"));
            return dropped(std::string(url.substr(0, start)) + std::string(authority) +
                           std::string(path));
        }
        // Other schemes keep their user, which ssh logs in as.
        const std::string_view user = userInfo.substr(0, userInfo.find(':'));
        std::string out(url.substr(0, start));
        if (!user.empty()) out.append(user).append("@");
        return dropped(out + std::string(authority) + std::string(path));
    }
    // user:password@host:path, scp's form with a password: the user stays.
    if (isLocalForm(url)) return std::string(url);
    const size_t at = url.find('@');
    if (at == std::string_view::npos) return std::string(url);
    const std::string_view userInfo = url.substr(0, at);
    const size_t colon = userInfo.find(':');
    // A password needs a colon before the "@", and the host one after it. For "bob:pw@host:x" the
    // colon is at 3 and the "@" at 6, giving "bob@host:x"; "git@host:x" has no colon before its
    // "@" and is returned as it came.
    if (colon == std::string_view::npos || userInfo.find('/') != std::string_view::npos ||
        url.find(':', at) == std::string_view::npos)
        return std::string(url);
    return dropped(std::string(userInfo.substr(0, colon)) + std::string(url.substr(at)));
}

std::optional<std::string> urlRefusal(std::string_view url) {
    if (url.empty()) return std::string(text::urlEmpty);
    if (hasControl(url)) return std::string(text::urlControl);
    if (url[0] == '-') return std::string(text::urlOption);
    // "<transport>::<address>" hands the address to a helper program;
    // ext:: runs it as a command.
    if (auto helper = schemeBefore(url, "::"); helper && url.find("://") > url.find("::"))
        return std::string(text::urlCommand);
    if (auto scheme = schemeBefore(url, "://")) {
        // The names are in lower case, as schemeBefore returns them, so "HTTPS" is known too.
        static const std::set<std::string> known = {"http", "https", "ssh",    "git",
                                                    "file", "git+ssh", "ssh+git"};
        if (!known.contains(*scheme)) return std::string(text::urlScheme);
        const std::string_view rest = url.substr(scheme->size() + 3);
        std::string_view host = rest.substr(0, authorityEnd(rest));
        if (const size_t at = host.rfind('@'); at != std::string_view::npos) {
            // The user comes first in what ssh is given as user@host, so a leading "-" matters
            // there as well as on the host tested below.
            if (host[0] == '-') return std::string(text::urlHostOption);
            host.remove_prefix(at + 1);
        }
        if (!host.empty() && host[0] == '-') return std::string(text::urlHostOption);
        return std::nullopt;
    }
    if (!isLocalForm(url)) {
        // user@host:path, as ssh is given it
        if (url.find('@') < url.find(':') && url[url.find('@') + 1] == '-')
            return std::string(text::urlHostOption);
    }
    return std::nullopt;
}

std::string comparableUrl(std::string_view url) {
    std::string s(url);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    // Slashes are trimmed before and after this step, so "x/repo.git/" and "x/repo/.git" both end
    // as "x/repo".
    if (util::endsWith(s, ".git")) s.resize(s.size() - 4);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (auto scheme = schemeBefore(s, "://")) {
        const std::string rest = s.substr(scheme->size() + 3);
        const size_t end = authorityEnd(rest);
        std::string host = rest.substr(0, end);
        if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
        return *scheme + "://" + util::lower(host) + rest.substr(end);
    }
    if (isLocalForm(s)) return s;
    // A colon is sure to be found, because isLocalForm takes any text without one as local.
    const size_t colon = s.find(':');
    std::string host = s.substr(0, colon);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    return util::lower(host) + s.substr(colon);
}

std::string urlHost(std::string_view url) {
    std::string_view host;
    if (const auto scheme = schemeBefore(url, "://")) {
        if (*scheme == "file") return {};
        const std::string_view rest = url.substr(scheme->size() + 3);
        host = rest.substr(0, authorityEnd(rest));
    } else if (schemeBefore(url, "::") || isLocalForm(url)) {
        // A helper's "transport::address" is opaque here, so it gives no host, like a local path.
        return {};
    } else {
        host = url.substr(0, url.find(':'));
    }
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (host.starts_with('[')) {
        // An IPv6 address has colons of its own, so it is cut after its bracket: "[::1]:22" gives
        // "[::1]". With no closing bracket, npos + 1 wraps to 0 and the host is empty.
        host = host.substr(0, host.find(']') + 1);
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return util::lower(std::string(host));
}

bool sameRepositoryUrl(std::string_view a, std::string_view b) {
    return comparableUrl(a) == comparableUrl(b);
}

}  // namespace zv::app
