// The system clipboard.
#pragma once

#include <string_view>

#include "util/result.h"

namespace zv::platform {

// Puts the UTF-8 text on the clipboard as Unicode text.
Status setClipboardText(std::string_view text);

}  // namespace zv::platform
