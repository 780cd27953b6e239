// UTF-8 and UTF-16 texts, the same on every system.
#pragma once

#include <string>
#include <string_view>

namespace zv::platform {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s);

// UTF-8 to UTF-16 and back; what is not valid becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace zv::platform
