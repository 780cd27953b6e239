// Words the unit tests share.
#pragma once

#include <string>

namespace zv::test {

// A word that names no command, and that no command will ever be named:
// the tool takes such a word for config's. (A plain word, as a user's own
// example would be, could become a command one day and the tests would
// then test that command instead.)
inline const std::string kUnknownWord = "no-such-command";

}  // namespace zv::test
