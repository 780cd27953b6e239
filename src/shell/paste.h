// The "cd <folder>" line that help puts on the clipboard, in a form that
// pasting into a shell can only ever change the folder with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "space/names.h"
#include "core/system.h"

namespace zv::app {

// The line for the family's shells: a plain folder as it is; on POSIX one
// holding a character that sh reads specially in single quotes; on Windows
// in double quotes (cmd and PowerShell both read them literally) or, when
// it holds "$", "`", "%" or a double quote, in single quotes (PowerShell
// reads them literally; cmd fails on them without running anything). None
// when no form is safe: a control character or line break anywhere; on
// POSIX a backslash, which fish reads as an escape inside single quotes and
// sh does not; on Windows a typographic quote, which PowerShell takes for a
// quote, or both a character cmd runs after and one PowerShell expands.
std::optional<std::string> cdLine(std::string_view folder, Family family = kFamily);

// Puts the folder's cd line on the clipboard and says so with `copied`'s
// line; when it cannot (no safe form, or the clipboard fails), shows the
// line for the user to copy by hand, and why below it.
void copyCdLine(System& system, std::string_view folder,
                std::string (*copied)(std::string_view cd));

}  // namespace zv::app
