"""Completion as a user meets it: a line typed into an interactive bash, zsh
or fish on a pseudo-terminal, Tab pressed, and the line then run through
printf, so that the words the shell made of the completed line are what is
checked: the quoting the shell chose, bash's word breaks at ":" and "=",
and names the line already holds."""
import os
import pty
import select
import time

import pytest

from conftest import Posix
from test_completion import configured_space, prefix, shell_env, shell_program  # noqa: F401  (the installed prefix)

PROJECTS = ["alpha", "al pha", "four    spaces", "key=value", "x:y", "中文项目", "-dash", "a'b"]

# (typed line, the words of the completed line after "zv")
CASES = [
    ("zv open x:", ["open", "x:y"]),
    ("zv open key=", ["open", "key=value"]),
    ("zv open fo", ["open", "four    spaces"]),
    ("zv open 中", ["open", "中文项目"]),
    ("zv open -d", ["open", "-dash"]),
    ("zv open a\\'", ["open", "a'b"]),
    ("zv open al\\ ", ["open", "al pha"]),
    ("zv tag add alpha go web ", ["tag", "add", "alpha", "go", "web", "空 tag"]),
    ("zv tag rm al\\ pha ", ["tag", "rm", "al pha", "空 tag"]),
    ("zv tag ls 空", ["tag", "ls", "空 tag"]),
]

@pytest.fixture
def configured(tmp_path, prefix):  # noqa: F811
    return configured_space(tmp_path, PROJECTS, ("alpha", "al pha"))


SHELLS = {
    # The shell, and the lines that set it up as a user's start-up file would.
    "bash": (["--norc", "--noprofile", "-i"],
             ["source {prefix}/share/bash-completion/completions/zv", "PS1='$ '"]),
    "zsh": (["-f", "-i"],
            ["fpath=({prefix}/share/zsh/site-functions $fpath)", "autoload -U compinit",
             "compinit -u -D", "PS1='$ '"]),
    "fish": (["--no-config", "-i"], ["source {prefix}/share/fish/vendor_completions.d/zv.fish",
                                             "function fish_prompt; echo '$ '; end"]),
}


class Terminal:
    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe(argv[0], argv, env)
        self.out = b""

    def send(self, text):
        os.write(self.fd, text.encode())

    def wait_for(self, marker, timeout=15):
        end = time.time() + timeout
        while marker.encode() not in self.out:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("no %r in %r" % (marker, self.out[-2000:]))
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                try:
                    self.out += os.read(self.fd, 65536)
                except OSError:
                    break
        return self.out

    def close(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def completed_words(shell, zv, prefix, line):  # noqa: F811
    args, setup = SHELLS[shell]
    env = shell_env(zv, prefix, shell)
    term = Terminal([shell_program(shell), *args], env)
    try:
        for s in setup:
            term.send(s.format(prefix=prefix) + "\n")
        term.send("echo @@REA''DY@@\n")  # the echo of the line holds no marker
        term.wait_for("@@READY@@")
        term.out = b""
        # Tab, then the completed line's words printed between markers: the
        # shell reads the keys after Tab only once the completion is done.
        term.send(line + "\t")
        term.send("\x01printf '<%s>\\n' START \x05 END\n")
        out = term.wait_for("<END>").decode("utf-8", "replace")
    finally:
        term.close()
    # printf's lines, each after whatever the terminal drew before its "\r"
    lines = [l.rstrip("\r").split("\r")[-1] for l in out.split("\n")]
    words = [l[1:-1] for l in lines if l.startswith("<") and l.endswith(">")]
    start = words.index("START")
    return words[start + 2:words.index("END")]  # after "START zv"


@pytest.mark.parametrize("shell", sorted(SHELLS))
def test_a_completed_line_holds_the_names_as_they_are(configured, prefix, shell):  # noqa: F811
    failures = []
    for line, expected in CASES:
        got = completed_words(shell, configured, prefix, line)
        if got != expected:
            failures.append((line, got, expected))
    assert failures == [], (shell, failures)


def test_an_unconfigured_tool_completes_words_and_creates_nothing(tmp_path):
    zv = Posix(tmp_path)
    r = zv.run("__complete", "op")
    assert (r.rc, r.out, r.err) == (0, "open\n", "")
    r = zv.run("__complete", "open", "")
    assert (r.rc, r.out, r.err) == (0, "", "")
    assert list(zv.home.iterdir()) == []
    assert not zv.clip_file.exists()
