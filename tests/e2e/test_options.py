"""Options as the command table declares them: each command's own help,
words that begin with "-" that a command of zv's own does not take, their
completion, names beginning with "-", and the words of the first commands
(ls, tag, open, create, tidy, config), which keep their meaning."""
import re

import pytest

from texts import NOT_CONFIGURED

RM_USAGE = "用法: zv rm 项目名 [--yes] [--offline]\n"

STATUS_HELP = (
    "> zv status [tags] [-p 项目] [--dirty] :每个项目的分支、领先落后和改动,--dirty 只列有自己工作的项目,"
    "--json 输出 JSON\n"
    "选项:\n"
    "  -p, --project <项目>  只在这些项目中，可重复，逗号隔开几个名字\n"
    "  --dirty               只列有自己工作的项目\n"
    "  --json                输出 JSON\n"
    "  -h, --help            显示这个命令的帮助\n"
    "读取的设置: jobs\n")

EDITOR_WORDS = ["go", "golang", "idea", "java", "py", "python", "web", "webstorm", "c", "clion",
                "vs", "vscode", "e", "explorer"]

IMPORT_HELP = (
    "> zv import 文件|- [--dry-run] [--verbose] :按清单克隆缺少的项目并加上tag,从不删除\n"
    "选项:\n"
    "  --dry-run   只列出会克隆、添加、加上 tag 和记住什么，什么都不改\n"
    "  --verbose   也列出每个快捷方式和所有不在清单中的项目\n"
    "  -h, --help  显示这个命令的帮助\n"
    "读取的设置: fetchjobs, stalltime\n")


@pytest.mark.parametrize("words,out", [
    (["status", "--help"], STATUS_HELP),
    (["status", "-h"], STATUS_HELP),
    (["help", "status"], STATUS_HELP),
    (["status", "web", "--dirty", "--help"], STATUS_HELP),
    (["import", "--help"], IMPORT_HELP),
    (["help", "import"], IMPORT_HELP),
])
def test_a_commands_own_help(space, words, out):
    """Its usage, options and settings, exit 0; nothing of the command runs
    (no tag is looked for, no file named "--help" is read)."""
    space.projects("demo")
    r = space.zv.run(*words)
    assert (r.rc, r.out, r.err) == (0, out, "")


def test_a_commands_help_needs_no_space(zv):
    r = zv.run("rm", "--help")
    assert r.rc == 0 and r.out.startswith("> zv rm    name [--yes]"), r
    assert "  --offline " in r.out and "读取的设置: timeout, stalltime, fetchjobs\n" in r.out, r
    assert not zv.user_config.exists()


@pytest.mark.parametrize("words", [["status", "--bogus"], ["rm", "demo", "--yes", "--yes"]],
                         ids=["unknown", "twice"])
def test_a_refused_option_needs_no_space(zv, words):
    """Refused before anything runs: no start-up line, no file made."""
    r = zv.run(*words)
    assert r.rc == 1 and r.out.splitlines()[0] in ("不认识的选项: --bogus", "--yes 只能给一次"), r
    assert not zv.user_config.exists()


def test_help_alone_is_the_whole_help(space):
    whole = space.zv.run("help")
    assert whole.rc == 0 and "> zv rm    name [--yes]" in whole.out and "> zv tidy" in whole.out
    # a word that names no command asks for no command's help
    assert space.zv.run("help", "nothing").out == whole.out
    # nor does the shells' own word, which the help does not show
    assert space.zv.run("help", "__complete").out == whole.out


@pytest.mark.parametrize("words,out", [
    (["rm", "--bogus", "demo"], "不认识的选项: --bogus\n" + RM_USAGE),
    (["rm", "demo", "--yes", "-f"], "不认识的选项: -f\n" + RM_USAGE),
    (["pull", "--rebase"], "不认识的选项: --rebase\n用法: zv pull [tags] [-p 项目]\n"),
    # the filter of status and each is no tag word of the commands that sync
    (["fetch", "--dirty"], "不认识的选项: --dirty\n用法: zv fetch [tags] [-p 项目]\n"),
    (["pull", "web", "--dirty"], "不认识的选项: --dirty\n用法: zv pull [tags] [-p 项目]\n"),
    (["push", "--dirty", "web"], "不认识的选项: --dirty\n用法: zv push [tags] [-p 项目]\n"),
    (["status", "web", "--porcelain"], "不认识的选项: --porcelain\n"
                                       "用法: zv status [tags] [-p 项目] [--dirty]\n"),
    (["import", "--force", "x.yaml"], "不认识的选项: --force\n"
                                      "用法: zv import 清单文件（- 为标准输入） [--dry-run] [--verbose]\n"),
    (["each", "--all", "--", "ls"], "不认识的选项: --all\n"
                                    "用法: zv each [tags] [-p 项目] [--dirty] [--compact] -- 程序 [参数]\n"),
])
def test_an_option_the_command_does_not_take_is_refused(space, words, out):
    space.projects("demo")
    space.files("web/demo.lnk")
    before = sorted(p.name for p in space.home.iterdir())
    r = space.zv.run(*words)
    assert (r.rc, r.out) == (1, out), r
    assert sorted(p.name for p in space.home.iterdir()) == before


@pytest.mark.parametrize("command,options", [
    (["each", "--bogus", "--", "ls"], ["--dirty", "--compact"]),
    (["adopt", "--bogus", "x"], ["--tag", "--as", "--yes", "--dry-run", "--verbose"]),
    (["import", "--bogus", "x.yaml"], ["--dry-run", "--verbose"]),
])
def test_the_usage_line_names_the_commands_options(zv, command, options):
    """The line a refused option prints, and the help's first line, show
    the options a user reaches for, the newer ones too."""
    refused = zv.run(*command).out.splitlines()[1]
    first = zv.run(command[0], "--help").out.splitlines()[0]
    for line in (refused, first):
        assert set(options) <= set(re.findall(r"--[a-z-]+", line)), line


def test_rm_after_dashes_reaches_a_name_beginning_with_a_dash(space):
    """`-old` is no option after "--": rm looks at the project (a plain
    folder, which it leaves for the user)."""
    space.projects("-old")
    r = space.zv.run("rm", "--yes", "--", "-old")
    assert r.rc == 1 and r.out.startswith("未删除任何东西，原因:\n  不是 git 工作区，请手动删除\n"), r
    assert (space.home / "-old").is_dir()
    # and a lone "-" is a name, never an option: part of "-old"
    r = space.zv.run("path", "-")
    assert (r.rc, r.out) == (0, space.path("_home", "-old") + "\n"), r


@pytest.mark.parametrize("words,out", [
    (["create", "https://host/g/tool.git", "--as", "-x"], "项目名无效: -x\n"),
    (["create", "https://host/g/tool.git", "--as=-x"], "项目名无效: -x\n"),
    (["create", "https://host/g/-x.git"], "无法从地址得到项目名，未克隆: https://host/g/-x.git\n"),
])
def test_a_new_name_beginning_with_a_dash_is_refused(space, words, out):
    r = space.zv.run(*words)
    assert (r.rc, r.out) == (1, out), r
    assert list(space.home.iterdir()) == []


def test_a_new_tag_beginning_with_a_dash_is_refused(space):
    space.projects("demo")
    r = space.zv.run("tag", "add", "demo", "-x")
    assert r.rc == 1 and "-x" in r.out, r
    assert not (space.host / "-x").exists()


@pytest.mark.parametrize("words,out", [
    (["rm", "demo", "--"], "--yes\n--offline\n--help\n"),
    (["status", "-p", ""], "-old\ndemo\nother\n"),
    (["status", "--project", "d"], "demo\n"),
    (["adopt", "x", "--tag", ""], "web\n"),
    (["create", "u", "--as", ""], ""),
    (["each", "--", "--"], ""),
    # "--" is no option's value: a program's words follow it
    (["each", "-p", "--", ""], ""),
    # a name beginning with "-" is offered where the line takes it as one:
    # after "--" in zv's own commands, in the first commands anywhere
    (["rm", ""], "demo\nother\n"),
    (["rm", "--", ""], "-old\ndemo\nother\n"),
    (["ls", ""], "-old\ndemo\nother\n"),
    # in a first command help is only the one word: here it is the project
    (["open", "--help", ""], "".join(w + "\n" for w in EDITOR_WORDS)),
])
def test_options_and_their_values_complete(space, words, out):
    space.projects("demo", "other", "-old")
    space.files("web/demo.lnk")
    r = space.zv.run("__complete", *words)
    assert (r.rc, r.out) == (0, out), r


def test_a_location_beginning_with_a_dash_is_a_folder(zv):
    """`zv config spacelocation -dir`: the value as typed, relative to the
    current folder."""
    here = zv.tmp / "here"
    here.mkdir()
    zv.user_config.write_text('spacelocation: ""\n')
    stored = zv.path(here / "-dir") + zv.sep
    r = zv.run("config", "spacelocation", "-dir", cwd=here)
    assert (r.rc, r.out, r.err) == (0, NOT_CONFIGURED + "已创建目录 %s_home\n" % stored, ""), r
    assert (here / "-dir" / "_home").is_dir()
    # and help is no value: it is help only as the one word after config
    r = zv.run("config", "spacelocation", "--help", cwd=here)
    assert r.rc == 0 and (here / "--help" / "_home").is_dir(), r


def test_the_first_commands_ignore_extra_words_as_before(space, fakes):
    space.projects("demo")
    space.files("web/demo.lnk")
    zv = space.zv
    assert zv.run("ls", "demo", "extra").out == zv.run("ls", "demo").out
    fakes.vscode()
    plain = fakes.run("open", "demo", "vscode")
    extra = fakes.run("open", "demo", "vscode", "extra")
    assert (extra.rc, extra.out) == (plain.rc, plain.out) == (0, plain.out), extra
    assert plain.out.endswith("正在打开...\n")


@pytest.mark.parametrize("command,said_on", [("status", "out"), ("fetch", "out"), ("export", "err")])
def test_json_after_the_dashes_is_a_tag(space, command, said_on):
    """After "--" no word of zv's own commands is an option, `--json`
    neither: it is the tag looked for, and the output stays lines."""
    space.projects("demo")
    r = space.zv.run(command, "--", "--json")
    assert r.rc == 1 and getattr(r, said_on) == "找不到tag： --json\n", r


def test_a_folder_beginning_with_a_dash_completes_after_the_dashes(space):
    """adopt would refuse `-dir/` as an option; `adopt -- -dir/` takes it."""
    here = space.zv.tmp / "here"
    for name in ("-dir", "dir"):
        (here / name).mkdir(parents=True)
    sep = space.zv.sep
    assert space.zv.run("__complete", "adopt", "", cwd=here).out == "dir%s\n" % sep
    r = space.zv.run("__complete", "adopt", "--", "", cwd=here)
    assert sorted(r.out.splitlines()) == ["-dir" + sep, "dir" + sep], r


@pytest.mark.parametrize("words,usage", [
    (["path", "-x"], "用法: zv path [name]\n"),
    (["cd", "-x"], "用法: zv cd [name]\n"),
    (["init", "bash", "-x"], "用法: zv init shell\n"),
    (["export", "-x"], "用法: zv export [tags] [-p 项目] [--json]\n"),
])
def test_a_refused_word_is_said_apart_from_what_a_shell_or_file_takes(space, words, usage):
    """`cd "$(zv path ...)"`, `eval "$(zv init ...)"` and `zv export >
    file` take standard output: the refusal goes to standard error, as
    these commands' own errors do."""
    space.projects("demo")
    r = space.zv.run(*words)
    assert (r.rc, r.out, r.err) == (1, "", "不认识的选项: -x\n" + usage), r
