// The manual page, made from the command table's help lines, so that it
// names every command help names, in the same words.
#pragma once

#include <string>

namespace zv::app {

// The page in roff (man(7)), for `man zv`.
std::string manPage();

}  // namespace zv::app
