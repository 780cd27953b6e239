// The shortcut reader on arbitrary bytes: it must give a target or an
// error, never crash, hang or read outside its input. Whatever it reads
// must also survive a write and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shortcut/lnk.h"

using namespace zv::shortcut::lnk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto link = decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!link) return 0;
    auto bytes = encode(link->target, link->workingDir);
    if (!bytes) return 0;
    auto again = decode(*bytes);
    if (!again || again->target != link->target || again->workingDir != link->workingDir)
        std::abort();
    return 0;
}
