// Paths as text: rules that look at no file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv::util {

// An absolute "/"-separated path in its plain form, by its text alone:
// empty and "." steps are dropped, and a ".." step takes away the step
// before it (at the top there is none to take). No separator ends it but
// the top's own. "/a/./b//../c/" gives "/a/c". Links are not looked at: a
// ".." after a link's step leaves the link, not its target.
std::string normalAbsolutePath(std::string_view path);

// The two ways of writing a path. POSIX separates steps with "/" alone and
// compares names byte for byte; Windows takes "/" as well as "\", writes
// "\" itself, has drives ("C:") and takes names in any ASCII letter case
// for the same. Each rule takes the family, so that both are tested on
// either system; src/platform/paths.h names the one the tool runs on.
enum class PathFamily { posix, windows };

// The separator the family writes.
constexpr std::string_view separatorOf(PathFamily family) {
    return family == PathFamily::windows ? "\\" : "/";
}

// Whether a character separates steps in the family's paths.
constexpr bool isSeparator(char c, PathFamily family) {
    return c == '/' || (family == PathFamily::windows && c == '\\');
}

// Whether a path is absolute by its text: on POSIX one with a leading "/";
// on Windows one with a drive ("C:x" too, which names a folder of the
// drive's own) or a leading separator of either kind.
bool isAbsolute(std::string_view path, PathFamily family);

// Where the first and the last separator of a path are; npos when it has
// none.
size_t firstSeparatorAt(std::string_view path, PathFamily family);
size_t lastSeparatorAt(std::string_view path, PathFamily family);

// The last step of a path, the separators at its end aside: "a/b/" and
// "a/b" give "b"; "/" gives "".
std::string_view lastStep(std::string_view path, PathFamily family);

// Whether a path ends with a separator.
bool endsWithSeparator(std::string_view path, PathFamily family);

// The path with the family's separator added at its end, unless it ends
// with one (of either kind on Windows) already.
std::string withEndSeparator(std::string path, PathFamily family);

// The path less one separator at its end as the family writes it ("\" on
// Windows, which a shell's completion of a name leaves), or as it is.
std::string_view withoutEndSeparator(std::string_view path, PathFamily family);

// The path less every separator at its end, but a path that is only
// separators keeps its first ("/" stays "/").
std::string_view withoutEndSeparators(std::string_view path, PathFamily family);

// The path of `name` in `folder`: one separator of the family's between
// them (none added after one the folder ends with).
std::string joinedPath(std::string_view folder, std::string_view name, PathFamily family);

// Whether two paths or names name the same entry by their text: byte for
// byte on POSIX; on Windows ASCII letter case aside and "/" and "\" alike.
bool sameName(std::string_view a, std::string_view b, PathFamily family);

// The key a name is kept under where names that sameName takes for one
// must meet (a set of names): the name itself on POSIX; on Windows its
// ASCII letters in lower case and every "\" written "/".
std::string nameKey(std::string_view name, PathFamily family);

}  // namespace zv::util
