// The remotes as a manifest writes them, read from `git remote -v`.
#include <gtest/gtest.h>

#include "git/git_layout.h"
#include "git/git_remotes.h"

using namespace zv::app;

namespace {

using Listed = std::vector<std::tuple<std::string, std::string, std::string>>;

// Turns the parsed remotes into tuples of name, URL and push URL, so that one comparison covers
// all the fields, the number of entries and their order.
Listed listed(std::string_view out) {
    Listed got;
    for (const auto& r : parseRemoteList(out)) got.emplace_back(r.name, r.url, r.pushUrl);
    return got;
}

}  // namespace

TEST(RemoteList, OriginFirstEachWithItsFirstUrlOfEachKind) {
    struct Case {
        const char* what;
        const char* out;
        Listed want;
    } cases[] = {
        {"nothing", "", {}},
        {"origin comes first, the others in git's order",
         "up\thttps://host/u/p.git (fetch)\nup\thttps://host/u/p.git (push)\n"
         "origin\thttps://host/o/p.git (fetch)\norigin\thttps://host/o/p.git (push)\n"
         "mirror\t/srv/p.git (fetch)\nmirror\t/srv/p.git (push)\n",
         {{"origin", "https://host/o/p.git", ""}, {"up", "https://host/u/p.git", ""},
          {"mirror", "/srv/p.git", ""}}},
        {"a push URL elsewhere is kept; of several, the first",
         "origin\thttps://host/o/p.git (fetch)\norigin\tgit@host:me/p.git (push)\n"
         "origin\tgit@host:other/p.git (push)\n",
         {{"origin", "https://host/o/p.git", "git@host:me/p.git"}}},
        {"line ends of Windows, blanks in a URL",
         "origin\tC:/src/a b.git (fetch)\r\norigin\tC:/src/a b.git (push)\r\n",
         {{"origin", "C:/src/a b.git", ""}}},
        {"a remote that only pushes, and lines of no kind, are passed over",
         "pushonly\t/srv/p.git (push)\n\tnameless (fetch)\nno tab (fetch)\n"
         "odd\t/srv/q.git (mirror)\nlast\t/srv/l.git (fetch)",
         {{"last", "/srv/l.git", ""}}},
    };
    // The last text ends without a line feed, and its remote must still be found. The push-only
    // remote is dropped here, whereas parseRemotes gives such a remote a fetch address.
    for (const auto& c : cases) EXPECT_EQ(listed(c.out), c.want) << c.what;
}

// The origin's URL as a repository's own configuration file has it, read
// without git: the first `url` of the remote named exactly "origin", in
// either form of git's header.
TEST(ConfigFile, OriginUrlIsTheFirstUrlOfTheRemoteOrigin) {
    struct Case {
        const char* what;
        const char* text;
        // Empty stands for no URL found, be it that the section is another one or that it has only
        // a pushurl.
        const char* want;
    } cases[] = {
        {"quoted", "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = /srv/a.git\n", "/srv/a.git"},
        {"old form", "[remote.ORIGIN]\nurl=/srv/a.git\n", "/srv/a.git"},
        {"on the header's line", "[remote \"origin\"] url = /srv/a.git", "/srv/a.git"},
        {"the first of two", "[remote \"origin\"]\nurl = /srv/a\nurl = /srv/b\n", "/srv/a"},
        {"quoted value", "[remote \"origin\"]\nURL = \"/srv/a b.git\" # mine\n", "/srv/a b.git"},
        {"a subsection's case counts", "[remote \"Origin\"]\nurl = /srv/a.git\n", ""},
        {"another remote", "[remote \"up\"]\nurl = /srv/a.git\n[remote \"origin\"]\npushurl = /x\n", ""},
        {"a later section", "[remote \"origin\"]\n[branch \"main\"]\nurl = /srv/a.git\n", ""},
    };
    // Section and key names match in any case, so "[remote.ORIGIN]" and "URL" are accepted, but a
    // quoted name must match exactly and "Origin" is another remote. A new header ends the
    // section: the url under [branch "main"] is not the origin's.
    for (const auto& c : cases) EXPECT_EQ(readConfig(c.text).originUrl, c.want) << c.what;
}
