"""Getting into a project: `zv path` and its rules on both families, the
commands that run on an unconfigured tool, and `zv cd` through the function
of `zv init` in the real shells (bash, zsh, fish, pwsh)."""
import json
import os
import pathlib
import shutil
import subprocess

import pytest

from conftest import NATIVE_BIN, Posix, Space
from texts import NOT_CONFIGURED, is_help

PROJECTS = ["alpha", "my project", "中文项目", "Beta", "gamma1", "gamma2"]
AMBIGUOUS = "名称 gam 对应多个项目：\ngamma1\ngamma2\n"
MISSING = "没有该项目，请检查名称或space的位置设置\n"

# (typed, the project it finds; None: no single one)
CASES = [
    ("alpha", "alpha"),
    ("my project", "my project"),
    ("my project" + os.sep, "my project"),
    ("中文", "中文项目"),
    ("BETA", "Beta"),
    ("ALP", "alpha"),
    ("ject", "my project"),
    ("gam", None),
    ("nope", None),
    ("..", None),
]


@pytest.fixture
def jump_space(space):
    space.projects(*PROJECTS)
    return space


def test_path_finds_a_project_by_part_of_its_name(zv, jump_space):
    for typed, found in CASES:
        r = zv.run("path", typed.replace(os.sep, zv.sep))
        if found:
            assert (r.rc, r.out, r.err) == (0, jump_space.path("_home", found) + "\n", ""), typed
        else:
            assert (r.rc, r.out) == (1, ""), typed
            assert r.err == (AMBIGUOUS if typed == "gam" else MISSING), typed
    r = zv.run("path")
    assert (r.rc, r.out, r.err) == (0, jump_space.path("_home") + "\n", "")


def test_an_exact_name_is_found_as_the_rules_find_it(zv, jump_space):
    """Beside an exact name: a file and the tool's own temporary folder of
    that name are no projects, nor (on POSIX, where the listing tells) a
    link; the rules go on over the others as they would."""
    home = jump_space.home
    (home / "alph").write_text("")
    (home / ".zv-tmp-x").mkdir()
    cases = [("alph", "alpha"), (".zv-tmp-x", None), ("alpha", "alpha"), ("Beta", "Beta"),
             ("beta", "Beta")]
    if zv.family == "posix":
        (home / "gamma").symlink_to(home / "alpha", target_is_directory=True)
        cases.append(("gamma", None))
    for typed, found in cases:
        r = zv.run("path", typed)
        if found:
            assert (r.rc, r.out, r.err) == (0, jump_space.path("_home", found) + "\n", ""), typed
        else:
            assert (r.rc, r.out) == (1, ""), typed
            assert r.err == ("名称 gamma 对应多个项目：\ngamma1\ngamma2\n" if typed == "gamma"
                             else MISSING), typed


def test_an_exact_name_needs_no_read_of_home(posix, tmp_path):
    """`zv path <exact name>` looks at that one folder; any other word
    reads `_home` to match the names."""
    if shutil.which("strace") is None:
        pytest.skip("no strace")
    if subprocess.run([shutil.which("strace"), "-qq", "-o", os.devnull, "true"],
                      capture_output=True).returncode != 0:
        pytest.skip("strace may not trace here (ptrace is refused)")
    host, location = posix.space()
    space = Space(posix, host, location)
    space.projects(*PROJECTS)
    home = str(space.home)

    def home_reads(word):
        log = tmp_path / "trace"
        r = posix.run("path", word)
        assert r.rc == 0, r
        p = subprocess.run([shutil.which("strace"), "-f", "-qq", "-e", "trace=openat,open", "-o", str(log),
                            str(NATIVE_BIN), "path", word], env=posix.env(None, ()),
                           cwd=tmp_path, capture_output=True)
        assert (p.returncode, p.stdout.decode()) == (0, r.out), p
        return [l for l in log.read_text().splitlines()
                if "O_DIRECTORY" in l and ('"%s"' % home in l or '"%s/"' % home in l)]

    assert home_reads("alpha") == []
    assert home_reads("中文项目") == []
    assert home_reads("alp") != []


def test_cd_without_the_function_prints_and_copies(zv, jump_space):
    r, clip = zv.clipboard("cd", "alp")
    folder = jump_space.path("_home", "alpha")
    assert r.rc == 0, r
    assert r.out.startswith(folder + "\n已将 cd %s 复制到剪贴板\n" % folder), r
    assert "zv init" in r.out.splitlines()[2]
    assert clip == "cd " + folder


@pytest.mark.parametrize("words,out", [
    (["--help"], is_help), (["-h"], is_help), (["HELP"], is_help),
    (["--version"], "zv 0.1.0\n"), (["-V"], "zv 0.1.0\n"), (["version"], "zv 0.1.0\n"),
    (["__complete", "pa"], "path\n"),
], ids=["help", "h", "HELP", "version", "V", "version-word", "complete"])
def test_commands_that_run_unconfigured(zv, words, out):
    r = zv.run(*words)
    assert (r.rc, r.err) == (0, "")
    assert out(r.out) if callable(out) else r.out == out
    assert not zv.user_config.exists()


def test_init_runs_unconfigured(zv):
    for shell in ("bash", "zsh", "fish", "powershell"):
        r = zv.run("init", shell)
        assert (r.rc, r.err) == (0, ""), shell
        assert r.out.startswith("# zv: "), shell
    r = zv.run("init", "cmd")
    assert (r.rc, r.out, r.err) == (1, "", "不支持的shell，可用：bash zsh fish powershell\n")
    r = zv.run("path", "alpha")
    assert (r.rc, r.out, r.err) == (1, "", "请先配置项目地址\n")
    assert not zv.user_config.exists()


# ---- the real shells ------------------------------------------------------

def pwsh_program():
    found = shutil.which("pwsh") or shutil.which("pwsh", path=str(pathlib.Path.home() /
                                                                  ".dotnet" / "tools"))
    if found:
        return found
    if os.environ.get("CI") == "true":
        pytest.fail("pwsh is missing (scripts/deps.sh test installs it with dotnet)")
    if shutil.which("dotnet") is None:
        pytest.skip("no dotnet to install PowerShell with")
    pytest.skip("pwsh is not installed: run scripts/deps.sh test")


# Each prints "<status>|<folder>" after `zv cd <word>` for every word given.
SCRIPTS = {
    "bash": ('eval "$(zv init bash)"\n'
             'for w in "$@"; do builtin cd "$START"; if [ "$w" = - ]; then zv cd; else zv cd "$w"; fi;'
             ' printf "%s|%s\\n" $? "$PWD"; done\n'
             "zv path 'q $x'\"'\"'\"'\n"),
    "zsh": ('eval "$(zv init zsh)"\n'
            'for w in "$@"; do builtin cd "$START"; if [[ $w == - ]]; then zv cd; else zv cd "$w"; fi;'
            ' printf "%s|%s\\n" $? "$PWD"; done\n'
            "zv path 'q $x'\"'\"'\"'\n"),
    "fish": ("zv init fish | source\n"
             "for w in $argv; builtin cd $START; if test $w = -; zv cd; else; zv cd $w; end;"
             " printf '%s|%s\\n' $status $PWD; end\n"
             "zv path 'q $x\\'\"'\n"),
    "pwsh": ("Invoke-Expression (& zv init powershell | Out-String)\n"
             "foreach ($w in $args) { Set-Location -LiteralPath $env:START;"
             " if ($w -eq '-') { zv cd } else { zv cd $w };"
             " \"$LASTEXITCODE|$((Get-Location).ProviderPath)\" }\n"
             "zv path 'q $x''\"'\n"),
}
RUN = {
    "bash": lambda p, f: [p, "--norc", "--noprofile", f],
    "zsh": lambda p, f: [p, "-f", f],
    "fish": lambda p, f: [p, "--no-config", f],
    "pwsh": lambda p, f: [p, "-NoProfile", "-NonInteractive", "-File", f],
}
ODD = "q $x'\""


def link_shell(zv, shell):
    """The shell in the test's own bin folder; PowerShell's global tool
    starts `dotnet` from PATH, so that goes there too."""
    if shell == "pwsh":
        (zv.bin / "pwsh").symlink_to(pwsh_program())
        (zv.bin / "dotnet").symlink_to(os.path.realpath(shutil.which("dotnet")))
        return zv.bin / "pwsh"
    (zv.bin / shell).symlink_to(shell_program(shell))
    return zv.bin / shell


def shell_program(shell):
    found = shutil.which(shell)
    if found is None:
        pytest.fail("%s is not installed" % shell)
    return found


@pytest.fixture
def shell_space(tmp_path):
    if not NATIVE_BIN.exists():
        pytest.skip("no native build")
    zv = Posix(tmp_path)
    host, location = zv.space()
    space = Space(zv, host, location)
    space.projects(*PROJECTS, ODD)
    (zv.bin / "zv").symlink_to(NATIVE_BIN)
    return zv, space


@pytest.mark.parametrize("shell", sorted(SCRIPTS))
def test_zv_cd_changes_the_shells_own_folder(shell_space, shell):
    zv, space = shell_space
    program = link_shell(zv, shell)
    script = zv.tmp / ("jump." + ("ps1" if shell == "pwsh" else shell))
    script.write_text(SCRIPTS[shell], encoding="utf-8")
    start = zv.tmp / "start"
    start.mkdir()
    words = [w for w, _ in CASES if os.sep not in w and w != ".."] + ["-"]
    env = zv.env({"START": str(start), "PATH": str(zv.bin), "XDG_CONFIG_HOME": str(zv.tmp / "xdg"),
                  "XDG_DATA_HOME": str(zv.tmp / "xdg-data"),
                  "DOTNET_CLI_TELEMETRY_OPTOUT": "1", "POWERSHELL_TELEMETRY_OPTOUT": "1"})
    p = subprocess.run(RUN[shell](str(program), str(script)) + words, env=env,
                       cwd=start, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    lines = p.stdout.decode("utf-8").splitlines()
    expected = []
    for w in words[:-1]:
        found = dict(CASES)[w]
        expected.append("0|%s" % (space.home / found) if found else "1|%s" % start)
    expected.append("0|%s" % space.home)
    # the rest passes through with its argument intact: blanks, $ and quotes
    expected.append(str(space.home / ODD))
    assert lines == expected, (shell, p.stderr.decode("utf-8", "replace"))
    err = p.stderr.decode("utf-8")
    assert AMBIGUOUS in err and MISSING in err, err


# Each jumps into alpha from START, then `zv cd -` back (the shell's own
# `cd -`), printing "<status>|<folder>" after each.
BACK = {
    "bash": ('eval "$(zv init bash)"\nbuiltin cd "$START"\n'
             'zv cd alpha; printf "%s|%s\\n" $? "$PWD"\n'
             'zv cd - >/dev/null; printf "%s|%s\\n" $? "$PWD"\n'),
    "zsh": ('eval "$(zv init zsh)"\nbuiltin cd "$START"\n'
            'zv cd alpha; printf "%s|%s\\n" $? "$PWD"\n'
            'zv cd - >/dev/null; printf "%s|%s\\n" $? "$PWD"\n'),
    "fish": ("zv init fish | source\nbuiltin cd $START\n"
             "zv cd alpha; printf '%s|%s\\n' $status $PWD\n"
             "zv cd -; printf '%s|%s\\n' $status $PWD\n"),
    "pwsh": ("Invoke-Expression (& zv init powershell | Out-String)\n"
             "Set-Location -LiteralPath $env:START\n"
             "zv cd alpha; \"$LASTEXITCODE|$((Get-Location).ProviderPath)\"\n"
             "zv cd -; \"$LASTEXITCODE|$((Get-Location).ProviderPath)\"\n"),
}


def run_script(zv, shell, text, start, extra=None):
    program = link_shell(zv, shell)
    script = zv.tmp / ("script." + ("ps1" if shell == "pwsh" else shell))
    script.write_text(text, encoding="utf-8")
    env = zv.env({"START": str(start), "PATH": str(zv.bin), "XDG_CONFIG_HOME": str(zv.tmp / "xdg"),
                  "XDG_DATA_HOME": str(zv.tmp / "xdg-data"),
                  "DOTNET_CLI_TELEMETRY_OPTOUT": "1", "POWERSHELL_TELEMETRY_OPTOUT": "1",
                  **(extra or {})})
    return subprocess.run(RUN[shell](str(program), str(script)), env=env, cwd=start,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


@pytest.mark.parametrize("shell", sorted(BACK))
def test_zv_cd_dash_goes_back_to_the_folder_before(shell_space, shell):
    zv, space = shell_space
    # a project named "-" is not what `zv cd -` goes to
    space.projects("-")
    start = zv.tmp / "start"
    start.mkdir()
    p = run_script(zv, shell, BACK[shell], start)
    lines = p.stdout.decode("utf-8").splitlines()
    assert lines == ["0|%s" % (space.home / "alpha"), "0|%s" % start], (
        shell, p.stderr.decode("utf-8", "replace"))


# cd's own help, which `zv cd --help` prints: not path's, and no folder
CD_HELP = ("> zv cd   [name]           :进入项目目录，需先在shell中启用 zv init\n"
           "选项:\n  -h, --help  显示这个命令的帮助\n")
# (the words after `zv cd`, what it prints, its status); after -- a word is a name
HELP_CASES = [("--help", CD_HELP, 0), ("-h", CD_HELP, 0), ("alpha --help", CD_HELP, 0),
              ("-- -h", "", 1)]
# Each runs `zv cd WORDS` from START, printing "<status>|<folder>" after it.
HELP_SCRIPTS = {
    "bash": ('eval "$(zv init bash)"\nbuiltin cd "$START"\n',
             'zv cd WORDS; printf "%s|%s\\n" $? "$PWD"\n'),
    "zsh": ('eval "$(zv init zsh)"\nbuiltin cd "$START"\n',
            'zv cd WORDS; printf "%s|%s\\n" $? "$PWD"\n'),
    "fish": ("zv init fish | source\nbuiltin cd $START\n",
             "zv cd WORDS; printf '%s|%s\\n' $status $PWD\n"),
    "pwsh": ("Invoke-Expression (& zv init powershell | Out-String)\n"
             "Set-Location -LiteralPath $env:START\n",
             'zv cd WORDS; "$LASTEXITCODE|$((Get-Location).ProviderPath)"\n'),
}


@pytest.mark.parametrize("shell", sorted(HELP_SCRIPTS))
def test_zv_cd_help_is_cds_help_and_stays(shell_space, shell):
    zv, space = shell_space
    start = zv.tmp / "start"
    start.mkdir()
    prelude, line = HELP_SCRIPTS[shell]
    # a bare -- too, which PowerShell keeps from a function's $args
    words = [w for w, _, _ in HELP_CASES]
    p = run_script(zv, shell, prelude + "".join(line.replace("WORDS", w) for w in words), start)
    expected = "".join("%s%d|%s\n" % (out, rc, start) for _, out, rc in HELP_CASES)
    assert p.stdout.decode("utf-8") == expected, (shell, p.stderr.decode("utf-8", "replace"))
    assert p.stderr.decode("utf-8").count(MISSING) == 1, p


def test_pwsh_zv_cd_fails_where_set_location_cannot_enter(shell_space):
    """zv prints the folder's bytes as they are; one that is no UTF-8
    reaches PowerShell as another name, which Set-Location cannot enter."""
    zv, space = shell_space
    os.mkdir(bytes(space.home) + b"/bad\xffname")
    start = zv.tmp / "start"
    start.mkdir()
    p = run_script(zv, "pwsh", "Invoke-Expression (& zv init powershell | Out-String)\n"
                   "Set-Location -LiteralPath $env:START\n"
                   "$global:LASTEXITCODE = 0\n"
                   "zv cd bad; \"$LASTEXITCODE|$((Get-Location).ProviderPath)\"\n"
                   "zv cd alpha; \"$LASTEXITCODE|$((Get-Location).ProviderPath)\"\n", start)
    lines = p.stdout.decode("utf-8").splitlines()
    assert lines == ["1|%s" % start, "0|%s" % (space.home / "alpha")], p
    # Set-Location's own error, once
    assert p.stderr.decode("utf-8").count("bad\ufffdname") == 1, p


# ---- PowerShell's words -----------------------------------------------------

# (the words after `zv` in PowerShell, what a program called directly gets)
PWSH_WORDS = [
    ("each -p api -- git log -1", ["each", "-p", "api", "--", "git", "log", "-1"]),
    ("status -p api,web", ["status", "-p", "api,web"]),
    ("ls '$x'", ["ls", "$x"]),
    ("ls $v", ["ls", "val ue"]),
    ('open a" "b', ["open", "a b"]),
    # a quoted pattern is no pattern; a bare one is matched against the folder
    ("ls '*.txt' *.txt", ["ls", "*.txt", "x.txt"]),
    ("ls -x:y -p:a,b", ["ls", "-x:y", "-p:a,b"]),
    ("ls a `\n  -- b", ["ls", "a", "--", "b"]),
    ("ls @arr -- $v", ["ls", "p", "q r", "--", "val ue"]),
]


@pytest.fixture
def pwsh_fake(tmp_path):
    """The fake program as the `zv` on PATH, which logs what it is given,
    and the function from the real one."""
    from conftest import FAKEPROG
    if not NATIVE_BIN.exists() or not FAKEPROG["posix"].exists():
        pytest.skip("no native build")
    zv = Posix(tmp_path)
    shutil.copyfile(FAKEPROG["posix"], zv.bin / "zv")
    (zv.bin / "zv").chmod(0o755)
    start = zv.tmp / "start"
    start.mkdir()
    (start / "x.txt").write_text("")
    prelude = ("Invoke-Expression (& '%s' init powershell | Out-String)\n"
               "$v = 'val ue'; $arr = 'p', 'q r'\n" % NATIVE_BIN)
    return zv, start, prelude


def pwsh_fake_calls(zv, start, script):
    log = zv.tmp / "fake.log"
    p = run_script(zv, "pwsh", script, start, {"ZV_FAKE_LOG": str(log)})
    calls = [json.loads(l)["args"] for l in log.read_text("utf-8").splitlines()] if log.exists() else []
    return p, calls


@pytest.mark.parametrize("words,argv", PWSH_WORDS, ids=[w for w, _ in PWSH_WORDS])
def test_pwsh_function_gives_the_program_what_a_direct_call_does(pwsh_fake, words, argv):
    zv, start, prelude = pwsh_fake
    p, calls = pwsh_fake_calls(zv, start, prelude + "& (Get-Command -Name zv -CommandType Application) "
                               + words + "\nzv " + words + "\n")
    assert calls == [argv, argv], (calls, p.stderr.decode("utf-8", "replace"))


def test_pwsh_function_runs_a_computed_word_once(pwsh_fake):
    zv, start, prelude = pwsh_fake
    p, calls = pwsh_fake_calls(zv, start, prelude + "$n = 0\n"
                               "zv ls $(($script:n++)) \"$(($script:n++))\" -- ($script:n++)\n"
                               "\"n=$n\"\n")
    assert calls == [["ls", "0", "1", "--", "2"]], p
    assert p.stdout.decode("utf-8") == "n=3\n", p


def test_pwsh_function_passes_its_values_where_its_command_is_not_written(pwsh_fake):
    """Invoke-Command hands the function values, not a command it can read
    back: they go to the program as they are."""
    zv, start, prelude = pwsh_fake
    p, calls = pwsh_fake_calls(zv, start, prelude + "Invoke-Command -ScriptBlock ${function:zv}"
                               " -ArgumentList 'ls', 'a b', '--', $v\n")
    assert calls == [["ls", "a b", "--", "val ue"]], p


@pytest.fixture
def pwsh_repos(tmp_path):
    """Projects api, web and other with tags of the first two names; the
    real zv on PATH."""
    from repos_helpers import Git
    if not NATIVE_BIN.exists():
        pytest.skip("no native build")
    zv = Posix(tmp_path)
    host, location = zv.space()
    space = Space(zv, host, location)
    repos = Git(zv, space)
    for name in ("api", "web", "other"):
        repos.clone(name)
    space.files("api/api.lnk", "web/web.lnk")
    (zv.bin / "zv").symlink_to(NATIVE_BIN)
    start = zv.tmp / "start"
    start.mkdir()
    return zv, start


@pytest.mark.parametrize("words,names", [
    ("each -p api -- git log -1 --format=%s", ["api"]),
    ("status -p api,web", ["api", "web"]),
], ids=["each", "status"])
def test_pwsh_function_runs_each_and_status_as_typed(pwsh_repos, words, names):
    zv, start = pwsh_repos
    p = run_script(zv, "pwsh", "Invoke-Expression (& zv init powershell | Out-String)\n"
                   "zv %s; \"rc=$LASTEXITCODE\"; '=='\n"
                   "& (Get-Command -Name zv -CommandType Application) %s; \"rc=$LASTEXITCODE\"\n"
                   % (words, words), start)
    through, _, direct = p.stdout.decode("utf-8").partition("==\n")
    assert (through, direct.endswith("rc=0\n")) == (direct, True), (
        through, direct, p.stderr.decode("utf-8", "replace"))
    # the projects named, each on a line of its own
    shown = [n for n in ("api", "web", "other") if any(
        l.split()[:1] == [n] or l == ">->- " + n for l in through.splitlines())]
    assert shown == names, through


COMPLETION_CHECKS = {
    "bash": ("bash", ["--norc", "--noprofile", "-c",
                      'eval "$(zv init bash)"; complete -p zv']),
    "zsh": ("zsh", ["-f", "-c", 'autoload -U compinit; compinit -u -D; eval "$(zv init zsh)";'
                    ' print -r -- $_comps[zv]']),
    "fish": ("fish", ["--no-config", "-c", "zv init fish | source; complete -C 'zv op'"]),
    "pwsh": ("pwsh", ["-NoProfile", "-NonInteractive", "-Command",
                      "Invoke-Expression (& zv init powershell | Out-String);"
                      " foreach ($l in 'zv op', 'zv open my', 'zv open 中', 'zv open tick') {"
                      " (TabExpansion2 -inputScript $l -cursorColumn $l.Length).CompletionMatches |"
                      " ForEach-Object { $_.CompletionText } }"]),
}
COMPLETION_OUT = {
    "bash": ["complete -F _zv zv"],
    "zsh": ["_zv"],
    "fish": ["open"],
    "pwsh": ["open", "'my project'", "中文项目", "'tick`name'"],
}


@pytest.mark.parametrize("shell", sorted(COMPLETION_CHECKS))
def test_init_registers_completion(shell_space, shell):
    zv, space = shell_space
    # PowerShell takes a backtick for its escape: such a name goes in quotes
    space.projects("tick`name")
    name, args = COMPLETION_CHECKS[shell]
    link_shell(zv, name)
    env = zv.env({"PATH": str(zv.bin), "XDG_CONFIG_HOME": str(zv.tmp / "xdg"),
                  "XDG_DATA_HOME": str(zv.tmp / "xdg-data"), "XDG_DATA_DIRS": str(zv.tmp / "none"),
                  "POWERSHELL_TELEMETRY_OPTOUT": "1"})
    p = subprocess.run([str(zv.bin / name), *args], env=env, cwd=zv.tmp,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    got = [l.split("\t")[0] for l in p.stdout.decode("utf-8").splitlines() if l]
    assert got == COMPLETION_OUT[shell], (got, p.stderr.decode("utf-8", "replace"))


# ---- cmd.exe --------------------------------------------------------------

CMD_PROJECTS = ["a b 1", "x&y 2", "p%q% 3", "c^d 4", "bang! 5", "gamma1", "gamma2"]


def test_zvcd_changes_the_folder_of_cmd(tmp_path, wine_session):
    """Wine's cmd runs zvcd.cmd beside zv.exe; ASCII names only (Wine 8's
    cmd cannot enter a folder with Chinese letters at all)."""
    from conftest import ROOT, WINE_BIN, Wine
    zv = Wine(tmp_path, wine_session)
    host, location = zv.space("s p&ce")
    space = Space(zv, host, location)
    space.projects(*CMD_PROJECTS)
    unpacked = tmp_path / "zv dir"
    unpacked.mkdir()
    shutil.copyfile(WINE_BIN, unpacked / "zv.exe")
    shutil.copyfile(ROOT / "shell" / "zvcd.cmd", unpacked / "zvcd.cmd")
    words = ["1", "2", "3", "4", "5", "gam", "nope", ""]
    lines = ["@echo off"] + ['call :jump "%s"' % w if w else 'call :jump' for w in words] + [
        "goto :eof", ":jump", "cd /d C:\\", 'call "%s" %%1' % zv.path(unpacked / "zvcd.cmd"),
        "echo %ERRORLEVEL%", "cd", "goto :eof"]
    driver = tmp_path / "driver.cmd"
    driver.write_text("\r\n".join(lines) + "\r\n")
    r = zv._run(["cmd", "/c", zv.path(driver)])
    got = r.out.replace("\r", "").splitlines()
    expected = []
    for w in words:
        found = [p for p in CMD_PROJECTS if w in p] if w else [""]
        if len(found) == 1:
            expected += ["0", space.path("_home", found[0]) if w else space.path("_home")]
        else:
            expected += ["1", "C:\\"]
    assert got == expected, r
    assert AMBIGUOUS in r.err and MISSING in r.err, r


def test_zvcd_help_is_cds_help_and_stays(tmp_path, wine_session):
    from conftest import ROOT, WINE_BIN, Wine
    zv = Wine(tmp_path, wine_session)
    host, location = zv.space()
    Space(zv, host, location).projects(*PROJECTS)
    unpacked = tmp_path / "zv dir"
    unpacked.mkdir()
    shutil.copyfile(WINE_BIN, unpacked / "zv.exe")
    shutil.copyfile(ROOT / "shell" / "zvcd.cmd", unpacked / "zvcd.cmd")
    lines = ["@echo off"]
    for words, _, _ in HELP_CASES:
        lines += ["cd /d C:\\", 'call "%s" %s' % (zv.path(unpacked / "zvcd.cmd"), words),
                  "echo %ERRORLEVEL%", "cd"]
    driver = tmp_path / "driver.cmd"
    driver.write_text("\r\n".join(lines) + "\r\n")
    r = zv._run(["cmd", "/c", zv.path(driver)])
    expected = "".join("%s%d\nC:\\\n" % (out, rc) for _, out, rc in HELP_CASES)
    assert r.out.replace("\r", "") == expected, r
    assert r.err.count(MISSING) == 1, r


def test_cd_copies_a_line_that_only_changes_the_folder(zv):
    host, location = zv.space()
    space = Space(zv, host, location)
    name = "R&D x" if zv.family == "wine" else "$(touch PWNED) x"
    space.projects(name)
    r, clip = zv.clipboard("cd", name)
    folder = space.path("_home", name)
    quoted = '"%s"' % folder if zv.family == "wine" else "'%s'" % folder
    assert clip == "cd " + quoted, r
    assert "已将 cd %s 复制到剪贴板\n" % quoted in r.out
