#include <exception>

#include "app/app.h"
#include "platform/clipboard.h"
#include "platform/console.h"
#include "util/words.h"

namespace zv::app {

const char* const helpText =
    "\n"
    "\n"
    "welcome to nookery\n"
    "\n"
    "> zv config spaceLocation location   : set the space location\n"
    "\n"
    "> zv create gitUrl  [openWith]       : create project use the git url with git clone command\n"
    "\n"
    "> zv open name [openWith]            : open project, can open with java.idea.web.go.py.python.e.explorer\n"
    "\n"
    "> zv tag                   : list all tags\n"
    "> zv tag ls  [tags]        : list projects with given tags\n"
    "> zv tag add name tags     : add tags to project,multi tags split with space\n"
    "> zv tag rm  name tags     : rm  tags to project,multi tags split with space\n"
    "\n"
    "> zv ls                    :list all the project\n"
    "> zv name                  :list project's tags\n"
    "\n"
    "> zv tidy                  :clear tag which project deleted,只会删除空文件夹和lnk文件\n"
    "\n";

namespace {

// Help is done even when the clipboard cannot take the text.
Outcome help(const State& s) {
    platform::writeOut(helpText);
    platform::writeOut("\n");
    const std::string cd = "cd " + s.spaceHomePath;
    platform::writeOut("已将 " + cd + "复制到剪贴板，进入_home目录可以使用项目名自动补全");
    auto copied = platform::setClipboardText(cd);
    if (!copied) platform::printLine(copied.error().text);
    return Outcome::done;
}

// The words after "tag"; without one, all tags are listed.
Handlers::Fn tagHandler(const Handlers& h, const Args& args) {
    if (args.size() < 3) return h.tagList;
    const std::string word = util::lower(args[2]);
    if (word == "ls" || word == "list") return h.tagList;
    if (word == "add" || word == "new" || word == "create") return h.tagAdd;
    if (word == "rm" || word == "delete" || word == "remove") return h.tagRemove;
    return h.config;
}

// `word` is the command word in lower case; any word that is no command
// is a config command.
Handlers::Fn commandHandler(const Handlers& h, const std::string& word, const Args& args) {
    if (word == "ls" || word == "list" || word == "all") return h.list;
    if (word == "tag") return tagHandler(h, args);
    if (word == "open") return h.open;
    if (word == "add" || word == "new" || word == "create") return h.create;
    if (word == "tidy") return h.tidy;
    return h.config;
}

Outcome dispatch(State& s, const Args& args, const Handlers& h) {
    if (args.size() < 2) return help(s);
    if (isConfigCommand(args)) return h.config(s, args);
    if (!s.inited) {
        platform::printLine("请先配置项目地址");
        return Outcome::failed;
    }
    return commandHandler(h, util::lower(args[1]), args)(s, args);
}

}  // namespace

bool isConfigCommand(const Args& args) {
    if (args.size() < 2) return false;
    const std::string word = util::lower(args[1]);
    return word == "config" || word == "cfg";
}

const Handlers& commandHandlers() {
    static const Handlers handlers{configCommand, listCommand,   tagListCommand, tagAddCommand,
                                   tagRemoveCommand, openCommand, createCommand, tidyCommand};
    return handlers;
}

Outcome runWithArgs(State& s, const Args& args, const Handlers& handlers) {
    // The one catch-all: whatever escapes a handler is reported, and the
    // run still closes the shortcut service.
    try {
        return dispatch(s, args, handlers);
    } catch (const std::exception& e) {
        platform::printLine(std::string("Recover with error ") + e.what());
    } catch (...) {
        platform::printLine("Recover with error unknown failure");
    }
    return Outcome::failed;
}

}  // namespace zv::app
