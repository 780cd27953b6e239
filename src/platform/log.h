// Log lines on standard error: local date and time, one space, the message.
#pragma once

#include <string>
#include <string_view>

namespace zv::platform {

// "2006/01/02 15:04:05" in local time.
std::string localDateTime();

void logLine(std::string_view message);

}  // namespace zv::platform
