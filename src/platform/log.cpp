#include "platform/log.h"

#include <cstdlib>

#include "platform/console.h"

namespace zv::platform {

void logLine(std::string_view message) {
    std::string line = localDateTime();
    line += ' ';
    line += message;
    line += '\n';
    writeErr(line);
}

void fatal(std::string_view message) {
    logLine(message);
    std::exit(1);
}

}  // namespace zv::platform
