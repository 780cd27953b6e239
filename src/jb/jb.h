// The editor launcher: every editor the tool can start (the JetBrains IDEs,
// Visual Studio Code and the file explorer, despite the folder's name),
// found by a short name and started on a folder without waiting for it.
// Each editor is one row of the table in jb.cpp: its short names, how it is
// found, and where it lives on each family.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "shortcut/shortcut.h"
#include "util/result.h"

namespace zv::jb {

enum class Editor { idea, web, golang, python, c, vscode, explorer };
inline constexpr size_t kEditorCount = 7;

// The editor a short name stands for, in any letter case; none for a name
// the launcher does not know.
std::optional<Editor> editorNamed(std::string_view app);

// Every short name, in the table's order.
std::vector<std::string_view> editorWords();

// What the launcher asks of the system; tests give it fakes.
class System {
public:
    virtual ~System() = default;
    virtual platform::DirListing readDir(const std::string& path) = 0;
    // The target of a shortcut file, or "" (the reader prints why).
    virtual std::string loadShortcutTarget(const std::string& path) = 0;
    virtual std::optional<std::string> findOnPath(std::string_view name) = 0;
    // Starts `program` (a full path, or a name found on PATH) on `arg`.
    virtual Status start(const std::string& program, const std::string& arg) = 0;
    // Whether standard input and output are a console, where a program
    // started in the foreground can work (a terminal editor).
    virtual bool onConsole() { return false; }
    // Runs `program` (a full path) on `arg` on the console, in `folder`,
    // and waits for it.
    virtual Status runOnConsole(const std::string& program, const std::string& arg,
                                const std::string& /*folder*/) {
        return start(program, arg);
    }
};

// Where this system keeps its editors.
struct Places {
    enum class Scan {
        // Windows: Start Menu shortcuts whose names begin with an IDE's name.
        startMenu,
        // POSIX: the IDEs' launcher scripts, then their programs on PATH.
        scripts,
    };
    Scan scan = Scan::startMenu;
    // The folder the scan reads, with no separator at its end; none when
    // there is no such folder to read.
    std::string exeHomePath;
    // The program of each editor that lives at a fixed place (a full path,
    // or a name found on PATH); empty for the IDEs, which a scan finds.
    std::array<std::string, kEditorCount> program;

    std::string& at(Editor e) { return program[size_t(e)]; }
    const std::string& at(Editor e) const { return program[size_t(e)]; }
};

// The places of this family.
Places defaultPlaces();

class Launcher {
public:
    Launcher(System& system, Places places);

    // Opens the folder `path` in the editor named `app`, printing its own
    // progress and failure lines. A word the editor table does not have
    // that names a program on PATH, or a program named with its folder,
    // starts that program: on the console,
    // waited for and in the folder it opens, when there is one; a word
    // that names none is said on standard error. False when no editor was
    // started.
    bool Open(const std::string& app, const std::string& path);

    // Fills the cached program paths of the IDEs from one scan.
    void findExe();

    // The cached program path of an IDE; empty until a scan finds it.
    const std::string& cached(Editor e) const { return cache_[size_t(e)]; }

private:
    // The line for a program that did not start: a program named by a path
    // that holds none is not found, as a word PATH lacks is; one that is
    // there says why it would not start.
    std::string notStarted(const std::string& app, const Error& why);
    void scanStartMenu();
    void scanScripts();

    System& system_;
    Places places_;
    std::array<std::string, kEditorCount> cache_;
};

// The system as it is, reading shortcuts through the given service.
std::unique_ptr<System> realSystem(shortcut::ShortcutCreator& shortcuts);

}  // namespace zv::jb
