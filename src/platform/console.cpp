#include "platform/console.h"

namespace zv::platform {
namespace {

ConsoleSink* sink = nullptr;

}  // namespace

ConsoleSink* setConsoleSink(ConsoleSink* s) {
    ConsoleSink* old = sink;
    sink = s;
    return old;
}

bool outIsConsole() { return !sink && isConsole(Stream::out); }
bool errIsConsole() { return !sink && isConsole(Stream::err); }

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
