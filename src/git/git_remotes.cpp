/*
 * Merges the fetch and push lines of `git remote -v` into one entry per remote, and only then
 * reorders and trims the list, since those steps need both addresses of each remote.
 */
#include "git/git_remotes.h"

#include <algorithm>

#include "util/words.h"

namespace zv::app {

std::vector<std::string> remoteListArgs() { return {"git", "remote", "-v"}; }

std::vector<ListedRemote> parseRemoteList(std::string_view out) {
    std::vector<ListedRemote> remotes;
    while (!out.empty()) {
        const size_t lf = out.find('\n');
        std::string_view line = out.substr(0, lf);
        out.remove_prefix(lf == std::string_view::npos ? out.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        const std::string name(line.substr(0, tab));
        std::string_view url = line.substr(tab + 1);
        bool push = false;
        if (util::endsWith(url, " (push)")) {
            push = true;
            // 7 is the length of " (push)", blank included, as 8 below is that of " (fetch)".
            url.remove_suffix(7);
        } else if (util::endsWith(url, " (fetch)")) {
            url.remove_suffix(8);
        } else {
            continue;
        }
        auto it = std::find_if(remotes.begin(), remotes.end(),
                               [&](const ListedRemote& r) { return r.name == name; });
        if (it == remotes.end()) {
            remotes.push_back({name, "", ""});
            // Taken anew because push_back may have moved the elements.
            it = remotes.end() - 1;
        }
        std::string& field = push ? it->pushUrl : it->url;
        // Keeps the first: a remote with two push addresses has two such lines, and the second
        // changes nothing.
        if (field.empty()) field = std::string(url);
    }
    // Stable, so the remotes after origin keep git's order.
    std::stable_partition(remotes.begin(), remotes.end(),
                          [](const ListedRemote& r) { return r.name == "origin"; });
    // Not earlier: a missing fetch address is certain only after the last line.
    std::erase_if(remotes, [](const ListedRemote& r) { return r.url.empty(); });
    for (auto& r : remotes)
        if (r.pushUrl == r.url) r.pushUrl.clear();
    return remotes;
}

}  // namespace zv::app
