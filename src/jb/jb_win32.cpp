/*
 * Default places on Windows, all fixed paths or names: nothing is looked up or checked here.
 */
#include "jb/jb.h"

namespace zv::jb {

Places defaultPlaces() {
    Places p;
    p.scan = Places::Scan::startMenu;
    p.exeHomePath = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\JetBrains";
    p.at(Editor::vscode) = "C:\\Program Files\\Microsoft VS Code\\Code.exe";
    p.at(Editor::explorer) = "explorer";
    return p;
}

}  // namespace zv::jb
