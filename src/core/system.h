// What the commands ask of the operating system: the file system
// operations a space needs and the starting of children, behind one
// interface that start-up hands in. The real one calls src/platform; tests
// hand in one that keeps a space in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/children.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/result.h"

namespace zv::app {

// The platform's words that the commands speak in.
using platform::DirEntry;
using platform::DirListing;
using platform::Entries;
using platform::EntryKind;
using platform::ErrorTo;
using platform::Stream;
using platform::ChildDone;
using platform::ChildProgress;
using platform::ChildResult;
using platform::ChildSpec;
using platform::Spool;
// Whether one real path is another or lies below it, by their text alone.
using platform::pathWithin;
// Whether a program name names a folder too (a rule of text, no question
// to the system): one without is looked up on PATH.
using platform::hasFolder;
// The path rules of this system (util/path_text.h).
using platform::isAbsolutePath;
using platform::joinedPath;
inline constexpr std::string_view kSep = platform::kSep;
inline constexpr std::string_view kTemporaryPrefix = platform::kTemporaryPrefix;
inline constexpr std::string_view kLockPrefix = platform::kLockPrefix;

class System {
public:
    virtual ~System() = default;

    // The file system, as src/platform/fs.h describes each.
    virtual DirListing readDir(const std::string& path, Entries which = Entries::all) = 0;
    virtual Status openDir(const std::string& path) = 0;
    virtual Status statPath(const std::string& path) = 0;
    virtual Status statDir(const std::string& path) = 0;
    virtual Result<bool> linkBelow(const std::string& base, std::string_view steps) = 0;
    virtual Result<int64_t> secondsSinceWritten(const std::string& path) = 0;
    virtual Status makeDirs(const std::string& path) = 0;
    virtual Status removePath(const std::string& path) = 0;
    // `removed`, when given, counts the entries removed.
    virtual Status removeTree(const std::string& path, size_t* removed = nullptr) = 0;
    virtual Status removeEmptyDir(const std::string& path) = 0;
    virtual Status renameDir(const std::string& from, const std::string& to) = 0;
    virtual Status renameReplace(const std::string& from, const std::string& to) = 0;
    virtual Result<std::string> absolutePath(const std::string& path) = 0;
    virtual Result<std::string> readFile(const std::string& path, size_t maxBytes) = 0;
    virtual Result<std::string> realPath(const std::string& path) = 0;
    virtual std::optional<std::string> heldEntry(const std::string& path) = 0;
    virtual Result<std::optional<std::string>> mountBelow(const std::string& path) = 0;
    virtual Result<EntryKind> entryKind(const std::string& path) = 0;
    virtual Result<bool> plainFile(const std::string& path) = 0;
    virtual Result<bool> ownedByUser(const std::string& path) = 0;
    virtual Result<bool> ownedByUserOrSystem(const std::string& path) = 0;
    virtual Result<uint64_t> entrySize(const std::string& path) = 0;
    virtual Status copyTree(const std::string& from, const std::string& to,
                            platform::Sync sync = platform::Sync::now) = 0;
    // platform::syncTreeDuring.
    virtual Status syncTreeDuring(const std::string& path, const std::function<void()>& work) = 0;
    // Waits until the renames and writes in the folders' file systems are
    // on the disk (platform::syncWrites).
    virtual void syncWrites(const std::vector<std::string>& folders) = 0;
    virtual Result<platform::EntryStamp> entryStamp(const std::string& path) = 0;
    virtual Result<bool> coarseTimes(const std::string& path) = 0;
    virtual Result<bool> sameContents(const std::string& a, const std::string& b) = 0;
    // A file written whole (platform::writeFileAtomic); a link at the path
    // is refused.
    virtual Status writeFile(const std::string& path, std::string_view content) = 0;
    // The user's home folder (src/platform/home.h).
    virtual Result<std::string> homeFolder() = 0;
    // A variable of the tool's environment; none when it is not set. The
    // commands read the environment through here alone.
    virtual std::optional<std::string> environmentVariable(const std::string& name) = 0;

    // Children and the console they may talk to, as src/platform/process.h
    // and console.h describe each.
    virtual bool isConsole(Stream stream) = 0;
    // Whether standard output is a console that shows colours (on Windows
    // one that takes colour sequences, switched on if need be).
    virtual bool consoleShowsColours() = 0;
    virtual std::optional<std::string> readLine() = 0;
    virtual Result<std::string> readInput(size_t maxBytes) = 0;
    virtual Status setClipboardText(std::string_view text) = 0;
    virtual std::optional<std::string> findOnPath(std::string_view name) = 0;
    virtual Result<std::string> programPath(const std::string& program) = 0;
    virtual Result<uint32_t> runReadingOutput(
        const std::string& program, const std::vector<std::string>& args,
        const platform::OutputSink& sink, const std::function<void(const Error&)>& pipeFailed,
        std::string* errorTail, ErrorTo errorTo) = 0;
    virtual Result<platform::Captured> runCapturing(const std::string& program,
                                                    const std::vector<std::string>& args,
                                                    std::string_view input) = 0;
    // Many children at once, as src/platform/children.h describes.
    virtual bool runChildren(std::vector<ChildSpec> specs, size_t parallel,
                             const ChildDone& done, const ChildProgress& progress) = 0;
    virtual size_t processorCount() = 0;
    // A lock that children given its handle hold too (src/platform/lock.h);
    // none when another process holds it.
    virtual Result<std::unique_ptr<platform::ChildLock>> tryChildLock(const std::string& path) = 0;
};

// The one that calls the operating system; lives for the whole run.
System& realSystem();

// Whether the tool's own colours are shown on standard output: a console
// that shows them, unless NO_COLOR is set to anything but an empty text.
inline bool showsColours(System& system) {
    const auto noColour = system.environmentVariable("NO_COLOR");
    return !(noColour && !noColour->empty()) && system.consoleShowsColours();
}

// The console: every line and message a command prints goes through here.
namespace out {
inline void line(std::string_view text) { platform::printLine(text); }
inline void text(std::string_view text) { platform::writeOut(text); }
inline void err(std::string_view text) { platform::writeErr(text); }
// As it is, also on a console: text the tool made safe itself (a manifest
// it wrote).
inline void raw(std::string_view text) { platform::writeOutRaw(text); }
// As it is, but every control character other than a line feed or a
// carriage return shown as platform::shownOnConsole shows it: a child's
// progress, which redraws its line, relayed to the console.
inline void errProgress(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        shown += platform::shownOnConsole(text.substr(0, end));
        if (end == std::string_view::npos) break;
        shown += text[end];
        text.remove_prefix(end + 1);
    }
    platform::writeErrRaw(shown);
}
inline void errLine(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    platform::writeErr(line);
}
// As they are, also on a console: the tool's own colours and progress,
// whose names went through `shown`.
inline void textRaw(std::string_view text) { platform::writeOutRaw(text); }
inline void errRaw(std::string_view text) { platform::writeErrRaw(text); }
inline std::string shown(std::string_view text) { return platform::shownOnConsole(text); }
// Whether standard error is a console the tool writes to, and whether the
// one on standard output shows colours.
inline bool errIsConsole() { return platform::errIsConsole(); }
inline std::optional<size_t> errColumns() { return platform::errColumns(); }
inline bool showsColours() { return platform::consoleShowsColours(); }
}  // namespace out

}  // namespace zv::app
