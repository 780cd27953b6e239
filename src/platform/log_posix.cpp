/*
 * Formats the current local time with strftime; the 19 characters fit the 32-byte buffer.
 */
#include <ctime>

#include "platform/log.h"

namespace zv::platform {

std::string localDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace zv::platform
