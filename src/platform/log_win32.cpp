/*
 * Formats the system's local time; the casts to unsigned match the %u conversions, and zero
 * padding keeps single digits aligned, as in 09:05:03.
 */
#include <cstdio>

#include "platform/log.h"
#include "platform/win32.h"

namespace zv::platform {

std::string localDateTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", unsigned(t.wYear),
                  unsigned(t.wMonth), unsigned(t.wDay), unsigned(t.wHour), unsigned(t.wMinute),
                  unsigned(t.wSecond));
    return buf;
}

}  // namespace zv::platform
