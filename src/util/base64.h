// Base64 as in RFC 4648, for YAML's !!binary values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::util {

// Standard base64, broken into lines of 70 characters when longer.
std::string encodeBase64(std::string_view in);

// Base64 with padding; line breaks are ignored. None when it is not base64.
std::optional<std::string> decodeBase64(std::string_view in);

}  // namespace zv::util
