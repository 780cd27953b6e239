"""Creating projects: the name from the URL, the clone with git's output
echoed, the project's shortcut and the editor."""
import re
import resource

import pytest

from conftest import Fakes, Space, lnkread

from texts import CLONING, OPENED


def named(name):
    return "仓库名字：%s\n" % name


def made(space, name):
    return "已创建快捷方式:   %s      %s\n" % (space.path(name + ".lnk"), space.path("_home", name))


def opening(space, app, name):
    return "用打%s开仓库%s中...\n" % (app, space.path("_home", name) + space.zv.sep)


def git_args(space, url, name):
    """git's arguments: a new project is cloned into a folder of _home that
    no listing takes, and gets its name once git is done."""
    folder = re.escape(space.path("_home", "")) + r"\.zv-tmp-clone-[0-9a-f]{16}" + \
        re.escape(space.zv.sep)
    return ["clone", "--progress", "--", url, Matching(folder)]


# What git is asked in the finished clone before it takes the project's
# name: that its work tree is that folder, and that HEAD names an object.
CHECKED = [["rev-parse", "--show-toplevel", "HEAD:", "--"]]


class Matching:
    def __init__(self, pattern):
        self.pattern = pattern

    def __eq__(self, other):
        return isinstance(other, str) and re.fullmatch(self.pattern, other) is not None

    def __repr__(self):
        return "Matching(%r)" % self.pattern


def test_no_url(space, fakes):
    fakes.git()
    for word in ("create", "ADD", "New"):
        r = fakes.run(word)
        assert (r.rc, r.out) == (1, "请提供git仓库地址\n")
        assert fakes.calls() == []
    assert space.tree() == set()


@pytest.mark.parametrize("word", ["create", "ADD", "New", "add"])
def test_clone_then_shortcut(space, fakes, word):
    fakes.git("out Cloning into 'tool'...", "out done.", "mkdir")
    url = "https://Host/Group/Tool.git"
    r = fakes.run(word, url)
    assert (r.rc, r.err) == (0, "")
    assert r.out == named("Tool") + CLONING + "Cloning into 'tool'...\ndone.\n" + made(space, "Tool")
    assert [c["args"] for c in fakes.calls("git")] == [git_args(space, url, "Tool")] + CHECKED
    assert space.tree() == {"Tool.lnk"}
    assert lnkread(space.host / "Tool.lnk")[1] == space.path("_home", "Tool")
    # create never reads or writes the space's configuration
    assert (space.host / ".nookery.yaml").read_text() == 'a: ""\nb: 0\nOpen: []\n'


def test_git_output_is_echoed_by_the_line_rules(space, fakes):
    long_ok, too_long = "x" * 65535, "y" * 65536
    fakes.git("out first", "crlf with crlf", "raw bare\\rcr\\n", "out ", "fill 65535 x", "out ",
              "crlf ", "fill 65536 y", "out after", "lines 2000 100", "out the end", "mkdir")
    r = fakes.run("create", "u/demo")
    # "raw" ends its text with the next step's line feed; "crlf" alone is an
    # empty line
    echoed = "first\nwith crlf\nbare\\rcr\\n\n" + long_ok + "\n\n"
    assert r.out == named("demo") + CLONING + echoed + made(space, "demo")
    assert too_long[:100] not in r.out and "after" not in r.out


@pytest.mark.parametrize("steps,echoed", [
    (["raw no line feed at the end"], "no line feed at the end\n"),
    (["fill 65534 z", "crlf "], "z" * 65534 + "\n"),
    (["fill 65535 z", "crlf ", "out after"], ""),
    (["fill 65536 z"], ""),
])
def test_line_limit_and_last_line(space, fakes, steps, echoed):
    fakes.git(*steps, "mkdir")
    r = fakes.run("create", "u/demo")
    assert r.out == named("demo") + CLONING + echoed + made(space, "demo")


def test_git_that_keeps_writing_after_an_overlong_line_is_drained(space, fakes):
    # far more than a pipe holds: git would block if nobody read on
    fakes.git("fill 70000 q", "lines 50000 100", "out never shown", "mkdir", "exit 0")
    r = fakes.run("create", "u/demo")
    assert r.out == named("demo") + CLONING + made(space, "demo")


def test_git_stderr_stays_hidden(space, fakes):
    fakes.git("err Receiving objects: 100%", "err fatal: something", "mkdir")
    r = fakes.run("create", "u/demo")
    assert (r.out, r.err) == (named("demo") + CLONING + made(space, "demo"), "")


def test_failed_clone_without_folder_makes_nothing_and_says_why(space, fakes):
    fakes.git("out partial", "err Cloning into 'demo'...", "err fatal: repository not found",
              "exit 128")
    fakes.vscode()
    r = fakes.run("create", "https://host/g/demo.git", "vs")
    assert r.out == named("demo") + CLONING + "partial\n" + "git clone 失败，退出码 128\n"
    # git's own words follow on standard error, after the failure line
    assert (r.rc, r.err) == (1, "Cloning into 'demo'...\nfatal: repository not found\n")
    assert space.tree() == set()
    assert fakes.calls("code", count=1, wait=1) == []


def test_a_failed_clone_keeps_the_end_of_a_long_error(space, fakes):
    # far more than a pipe holds, on both outputs: git must never block
    fakes.git("lines 3000 100", "errlines 3000 100", "lines 3000 100", "err the last word",
              "exit 2")
    r = fakes.run("create", "u/demo")
    assert r.out.endswith("l" * 100 + "\ngit clone 失败，退出码 2\n")
    assert r.out.count("\n") == 6000 + 3
    # the last 8 KiB at most, from the start of a line
    assert r.rc == 1 and r.err.endswith("e\nthe last word\n"), r.err[-200:]
    assert len(r.err.encode()) <= 8192 and re.match(r"\d+:e+\n", r.err), r.err[:200]
    assert r.err.count("\n") == len(r.err.encode()) // 101 + 1


def test_a_name_taken_by_another_repository_is_refused(space, fakes):
    """git is never asked to clone into a project that is there: another
    origin is named with the way out, and nothing is made or opened."""
    space.projects("demo")
    fakes.git("exit 1")  # the fake's configuration names example.invalid
    fakes.vscode()
    r = fakes.run("create", "https://host/g/demo.git", "vs")
    assert (r.rc, r.out) == (1, named("demo") + "项目 demo 已存在，它的 origin 是 "
                             "https://example.invalid/r.git，不是 https://host/g/demo.git；"
                             "未改动，可用 --as 另取一个名字\n")
    assert [c["args"][0] for c in fakes.calls("git")] == ["config"]
    assert space.tree() == set()
    assert fakes.calls("code", count=1, wait=1) == []


@pytest.mark.parametrize("url", ["https://example.invalid/r.git", "https://me@EXAMPLE.invalid/r/"])
def test_a_name_taken_by_the_same_repository_gets_its_shortcut_and_editor(space, fakes, url):
    space.projects("r")
    fakes.git("exit 1")
    fakes.vscode()
    r = fakes.run("create", url, "vs")
    assert (r.rc, r.out) == (0, named("r") + "项目 r 已存在，origin 相同，不再克隆\n" +
                             made(space, "r") + opening(space, "vs", "r") + OPENED)
    assert [c["args"][0] for c in fakes.calls("git")] == ["config"]
    assert [c["args"] for c in fakes.calls("code", count=1)] == [
        [space.path("_home", "r") + space.zv.sep]]
    # again: the shortcut is there
    r = fakes.run("create", url)
    assert (r.rc, r.out) == (0, named("r") + "项目 r 已存在，origin 相同，不再克隆\n")


def test_without_git(space, fakes):
    fakes.vscode()
    r = fakes.run("create", "https://host/g/demo.git", "vs")
    assert (r.rc, r.out) == (1, named("demo") + CLONING + "git: not found on PATH\n")
    assert space.tree() == set()


def test_git_that_cannot_start(space, fakes):
    fakes.git()
    fakes.placed[-1].write_bytes(b"\x00\x01 not a program")
    r = fakes.run("create", "https://host/g/demo.git")
    lines = r.out.splitlines()
    assert lines[:2] == ["仓库名字：demo", "开始克隆仓库..."] and len(lines) == 3, r.out
    assert lines[2].startswith("git: "), r.out
    assert space.tree() == set()


def test_without_a_pipe_nothing_is_cloned(posix):
    """A clone is watched through its pipes (its progress, its silence):
    when they cannot be made, it is not started, and why is said."""
    host, location = posix.space()
    space = Space(posix, host, location)
    fakes = Fakes(posix)
    fakes.git("out not echoed", "mkdir")

    def few_files():
        # standard handles and one file at a time: no room for a pipe
        resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))
    r = posix.run("create", "u/demo", env=fakes.env(), preexec_fn=few_files)
    assert (r.rc, r.out) == (1, named("demo") + CLONING + "git: Too many open files\n")
    assert fakes.calls("git") == []
    assert space.tree() == set()


def test_git_in_the_current_folder_is_never_run(space, fakes):
    planted = fakes.zv.tmp / ("git.exe" if space.zv.family == "wine" else "git")
    fakes.place(planted)
    # an empty or relative PATH entry stands for the current folder
    if space.zv.family == "posix":
        fakes.extra["PATH"] = "%s::." % fakes.bin
    else:
        fakes.extra["WINEPATH"] = ".;%s" % space.zv.path(fakes.bin)
    r = fakes.run("create", "https://host/g/demo.git")
    assert r.out == named("demo") + CLONING + "git: not found on PATH\n"
    assert fakes.calls() == []


@pytest.mark.parametrize("url,why", [
    ("--upload-pack=touch pwned/evil.git", "会被 git 当作选项"),
    ("ext::sh -c touch% pwned", "这种传输方式会运行命令"),
    ("ssh://-oProxyCommand=x/r", "主机名会被 ssh 当作选项"),
])
def test_urls_git_must_not_be_given_are_refused(space, fakes, url, why):
    fakes.git("mkdir")
    r = fakes.run("create", url)
    assert (r.rc, r.out) == (1, "地址被拒绝: %s（%s）\n" % (url, why))
    assert fakes.calls() == []
    assert space.tree() == set()


@pytest.mark.parametrize("url,name", [
    ("https://host/my group/工具 v2.git", "工具 v2"),
    ("tool.git", "tool"),
    # quotes, and backslashes before a quote and at an argument's end
    ('a "quoted\\" \\\\"x\\/tool.git', "tool"),
])
def test_urls_reach_git_unchanged(space, fakes, url, name):
    fakes.git("mkdir")
    r = fakes.run("create", url)
    assert r.out == named(name) + CLONING + made(space, name)
    assert [c["args"] for c in fakes.calls("git")] == [git_args(space, url, name)] + CHECKED


def test_a_url_ending_with_slashes_names_its_last_piece(space, fakes):
    fakes.git("mkdir")
    r = fakes.run("create", "https://host/group/tool.git//")
    assert (r.rc, r.out) == (0, named("tool") + CLONING + made(space, "tool"))
    assert [c["args"] for c in fakes.calls("git")] == [
        git_args(space, "https://host/group/tool.git//", "tool")] + CHECKED


@pytest.mark.parametrize("url", ["///", "/srv/.git/", "..", "https://h/..", ".",
                                 "..\\libs\\foo", "x\\y.git"])
def test_urls_without_a_usable_name_are_refused(space, fakes, url):
    """Nothing is run or written for a name that is no single folder of
    _home. On POSIX a backslash is an ordinary character of a name."""
    fakes.git("mkdir")
    fakes.vscode()
    r = fakes.run("create", url, "vs")
    if space.zv.family == "posix" and "\\" in url:
        assert r.rc == 0 and r.out.startswith(named(url.rsplit("/", 1)[-1][:-4] if
                                                    url.endswith(".git") else url)), r.out
        return
    assert (r.rc, r.out) == (1, "无法从地址得到项目名，未克隆: %s\n" % url)
    assert fakes.calls() == []
    assert space.tree() == set()
    assert list(space.home.iterdir()) == []


@pytest.mark.parametrize("words,app", [(["VS"], "VS"), (["vscode", "extra"], "vscode")])
def test_editor_word(space, fakes, words, app):
    fakes.git("mkdir")
    fakes.vscode()
    r = fakes.run("create", "https://host/g/demo.git", *words)
    assert r.out == (named("demo") + CLONING + made(space, "demo") + opening(space, app, "demo")
                     + OPENED)
    assert [c["args"] for c in fakes.calls("code", count=1)] == [
        [space.path("_home", "demo") + space.zv.sep]]


def test_unknown_editor_word(space, fakes):
    fakes.git("mkdir")
    r = fakes.run("create", "https://host/g/demo.git", "code")
    assert r.out == (named("demo") + CLONING + made(space, "demo") + opening(space, "code", "demo")
                     + "找不到路径\n")


@pytest.fixture
def wine_fakes(wine):
    f = Fakes(wine)
    yield f
    f.close()


def test_windows_paths_are_named_after_their_last_backslash(wine, wine_fakes):
    """A drive or UNC path typed with backslashes is cut at its last "\\"
    or "/" as git names its folder; on POSIX the rule of URLs stays."""
    host, location = wine.space()
    space = Space(wine, host, location)
    wine_fakes.git("mkdir")
    cases = [
        (wine.path(wine.tmp / "remotes" / "beta.git"), "beta"),
        ("C:\\src\\gamma", "gamma"),
        ("\\\\server\\share\\delta.git", "delta"),
        ("C:\\src/mixed.git\\", "mixed"),
    ]
    for url, name in cases:
        r = wine_fakes.run("create", url)
        assert (r.rc, r.out) == (0, named(name) + CLONING + made(space, name)), (url, r)
        assert [c["args"] for c in wine_fakes.calls("git")] == [git_args(space, url, name)] + CHECKED, url
    assert space.tree() == {"beta.lnk", "gamma.lnk", "delta.lnk", "mixed.lnk"}


@pytest.mark.parametrize("words,line", [
    (["--", "--bare"], "git clone 的选项 --bare 不会在项目文件夹中留下工作区，未克隆"),
    (["vs", "--", "--depth", "1", "--separate-git-dir=x"],
     "git clone 的选项 --separate-git-dir=x 不会在项目文件夹中留下工作区，未克隆"),
    (["--", "-qo", "up"], "git clone 的选项 -qo 不会在项目文件夹中留下工作区，未克隆"),
    (["--", "-q", "--no-progress"],
     "git clone 的选项 --no-progress 会关掉进度，进度是判断克隆是否卡住的依据，未克隆"),
    (["--as"], "请在 --as 之后提供项目名"),
    (["--as", "a", "--as", "b"], "--as 只能给一次"),
    (["--as", ".."], "项目名无效: .."),
])
def test_refused_words_run_nothing(space, fakes, words, line):
    fakes.git("mkdir")
    fakes.vscode()
    r = fakes.run("create", "https://host/g/demo.git", *words)
    assert (r.rc, r.out) == (1, line + "\n")
    assert fakes.calls() == []
    assert space.tree() == set()


def test_as_and_clone_options_reach_git(space, fakes):
    fakes.git("mkdir")
    fakes.vscode()
    url = "https://host/them/demo.git"
    r = fakes.run("create", url, "vs", "--as", "their-demo", "--", "--depth", "1", "-b", "dev")
    assert r.out == (named("their-demo") + CLONING + made(space, "their-demo")
                     + opening(space, "vs", "their-demo") + OPENED)
    args = git_args(space, url, "their-demo")
    assert [c["args"] for c in fakes.calls("git")] == [
        args[:2] + ["--depth", "1", "-b", "dev"] + args[2:]] + CHECKED
    assert space.tree() == {"their-demo.lnk"}


def test_a_clone_of_a_repository_another_project_has_is_said_first(space, fakes):
    """Each project's `.git/config` is read for its origin, in either form
    of git's section header; no git is started per project."""
    configs = {
        "mine": '[core]\n\tbare = false\n[remote "origin"]\n\turl = https://me@HOST/g/tool/\n',
        "old": "[remote.origin]\n\turl = \"https://host/g/tool.git\" ; kept\n",
        "up": '[remote "origin"]\n\turl = https://host/g/other.git\n'
              '[remote "up"]\n\turl = https://host/g/tool.git\n',
        "none": "[core]\n\tbare = false\n",
    }
    for name, text in configs.items():
        (space.home / name / ".git").mkdir(parents=True)
        (space.home / name / ".git" / "config").write_text(text)
    fakes.git("mkdir")
    url = "https://host/g/tool.git"
    r = fakes.run("create", url)
    assert (r.rc, r.out) == (0, named("tool") + "项目 mine、old 的 origin 已是这个仓库，仍再克隆一份\n" +
                             CLONING + made(space, "tool")), r
    assert [c["args"] for c in fakes.calls("git")] == [git_args(space, url, "tool")] + CHECKED
