// What the system says about the standard streams, for console.cpp.
#pragma once

namespace zv::platform {

bool stdoutIsConsole();
bool stderrIsConsole();

}  // namespace zv::platform
