// Starting a child on Windows, for the Windows implementation files only.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"
#include "util/result.h"

namespace zv::platform::win32 {

// The null device, for reading and writing, for a child to inherit.
Handle openNull();

// A pipe whose read end stays with the tool and whose write end a child
// inherits.
bool makePipe(Handle& reader, Handle& writer);

struct StdHandles {
    HANDLE in, out, err;
};

// Starts the program with exactly the given standard handles inherited, and
// no other handle of the tool (a caller's pipe would otherwise stay open as
// long as the child runs) but the inheritable ones of `also`. A batch file
// runs through the system's cmd.exe. `environment` (a UTF-16 block) and
// `dir` replace the tool's own when set.
Result<PROCESS_INFORMATION> startProcess(const std::string& name, const std::string& program,
                                         const std::vector<std::string>& args, StdHandles handles,
                                         DWORD flags, const wchar_t* environment = nullptr,
                                         const wchar_t* dir = nullptr,
                                         const std::vector<HANDLE>& also = {});

}  // namespace zv::platform::win32
