// A repository's remotes as a manifest writes them: `git remote -v` and
// the reader of what it prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::app {

struct ListedRemote {
    std::string name;
    std::string url;
    std::string pushUrl;  // empty when pushes go to the fetch URL
};

// The argv of `git remote -v`, to run in the repository's folder.
std::vector<std::string> remoteListArgs();

// What `git remote -v` printed ("name<TAB>url (fetch)" and "name<TAB>url
// (push)" each): the remotes in its order with `origin` first, each with
// the first URL git gave of each kind. A push URL that is the fetch URL is
// left out; a remote with no fetch URL is passed over, as is a line that is
// neither kind.
std::vector<ListedRemote> parseRemoteList(std::string_view out);

}  // namespace zv::app
