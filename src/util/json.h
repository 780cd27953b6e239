// JSON texts for scripts that read the tool's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::util {

// The text as a JSON string, quotes included. Valid UTF-8 is kept as it
// is; a byte that begins no valid sequence becomes U+FFFD. Quotes,
// backslashes and control characters are escaped.
std::string jsonString(std::string_view text);

// The names as one JSON array of strings, on one line.
std::string jsonArray(const std::vector<std::string_view>& names);

}  // namespace zv::util
