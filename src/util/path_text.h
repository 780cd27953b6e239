// Paths as text: rules that look at no file system.
#pragma once

#include <string>
#include <string_view>

namespace zv::util {

// An absolute "/"-separated path in its plain form, by its text alone:
// empty and "." steps are dropped, and a ".." step takes away the step
// before it (at the top there is none to take). No separator ends it but
// the top's own. "/a/./b//../c/" gives "/a/c". Links are not looked at: a
// ".." after a link's step leaves the link, not its target.
std::string normalAbsolutePath(std::string_view path);

}  // namespace zv::util
