/*
 * Default places on macOS and other POSIX systems: the Toolbox scripts folder under the home
 * folder, and the commands for the other editors.
 */
#include "jb/jb.h"
#include "platform/home.h"
#include "platform/process.h"

namespace zv::jb {

Places defaultPlaces() {
    Places p;
    p.scan = Places::Scan::scripts;
    auto home = platform::homeFolder();
#ifdef __APPLE__
    if (home) p.exeHomePath = *home + "/Library/Application Support/JetBrains/Toolbox/scripts";
    p.at(Editor::vscode) = "code";
    const char* bundled = "/Applications/Visual Studio Code.app/Contents/Resources/app/bin/code";
    // The bundled path is used only when code is not found on the PATH and that file exists.
    if (!platform::findOnPath("code") && platform::statPath(bundled)) p.at(Editor::vscode) = bundled;
    p.at(Editor::explorer) = "open";
#else
    if (home) p.exeHomePath = *home + "/.local/share/JetBrains/Toolbox/scripts";
    p.at(Editor::vscode) = "code";
    p.at(Editor::explorer) = "xdg-open";
#endif
    return p;
}

}  // namespace zv::jb
