// UTF-8 and UTF-16 texts, the same on every system.
#pragma once

#include <string>
#include <string_view>

namespace zv::util {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s);

// The code point that begins at byte i of well-formed UTF-8, moving i past
// it. A byte that begins no sequence, or a sequence cut short, gives U+FFFD
// and moves i by one.
char32_t nextCodePoint(std::string_view s, size_t& i);

// How many columns of a terminal the text takes: two for each wide East
// Asian character, none for a combining mark, one for any other.
size_t displayWidth(std::string_view utf8);

// UTF-8 to UTF-16 and back; what is not valid becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace zv::util
