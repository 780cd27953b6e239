/*
 * Connects the System interface, through which commands reach the operating system, to the
 * platform functions. A command calls through the pointer in State, the virtual call lands in an
 * override here, and the platform's result goes back unchanged, errors included. The overrides add
 * no checks, retries or messages, so those belong to the callers or the platform layer. Only
 * reading an environment variable is done here. One shared object serves the whole run and is
 * reached through realSystem().
 */
#include "core/system.h"

#include <cstdlib>

#include "platform/clipboard.h"
#include "platform/home.h"

namespace zv::app {
namespace {

// Holds no data of its own, so calls leave nothing behind in the object and one instance can serve
// every caller. It stays in the unnamed namespace: other sources get it only as a System&, which
// keeps them working with a substitute too.
class RealSystem final : public System {
public:
    // The default for `which` stands only in System. Default arguments follow the static type of
    // the call, so a call through System& may leave it out, while one on a RealSystem could not.
    DirListing readDir(const std::string& path, Entries which) override {
        return platform::readDir(path, which);
    }
    Status openDir(const std::string& path) override { return platform::openDir(path); }
    Status statPath(const std::string& path) override { return platform::statPath(path); }
    Status statDir(const std::string& path) override { return platform::statDir(path); }
    Result<bool> linkBelow(const std::string& base, std::string_view steps) override {
        return platform::linkBelow(base, steps);
    }
    Result<int64_t> secondsSinceWritten(const std::string& path) override {
        return platform::secondsSinceWritten(path);
    }
    Status makeDirs(const std::string& path) override { return platform::makeDirs(path); }
    Status removePath(const std::string& path) override { return platform::removePath(path); }
    // `removed` is null when a caller of System leaves it out, and it is handed on as it is.
    Status removeTree(const std::string& path, size_t* removed) override {
        return platform::removeTree(path, removed);
    }
    Status removeEmptyDir(const std::string& path) override {
        return platform::removeEmptyDir(path);
    }
    Status renameDir(const std::string& from, const std::string& to) override {
        return platform::renameDir(from, to);
    }
    Status renameReplace(const std::string& from, const std::string& to) override {
        return platform::renameReplace(from, to);
    }
    Result<std::string> absolutePath(const std::string& path) override {
        return platform::absolutePath(path);
    }
    Result<std::string> readFile(const std::string& path, size_t maxBytes) override {
        return platform::readFile(path, maxBytes);
    }
    Result<std::string> realPath(const std::string& path) override {
        return platform::realPath(path);
    }
    std::optional<std::string> heldEntry(const std::string& path) override {
        return platform::heldEntry(path);
    }
    // The result has two layers: the outer one tells whether the question could be answered, the
    // inner one whether there is anything to name. Callers must test both before using the string.
    Result<std::optional<std::string>> mountBelow(const std::string& path) override {
        return platform::mountBelow(path);
    }
    Result<EntryKind> entryKind(const std::string& path) override {
        return platform::entryKind(path);
    }
    Result<bool> ownedByUser(const std::string& path) override {
        return platform::ownedByUser(path);
    }
    Result<bool> ownedByUserOrSystem(const std::string& path) override {
        return platform::ownedByUserOrSystem(path);
    }
    Result<bool> plainFile(const std::string& path) override {
        return platform::plainFile(path);
    }
    Result<uint64_t> entrySize(const std::string& path) override {
        return platform::entrySize(path);
    }
    // Returns nothing, so a caller cannot learn from it whether the wait succeeded.
    void syncWrites(const std::vector<std::string>& folders) override { platform::syncWrites(folders); }
    Status syncTreeDuring(const std::string& path, const std::function<void()>& work) override {
        return platform::syncTreeDuring(path, work);
    }
    // Through System&, a call with two paths arrives here with Sync::now; another mode has to be
    // asked for explicitly.
    Status copyTree(const std::string& from, const std::string& to, platform::Sync sync) override {
        return platform::copyTree(from, to, sync);
    }
    Result<platform::EntryStamp> entryStamp(const std::string& path) override {
        return platform::entryStamp(path);
    }
    Result<bool> coarseTimes(const std::string& path) override {
        return platform::coarseTimes(path);
    }
    Result<bool> sameContents(const std::string& a, const std::string& b) override {
        return platform::sameContents(a, b);
    }
    // The one file operation whose platform function has another name and takes a fixed extra
    // argument: Links::refuse is chosen here, so no caller can ask for a link to be followed.
    Status writeFile(const std::string& path, std::string_view content) override {
        return platform::writeFileAtomic(path, content, platform::Links::refuse);
    }
    Result<std::string> homeFolder() override { return platform::homeFolder(); }
    std::optional<std::string> environmentVariable(const std::string& name) override {
        // getenv needs a null-terminated name, hence the std::string parameter, and gives null for
        // a variable that is not set.
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        // Copied because the pointer belongs to the environment and a later change there may
        // invalidate it. A variable set to nothing comes back as an empty string, not as none;
        // showsColours(System&) tests for that itself, so NO_COLOR="" leaves colours on just as an
        // unset one does.
        return std::string(value);
    }
    bool isConsole(Stream stream) override { return platform::isConsole(stream); }
    // showsColours(System&) asks through here, so a substitute System can decide the answer,
    // whereas out::showsColours() goes straight to the platform.
    bool consoleShowsColours() override { return platform::consoleShowsColours(); }
    std::optional<std::string> readLine() override { return platform::readLine(); }
    Result<std::string> readInput(size_t maxBytes) override {
        return platform::readInput(maxBytes);
    }
    Status setClipboardText(std::string_view text) override {
        return platform::setClipboardText(text);
    }
    std::optional<std::string> findOnPath(std::string_view name) override {
        return platform::findOnPath(name);
    }
    Result<std::string> programPath(const std::string& program) override {
        return platform::programPath(program);
    }
    Result<uint32_t> runReadingOutput(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const platform::OutputSink& sink,
                                      const std::function<void(const Error&)>& pipeFailed,
                                      std::string* errorTail, ErrorTo errorTo) override {
        return platform::runReadingOutput(program, args, sink, pipeFailed, errorTail, errorTo);
    }
    Result<platform::Captured> runCapturing(const std::string& program,
                                            const std::vector<std::string>& args,
                                            std::string_view input) override {
        return platform::runCapturing(program, args, input);
    }
    bool runChildren(std::vector<ChildSpec> specs, size_t parallel, const ChildDone& done,
                     const ChildProgress& progress) override {
        // The specs arrive by value and are moved on, which spares a second copy of the list;
        // `specs` must not be read after this call.
        return platform::runChildren(std::move(specs), parallel, done, progress);
    }
    size_t processorCount() override { return platform::processorCount(); }
    // A lock held by another process is not an error: the result then succeeds with a null
    // pointer, so callers check the pointer as well as the result.
    Result<std::unique_ptr<platform::ChildLock>> tryChildLock(const std::string& path) override {
        return platform::tryChildLock(path);
    }
};

}  // namespace

System& realSystem() {
    // Built on the first call, and the language lets only one thread do so even if several arrive
    // together. The object outlives the call, which is why State::system can keep its address as
    // its default.
    static RealSystem real;
    return real;
}

}  // namespace zv::app
