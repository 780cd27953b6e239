// Text to the console: UTF-8 bytes on standard output and standard error.
#pragma once

#include <string_view>

namespace zv::platform {

void writeOut(std::string_view text);
void writeErr(std::string_view text);

// The text and a line break.
inline void printLine(std::string_view text) {
    writeOut(text);
    writeOut("\n");
}

}  // namespace zv::platform
