"""Shell completion in the real shells: bash (the completion function driven
through COMP_WORDS and COMP_CWORD, loaded by Debian's bash-completion from
where `cmake --install` put it), zsh (typed into an interactive zsh on a
pseudo-terminal) and fish (`complete -C`)."""
import re
import shutil
import subprocess

import pytest

from conftest import NATIVE_BIN, ROOT, Posix, Space, link_programs

PROJECTS = ["alpha", "beta", "my project", "中文"]

# (typed line, candidates); a line ending in a blank completes a new word.
# Which candidates each kind of word has is the unit tests' (complete_test);
# these show what the shells make of them: the letter case typed, names
# and tags with blanks and other scripts, a word escaped on the line, and
# no candidates at all.
CASES = [
    ("zv op", ["open"]),
    ("zv OP", ["OPEN"]),
    ("zv Ta", ["Tag"]),
    ("zv open al", ["alpha"]),
    ("zv open ", PROJECTS),
    ("zv rm ", PROJECTS),
    ("zv open my", ["my project"]),
    ("zv open 中", ["中文"]),
    ("zv open alpha v", ["vs", "vscode"]),
    ("zv create https://host/g/x.git we", ["web", "webstorm"]),
    ("zv tag add alpha ", ["go", "web", "空 tag"]),
    ("zv tag add my\\ project ", ["go", "web", "空 tag"]),
    ("zv tag rm my\\ project ", ["空 tag"]),
    ("zv tag ls go w", ["web"]),
    ("zv tidy ", []),
    ("zv cd al", ["alpha"]),
    ("zv --v", ["--version"]),
    ("zv fetch ", ["go", "web", "空 tag"]),
    ("zv each go -- ", []),
]


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    if not NATIVE_BIN.exists():
        pytest.skip("no native build")
    p = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", str(NATIVE_BIN.parent), "--prefix", str(p)],
                   check=True, stdout=subprocess.DEVNULL)
    return p


def configured_space(tmp_path, projects, tagged):
    """A configured space of the projects, `tagged` giving the project that
    carries "go" and "web", and the one that carries "空 tag"."""
    zv = Posix(tmp_path)
    host, location = zv.space()
    Space(zv, host, location).projects(*projects)
    zv.run("tag", "add", tagged[0], "go", "web")
    zv.run("tag", "add", tagged[1], "空 tag")
    return zv


@pytest.fixture
def configured(tmp_path, prefix):
    return configured_space(tmp_path, PROJECTS, ("alpha", "my project"))


# The system programs each shell and its completion run by name, the shell
# itself included (zsh starts its pseudo-terminal's zsh so); nothing else of
# the system is on the PATH that the shell, and the zv it runs, see.
SHELL_NEEDS = {"bash": ("sed",), "zsh": ("zsh", "sleep"), "fish": ()}


def shell_env(zv, prefix, shell):
    tools = zv.tmp / ("%s-tools" % shell)
    if not tools.exists():
        link_programs(tools, SHELL_NEEDS[shell])
    env = zv.env()
    env["PATH"] = "%s:%s:%s" % (prefix / "bin", env["PATH"], tools)
    env["XDG_DATA_DIRS"] = str(prefix / "share")
    env["XDG_CONFIG_HOME"] = str(zv.tmp / "xdg-config")
    env["TERM"] = "xterm"
    return env


BASH_DRIVER = r'''
source /usr/share/bash-completion/bash_completion
_completion_loader zv
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
func=$(complete -p zv | sed -n 's/.*-F \([^ ]*\).*/\1/p')
"$func" zv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def shell_program(shell):
    """The shell's own program, found on the test process's PATH."""
    path = shutil.which(shell)
    if path is None:
        pytest.fail("%s is not installed" % shell)
    return path


def bash(zv, prefix, line):
    # The words as readline splits them: at blanks a backslash does not
    # escape, kept as typed.
    words = re.findall(r"(?:\\.|[^ ])+", line) + ([""] if line.endswith(" ") else [])
    p = subprocess.run([shell_program("bash"), "--norc", "-c", BASH_DRIVER, "bash", *words],
                       env=shell_env(zv, prefix, "bash"), capture_output=True, timeout=60)
    assert p.stderr == b"", p.stderr
    return [c for c in p.stdout.decode().split("\n") if c]


def unescape(candidates):
    return [c.replace("\\ ", " ") for c in candidates]


def fish(zv, prefix, line):
    p = subprocess.run([shell_program("fish"), "-c", 'complete -C "$argv[1]"', line],
                       env=shell_env(zv, prefix, "fish"), capture_output=True, timeout=60)
    assert p.stderr == b"", p.stderr
    return [c.split("\t")[0] for c in p.stdout.decode().split("\n") if c]


def zsh(zv, prefix, line):
    driver = ROOT / "tests" / "completion" / "zsh_complete.zsh"
    p = subprocess.run([shell_program("zsh"), "-f", str(driver),
                        str(prefix / "share" / "zsh" / "site-functions"), line],
                       env=shell_env(zv, prefix, "zsh"), capture_output=True, timeout=60)
    assert p.returncode == 0, p
    return [c for c in p.stdout.decode().split("\n") if c]


SHELLS = {"bash": bash, "zsh": zsh, "fish": fish}


@pytest.mark.parametrize("shell", sorted(SHELLS))
def test_candidates(configured, prefix, shell):
    if shutil.which(shell) is None:
        pytest.fail("%s is not installed" % shell)
    for line, expected in CASES:
        got = SHELLS[shell](configured, prefix, line)
        if shell == "bash":
            # bash offers each candidate escaped for the command line
            assert [c for c in got if " " in c and "\\ " not in c] == [], (line, got)
            got = unescape(got)
        assert sorted(got) == sorted(expected), (shell, line, got)
    # completing never writes the clipboard
    assert not configured.clip_file.exists()


@pytest.mark.parametrize("shell", sorted(SHELLS))
def test_folders_after_spacelocation(configured, prefix, shell):
    (configured.tmp / "folder one").mkdir()
    (configured.tmp / "folder one" / "sub").mkdir()
    (configured.tmp / "file.txt").write_text("x")
    got = SHELLS[shell](configured, prefix, "zv config spacelocation %s/fo" % configured.tmp)
    assert any("folder" in c for c in got), (shell, got)
    assert not any("file.txt" in c for c in got), (shell, got)


@pytest.mark.parametrize("shell", sorted(SHELLS))
def test_an_unconfigured_tool_completes_nothing(tmp_path, prefix, shell):
    zv = Posix(tmp_path)
    for line in ("zv open ", "zv tag ls ", "zv tag rm alpha "):
        assert SHELLS[shell](zv, prefix, line) == [], (shell, line)
    # the words of the command line still come
    assert SHELLS[shell](zv, prefix, "zv op") == ["open"]
    assert not zv.clip_file.exists()
