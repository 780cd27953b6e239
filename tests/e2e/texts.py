"""The tool's own texts, as the tests expect them."""

NOT_CONFIGURED = "项目地址未配置， 请用命令zv config spaceLocation location配置地址\n"
CONFIGURE_FIRST = "请先配置项目地址\n"
TOO_FEW_WORDS = "参数长度小于3， 请提供完整命令\n"
BAD_SETTING = "无效的设置名秤,请检查\n"

# A word that names no command: the tool takes such a word for config's.
UNKNOWN_WORD = "hello"

# The help: the welcome, then a line or more for every command, blank lines
# between groups. These are the lines the tests hold it to, in this order;
# a command added to the table adds its own lines among them.
HELP_START = "\n\nwelcome to nookery\n\n"
HELP_LINES = [l for l in [
    "",
    "",
    "",
    "> zv config spaceLocation location   : set the space location",
    "",
    "> zv create gitUrl  [openWith]       : create project use the git url with git clone command",
    "> zv create gitUrl --as name -- opts : --as 另取项目名，-- 之后的选项交给 git clone",
    "",
    "> zv open name [openWith]            : open project, can open with java.idea.web.go.py.python.e.explorer",
    "",
    "> zv tag                   : list all tags",
    "> zv tag ls  [tags]        : list projects with given tags",
    "> zv tag add name tags     : add tags to project,multi tags split with space",
    "> zv tag rm  name tags     : rm  tags to project,multi tags split with space",
    "",
    "> zv ls                    :list all the project",
    "> zv name                  :list project's tags",
    "",
    "> zv tidy                  :clear tag which project deleted,只会删除空文件夹和lnk文件",
    "",
    "> zv path [name]           :打印项目目录，name可以是项目名的一部分",
    "> zv cd   [name]           :进入项目目录，需先在shell中启用 zv init",
    "> zv init shell            :打印shell的zv函数，shell为bash zsh fish powershell",
    "> zv help                  :显示帮助",
    "> zv version               :显示版本",
    "",
    "> zv status [tags] [-p 项目] [--dirty] :每个项目的分支、领先落后和改动,--dirty 只列有自己工作的项目,--json 输出 JSON",
    "> zv fetch  [tags] [-p 项目] :在每个项目中运行 git fetch，不删除标签和分支,--json 输出 JSON",
    "> zv pull   [tags] [-p 项目] :fetch 后快进每个干净且有上游的项目,--json 输出 JSON",
    "> zv push   [tags] [-p 项目] :把领先的分支推送到它的推送目标，从不强推,--json 输出 JSON",
    "> zv each  [tags] [-p 项目] [--dirty] [--compact] -- 程序 [参数] :在每个项目中运行程序,--dirty 只在有自己工作的项目中",
    "",
    "> zv rm    name [--yes]    :删除项目和它的快捷方式；有未推送的工作时拒绝",
    "",
    "> zv export [tags] [-p 项目] [--json] :打印space的清单(YAML),在另一台机器上用 zv import 重建",
    "> zv import 文件|- [--dry-run] [--verbose] :按清单克隆缺少的项目并加上tag,从不删除",
    "",
    "",
] if l]


def is_help(text):
    """Whether the text is the help (with the blank line after it), holding
    HELP_LINES in order and nothing but command lines between them."""
    if not text.startswith(HELP_START) or not text.endswith("\n\n\n"):
        return False
    lines = [l for l in text[len(HELP_START):].split("\n") if l]
    if any(not l.startswith("> zv ") for l in lines):
        return False
    at = 0
    for want in HELP_LINES:
        if want not in lines[at:]:
            return False
        at = lines.index(want, at) + 1
    return True


def split_help(out):
    """The text before the help, the help and the text after it."""
    start = out.index(HELP_START)
    end = out.index("\n\n\n", start + len(HELP_START)) + 3
    return out[:start], out[start:end], out[end:]


def clipboard_message(cd):
    return "已将 %s复制到剪贴板，进入_home目录可以使用项目名自动补全\n" % cd


def clipboard_failed(cd, why):
    """The line that could not be copied, then why, each on a line."""
    return "%s\n%s\n" % (cd, why)


UNSAFE_TO_PASTE = "路径中有粘贴时会被执行的字符，未复制到剪贴板"


EMPTY_SPACE_FILE = 'a: ""\nb: 0\nOpen: []\n'

# Listings
PROJECTS = ">->- listing all projects \n"
TAGS_OF = ">->- listing all tags of the project\n"
WITH_TAGS = "\n\n>->- listing projects with those tags \n\n"
NO_PROJECT_LISTED = "没有该项目，请检查项目名是否正确\n"

# Tags
ASK_PROJECT = "请输入project name\n"
ASK_TAG = "请输入tag name\n"

# Open and create
NO_PROJECT_OPENED = "没有该项目，请检查名称或space的位置设置\n"
CLONING = "开始克隆仓库...\n"
OPENED = "正在打开...\n"
NOT_FOUND = "找不到路径\n"

# Tidy
CANNOT_READ = "打开space时出错,请检查地址\n"
