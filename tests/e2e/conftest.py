"""End-to-end harness: runs the built tool against temporary folders.

Every test that takes the `zv` fixture runs once per family: "posix" (the
native build, HOME pointed into a temporary folder, a PATH of the case's own
folders only: fake clipboard programs and links to the few system programs
they need) and "wine" (the Windows build under Wine, with one prefix for
the whole run). ZV_FAMILIES, when set, names the families that run: a family
it names whose build is missing is an error, not a skip, and the others are
skipped.
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import threading
import time
import warnings

import pytest

from texts import EMPTY_SPACE_FILE

ROOT = pathlib.Path(__file__).resolve().parents[2]
NATIVE_BIN = pathlib.Path(os.environ.get("ZV_NATIVE_BIN", ROOT / "build" / "zv"))
WINE_BIN = pathlib.Path(os.environ.get("ZV_WINE_BIN", ROOT / "build-mingw" / "zv.exe"))
CLIPCHECK = WINE_BIN.parent / "clipcheck.exe"
LNKREAD = NATIVE_BIN.parent / "lnkread"
FAKEPROG = {"posix": NATIVE_BIN.parent / "fakeprog", "wine": WINE_BIN.parent / "fakeprog.exe"}
REQUIRED = [f for f in os.environ.get("ZV_FAMILIES", "").split(",") if f]

LOG_PREFIX = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ")

FAKE_CLIPBOARD = """#!/bin/sh
cat > "$ZV_FAKE_CLIP"
echo "$0 $*" > "$ZV_FAKE_CLIP.args"
exit "${ZV_FAKE_CLIP_STATUS:-0}"
"""
# What the fake clipboard programs run from PATH (sh is named by its path).
CLIPBOARD_NEEDS = ("cat",)


def link_programs(folder, names):
    """Links in `folder` to the named system programs, as the test process
    finds them. A test's PATH names folders like this one instead of the
    system's own, so that a program installed on the machine (a real xsel,
    git or code) is never found where a test expects none."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        target = shutil.which(name)
        if target is None:
            pytest.fail("%s is needed by the tests and is not installed" % name)
        (folder / name).symlink_to(target)
    return folder


def run_with_console_err(args, env, cwd, columns=None):
    """Runs the program with a pseudo-terminal for its standard error (its
    console, `columns` wide when given) and a pipe for its standard output:
    the exit status, the standard output, and all the console was shown
    until it closed."""
    import fcntl
    import pty
    import select
    import struct
    import termios
    primary, secondary = pty.openpty()
    if columns:
        fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    p = subprocess.Popen(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=secondary)
    os.close(secondary)
    shown = b""
    while True:
        ready, _, _ = select.select([primary], [], [], 20)
        if not ready:
            break
        try:
            chunk = os.read(primary, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(primary)
    out, _ = p.communicate(timeout=30)
    return p.returncode, out, shown.decode()


class Run:
    def __init__(self, rc, out, err, wine=""):
        self.rc = rc
        self.out = out
        self.err = err
        # Wine's own lines on standard error, kept apart from the tool's
        self.wine = wine

    @property
    def log(self):
        """Log lines on standard error, with their date and time checked and cut."""
        lines = []
        for line in self.err.split("\n")[:-1] if self.err else []:
            if LOG_PREFIX.match(line):
                lines.append(line[20:])
            elif lines:  # a message that spans lines
                lines[-1] += "\n" + line
            else:
                raise AssertionError("not a log line: %r" % line)
        return lines

    def __repr__(self):
        return "Run(rc=%r, out=%r, err=%r, wine=%r)" % (self.rc, self.out, self.err, self.wine)


class Tool:
    family = None
    sep = None

    def __init__(self, tmp):
        self.tmp = tmp

    def path(self, host_path):
        """A host path as the tool sees it."""
        raise NotImplementedError

    def space(self, name="ws", create=True):
        """A space folder: (host path, location as the tool stores it)."""
        host = self.tmp / name
        if create:
            host.mkdir(parents=True, exist_ok=True)
        return host, self.path(host) + self.sep

    def configure(self, location):
        """Writes the user configuration file with the given location."""
        self.user_config.write_text('spacelocation: "%s"\n' % location.replace("\\", "\\\\"))


class Posix(Tool):
    family = "posix"
    sep = "/"

    def __init__(self, tmp):
        super().__init__(tmp)
        self.home = tmp / "home"
        self.home.mkdir()
        self.bin = tmp / "bin"
        self.bin.mkdir()
        for name in ("xclip", "xsel", "wl-copy"):
            p = self.bin / name
            p.write_text(FAKE_CLIPBOARD)
            p.chmod(0o755)
        # Apart from bin, which cases empty to take clipboard programs away.
        self.system = link_programs(tmp / "system", CLIPBOARD_NEEDS)
        self.clip_file = tmp / "clipboard"
        self.user_config = self.home / ".nookery.yaml"

    def path(self, host_path):
        return str(host_path)

    def env(self, extra=None, unset=()):
        env = {
            "HOME": str(self.home),
            "PATH": "%s:%s" % (self.bin, self.system),
            "DISPLAY": ":99",
            "ZV_FAKE_CLIP": str(self.clip_file),
            "LANG": "C.UTF-8",
        }
        env.update(extra or {})
        for k in unset:
            env.pop(k, None)
        return env

    def run(self, *args, env=None, unset=(), cwd=None, preexec_fn=None):
        p = subprocess.run([str(NATIVE_BIN), *args], env=self.env(env, unset), cwd=cwd or self.tmp,
                           stdin=subprocess.DEVNULL, capture_output=True, preexec_fn=preexec_fn,
                           timeout=60)
        return Run(p.returncode, p.stdout.decode("utf-8", "surrogateescape"),
                   p.stderr.decode("utf-8", "surrogateescape"))

    def clipboard(self, *args, **kw):
        """Runs the tool; gives the run and the clipboard text afterwards."""
        if self.clip_file.exists():
            self.clip_file.unlink()
        r = self.run(*args, **kw)
        return r, (self.clip_file.read_text() if self.clip_file.exists() else None)


class WineSession:
    """One Wine prefix and one Wine session for the whole test run."""

    def __init__(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="zv-wine-"))
        # Wine's Wayland driver (Wine 10) wants a runtime folder of the
        # user's, and says so on standard error without one: a private one.
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = dict(os.environ, WINEPREFIX=str(self.dir / "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", XDG_RUNTIME_DIR=str(runtime))
        self.env.pop("DISPLAY", None)
        # Wine 10's ntdll aborts a program ("free(): invalid pointer") when
        # TMPDIR is set; Windows programs take TMP and TEMP.
        self.env.pop("TMPDIR", None)
        (self.dir / "prefix").mkdir()
        self.start()
        users = [p for p in (self.dir / "prefix" / "drive_c" / "users").iterdir()
                 if p.name != "Public"]
        self.profile = users[0]

    def start(self):
        # The server is made persistent before anything starts it: once one
        # runs, `wineserver -p` only fails, and the server would end with
        # the session's services some seconds after each idle spell, and
        # start again with the next run. Its handles must not hold any pipe
        # of ours open.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=60)
        self.server = self.server_pid()
        subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=300)
        # A Windows program that lives as long as the session, waiting for a
        # line that never comes: it ends only with the session, so that a
        # run during which the session ended can be told from one that did
        # not.
        self.keeper = subprocess.Popen(["wine", "cmd", "/c", "set /p x="], env=self.env,
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)

    def server_pid(self):
        """The host's id of the prefix's server (it leaves its starter)."""
        prefix = ("WINEPREFIX=%s" % self.env["WINEPREFIX"]).encode()
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if b"wineserver" not in f.read().split(b"\0")[0]:
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if prefix in f.read().split(b"\0"):
                        return int(pid)
            except OSError:  # not a process, or gone
                continue
        raise AssertionError("no wineserver runs for %s" % self.env["WINEPREFIX"])

    def lost(self):
        """Whether the session has ended since it was started: the keeper
        ends with it, and a program waiting outside Wine (the keeper too)
        may stay when the server is gone at once."""
        if self.keeper.poll() is not None:
            return True
        try:  # a server ended and not yet reaped is a zombie
            with open("/proc/%d/stat" % self.server) as f:
                return f.read().rpartition(")")[2].split()[0] in "ZX"
        except OSError:
            return True

    def stop(self):
        self.keeper.stdin.close()
        try:
            self.keeper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.keeper.kill()
            self.keeper.wait()
        for how in ("-k", "-w"):  # and wait for it to end
            try:
                subprocess.run(["wineserver", how], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            except subprocess.TimeoutExpired:  # a server started again meanwhile
                pass

    def restart(self):
        self.stop()
        self.start()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class Wine(Tool):
    family = "wine"
    sep = "\\"

    def __init__(self, tmp, session):
        super().__init__(tmp)
        self.session = session
        self.home = session.profile
        self.user_config = self.home / ".nookery.yaml"
        # Each case starts without a user configuration.
        for p in self.home.glob(".nookery.yaml*"):
            if p.is_dir():
                shutil.rmtree(p)
            else:
                p.unlink()

    def path(self, host_path):
        return "Z:" + str(host_path).replace("/", "\\")

    def _run(self, argv, env=None, cwd=None, preexec_fn=None):
        # A run during which the Wine session ended says nothing of the
        # program: Wine may have ended it, or lost what it wrote, with any
        # status (an empty output with status 0 among them). The session
        # is started again and the run tried again, with a warning. So is a
        # run that ends with status 1 and shows no sign of the program:
        # nothing on standard output, nothing but Wine's own lines on
        # standard error (our program never ends so), or only its word that
        # the standard output Wine gave it took nothing. Any other run, an
        # empty output of a session that lasted among them, is the
        # program's. A program that fails that way each time is an error
        # that shows Wine's lines.
        for attempt in range(3):
            if self.session.lost():
                warnings.warn("the Wine session ended between runs; starting it again")
                self.session.restart()
            r = self._run_once(argv, env, cwd, preexec_fn)
            if self.session.lost():
                warnings.warn("the Wine session ended while %s ran (status %d): %r"
                              % (argv[0], r.rc, r))
                continue
            no_output = "error: standard output: " in r.err
            if r.rc == 0 or r.out or (r.err and not no_output):
                return r
            warnings.warn("Wine did not run %s (status %d): %r" % (argv[0], r.rc,
                                                                   r.wine or r.err))
        raise AssertionError("Wine did not run %s: %r" % (argv[0], r))

    def _run_once(self, argv, env, cwd, preexec_fn):
        # Output goes through files: a pipe would stay open as long as any
        # program the tool started runs.
        out, err = self.tmp / ".wine-out", self.tmp / ".wine-err"
        # A case's TMPDIR is the POSIX build's (the Windows one takes TMP and
        # TEMP), and Wine 10 aborts with it: see WineSession.
        env = dict(self.session.env, **(env or {}))
        env.pop("TMPDIR", None)
        with open(out, "wb") as fo, open(err, "wb") as fe:
            p = subprocess.run(["wine", *argv], env=env,
                               cwd=cwd or self.tmp, stdin=subprocess.DEVNULL, stdout=fo,
                               stderr=fe, preexec_fn=preexec_fn, timeout=120)
        lines = err.read_bytes().decode("utf-8", "surrogateescape").splitlines(keepends=True)
        return Run(p.returncode, out.read_bytes().decode("utf-8", "surrogateescape"),
                   "".join(l for l in lines if not l.startswith("wine: ")),
                   "".join(l for l in lines if l.startswith("wine: ")))

    def run(self, *args, env=None, unset=(), cwd=None, preexec_fn=None):
        assert not unset, "Wine sets USERPROFILE and its own variables itself"
        return self._run([str(WINE_BIN), *args], env=env, cwd=cwd, preexec_fn=preexec_fn)

    def clipboard(self, *args, **kw):
        clip = self.tmp / ".clipboard"
        if clip.exists():
            clip.unlink()
        cmdline = subprocess.list2cmdline([self.path(WINE_BIN), *args])
        r = self._run([str(CLIPCHECK), self.path(clip), cmdline], **kw)
        return r, (clip.read_text(encoding="utf-8") if clip.exists() else None)


def skip_unless_asked(family):
    if REQUIRED and family not in REQUIRED:
        pytest.skip("ZV_FAMILIES names no %s family" % family)


@pytest.fixture(scope="session")
def wine_session():
    skip_unless_asked("wine")
    if not WINE_BIN.exists() or shutil.which("wine") is None:
        if "wine" in REQUIRED:
            pytest.fail("the Windows build or Wine is missing")
        pytest.skip("no Windows build or no Wine")
    s = WineSession()
    yield s
    s.close()


@pytest.fixture(params=["posix", "wine"])
def zv(request, tmp_path):
    skip_unless_asked(request.param)
    if request.param == "posix":
        if not NATIVE_BIN.exists():
            if "posix" in REQUIRED:
                pytest.fail("the native build is missing: %s" % NATIVE_BIN)
            pytest.skip("no native build")
        return Posix(tmp_path)
    return Wine(tmp_path, request.getfixturevalue("wine_session"))


@pytest.fixture
def posix(tmp_path):
    """For cases that only the POSIX family can show."""
    skip_unless_asked("posix")
    if not NATIVE_BIN.exists():
        pytest.skip("no native build")
    return Posix(tmp_path)


def opens_at_once(zv, names, env):
    """`zv open <name> vscode` for every name, all started together; the
    runs in the order of the names."""
    results = [None] * len(names)

    def open_one(i):
        results[i] = zv.run("open", names[i], "vscode", env=env)

    threads = [threading.Thread(target=open_one, args=(i,)) for i in range(len(names))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


@pytest.fixture
def wine(tmp_path, wine_session):
    """For cases that only the Windows family can show."""
    return Wine(tmp_path, wine_session)


class Space:
    """A configured space with its `_home` folder, for one family."""

    def __init__(self, zv, host, location):
        self.zv = zv
        self.host = host
        self.location = location
        self.home = host / "_home"
        self.home.mkdir()
        (host / ".nookery.yaml").write_text(EMPTY_SPACE_FILE)
        zv.configure(location)

    def path(self, *parts):
        """A path inside the space as the tool prints it."""
        return self.location + self.zv.sep.join(parts)

    def projects(self, *names):
        for n in names:
            (self.home / n).mkdir(parents=True)

    def files(self, *names, text=None):
        """Files inside the space (host relative paths with "/")."""
        for n in names:
            p = self.host / n
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_text(n if text is None else text)

    def dirs(self, *names):
        for n in names:
            (self.host / n).mkdir(parents=True, exist_ok=True)

    def tree(self):
        """Every path below the space but `_home`'s insides and the space
        file: folders end with "/"."""
        out = set()
        for p in self.host.rglob("*"):
            rel = p.relative_to(self.host).as_posix()
            if rel in (".nookery.yaml", "_home") or rel.startswith("_home/"):
                continue
            out.add(rel + "/" if p.is_dir() and not p.is_symlink() else rel)
        return out


@pytest.fixture
def space(zv):
    host, location = zv.space()
    return Space(zv, host, location)


def lnkinfo(path):
    """Target and working directory of a shortcut as liblnk's lnkinfo reads it."""
    out = subprocess.run(["lnkinfo", str(path)], capture_output=True, check=True, timeout=30)
    fields = {}
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        key, _, value = line.strip().partition(":")
        fields.setdefault(key.strip(), value.strip())
    # lnkinfo 20240423 prints paths with every backslash doubled, 20181227
    # as they are; a local path has no two in a row.
    local, workdir = fields.get("Local path"), fields.get("Working directory")
    return tuple(p and p.replace("\\\\", "\\") for p in (local, workdir))


def lnkread(path):
    """Target and working directory of a shortcut as our own reader reads it."""
    out = subprocess.run([str(LNKREAD), str(path)], capture_output=True, timeout=30)
    assert out.returncode == 0, out.stderr
    target, workdir = out.stdout.decode("utf-8").split("\n")[:2]
    return target, workdir


def split_git_options(entry):
    """A logged git run: its options before the command word ("-c
    name=value", which every git child gets) go to "options", the command
    and its arguments stay in "args"."""
    if entry.get("name") != "git":
        return
    args, options = entry["args"], []
    while len(args) >= 2 and args[0] == "-c":
        options += args[:2]
        args = args[2:]
    entry["args"], entry["options"] = args, options


class Fakes:
    """Fake git and editors for one case: each logs its arguments to one file
    (see helpers/fakeprog.c). On POSIX the programs are the only ones on
    PATH; under Wine they come first on it through WINEPATH, and Visual
    Studio Code sits at its fixed place in the prefix."""

    SCRIPTS = ".local/share/JetBrains/Toolbox/scripts"

    def __init__(self, zv):
        self.zv = zv
        self.log = zv.tmp / "fake.log"
        self.script = zv.tmp / "git-script"
        self.bin = zv.tmp / "winbin" if zv.family == "wine" else zv.bin
        self.bin.mkdir(exist_ok=True)
        self.placed = []
        self.extra = {}

    def place(self, path):
        """The fake program at `path`, removed again when the case ends."""
        path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(FAKEPROG[self.zv.family], path)
        path.chmod(0o755)
        self.placed.append(path)
        return path

    def git(self, *steps):
        """Puts git on PATH; with steps, the script it follows."""
        self.place(self.bin / ("git.exe" if self.zv.family == "wine" else "git"))
        if steps:
            self.script.write_text("".join(s + "\n" for s in steps), encoding="utf-8")

    def program(self, name):
        """An editor program on PATH, by its file name."""
        return self.place(self.bin / name)

    def vscode(self):
        if self.zv.family == "wine":
            return self.place(self.zv.session.dir / "prefix" / "drive_c" / "Program Files" /
                               "Microsoft VS Code" / "Code.exe")
        return self.program("code")

    def explorer(self):
        return self.program("explorer.exe" if self.zv.family == "wine" else "xdg-open")

    def script_folder(self, *names):
        """JetBrains Toolbox launcher scripts (POSIX)."""
        for n in names:
            self.place(self.zv.home / self.SCRIPTS / n)

    def env(self):
        env = {"ZV_FAKE_LOG": self.zv.path(self.log),
               "ZV_FAKE_GIT_SCRIPT": self.zv.path(self.script)}
        if self.zv.family == "wine":
            env["WINEPATH"] = self.zv.path(self.bin)
        else:
            env["PATH"] = str(self.bin)
        env.update(self.extra)
        return env

    def run(self, *args):
        if self.log.exists():
            self.log.unlink()
        return self.zv.run(*args, env=self.env())

    def calls(self, name=None, count=None, wait=10):
        """The logged runs, of one program when named. With a count, waits for
        that many (editors run on after the tool has ended), then a moment
        more for any surplus."""
        def read():
            if not self.log.exists():
                return []
            entries = [json.loads(line) for line in
                       self.log.read_text(encoding="utf-8").splitlines()]
            for e in entries:
                split_git_options(e)
            return [e for e in entries if name is None or e["name"] == name]
        if count is not None:
            deadline = time.monotonic() + wait
            while len(read()) < count and time.monotonic() < deadline:
                time.sleep(0.02)
            time.sleep(0.2)
        return read()

    def close(self):
        for p in self.placed:
            if p.exists():
                p.unlink()


@pytest.fixture
def fakes(zv):
    f = Fakes(zv)
    yield f
    f.close()
