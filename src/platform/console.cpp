#include "platform/console.h"
#include "platform/console_system.h"

namespace zv::platform {
namespace {

ConsoleSink* sink = nullptr;

}  // namespace

ConsoleSink* setConsoleSink(ConsoleSink* s) {
    ConsoleSink* old = sink;
    sink = s;
    return old;
}

bool outIsConsole() { return !sink && stdoutIsConsole(); }
bool errIsConsole() { return !sink && stderrIsConsole(); }

void writeOut(std::string_view text) {
    if (sink)
        sink->out(text);
    else
        writeConsoleOut(text);
}

void writeErr(std::string_view text) {
    if (sink)
        sink->err(text);
    else
        writeConsoleErr(text);
}

}  // namespace zv::platform
