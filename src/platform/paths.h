// The one separator the tool joins paths with.
#pragma once

#include <string_view>

namespace zv::platform {

#ifdef _WIN32
inline constexpr std::string_view kSep = "\\";
#else
inline constexpr std::string_view kSep = "/";
#endif

}  // namespace zv::platform
