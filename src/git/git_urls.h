// Remote URLs as the tool takes them: which it hands to git, and when two
// name one repository.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::app {

// The URL without what may carry a secret, for a manifest that others
// read: an http(s) URL loses its user and password, its query string and
// its fragment; an URL of another scheme ("ssh://", "git://", scp's
// "user:password@host:path") loses its password and keeps its user
// ("git@host"). Local paths are unchanged. `had` tells whether anything
// was dropped.
std::string withoutCredentials(std::string_view url, bool* had = nullptr);

// Why git must not be given the URL: one it could read as an option, a
// transport that runs a command, a scheme it has no safe transport for,
// a host that ssh would read as an option, control characters. None for
// a URL that may be cloned.
std::optional<std::string> urlRefusal(std::string_view url);

// The URL as two URLs of one repository compare: without the user and
// password, the host in lower case, without a final "/" or ".git".
std::string comparableUrl(std::string_view url);

// The host the URL talks to, in lower case, without user and port; empty
// for a local path and a file:// URL.
std::string urlHost(std::string_view url);

// Whether the two URLs name one repository, as comparableUrl compares.
bool sameRepositoryUrl(std::string_view a, std::string_view b);

}  // namespace zv::app
