// Words the unit tests share.
#pragma once

#include <string>

namespace zv::test {

// A word that names no command: the tool takes such a word for config's.
inline const std::string kUnknownWord = "hello";

}  // namespace zv::test
