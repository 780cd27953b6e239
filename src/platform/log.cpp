/*
 * Joins time stamp and message, then writes the line in one call.
 */
#include "platform/log.h"

#include "platform/console.h"

namespace zv::platform {

void logLine(std::string_view message) {
    std::string line = localDateTime();
    line += ' ';
    line += message;
    line += '\n';
    writeErr(line);
}

}  // namespace zv::platform
