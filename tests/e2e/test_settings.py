"""`zv settings`: the settings of the user file with their values and
defaults, and the man page's list of them."""
import os

import pytest

from conftest import LOG_PREFIX, NATIVE_BIN
from texts import NOT_CONFIGURED

# The processors the tool may run on (its affinity, as a container or
# taskset gives it), at most 8 and at most 32.
PROCESSORS = len(os.sched_getaffinity(0))
JOBS = str(min(8, PROCESSORS))
FETCHJOBS = str(min(32, PROCESSORS))
KEYS = ["spacelocation", "jobs", "fetchjobs", "timeout", "stalltime", "eachcompact", "editor"]
NO_SUCH = "没有设置 %s，可用的设置: " + " ".join(KEYS) + "\n"


def listing(location, jobs="%-6s(默认)" % JOBS, fetchjobs="%-6s(默认)" % FETCHJOBS,
            timeout="300   (默认)", stalltime="30    (默认)", eachcompact="no    (默认)",
            editor="idea  (默认)"):
    return ("spacelocation  %s\n"
            "jobs           %s\n"
            "fetchjobs      %s\n"
            "timeout        %s\n"
            "stalltime      %s\n"
            "eachcompact    %s\n"
            "editor         %s\n" % (location, jobs, fetchjobs, timeout, stalltime, eachcompact,
                                      editor))


def test_every_setting_is_listed_with_its_default(space):
    zv = space.zv
    r = zv.run("settings")
    assert (r.rc, r.out, r.err) == (0, listing(space.location), ""), r
    # a value of the file is shown with the default beside it
    assert zv.run("config", "fetchjobs", "16").rc == 0
    assert zv.run("config", "stalltime", "30").rc == 0
    r = zv.run("settings")
    assert (r.rc, r.out, r.err) == (0, listing(space.location, fetchjobs="16    (默认 %s)" % FETCHJOBS,
                                               stalltime="30    (默认 30)"), ""), r
    # taken out again: the default holds
    assert zv.run("config", "fetchjobs", "").rc == 0
    assert zv.run("config", "stalltime", "").rc == 0
    assert zv.run("settings").out == listing(space.location)
    assert len(zv.user_config.read_text().splitlines()) == 1


@pytest.mark.parametrize("words,out", [
    (["timeout"], "timeout  300  (默认)\n"),
    (["TimeOut"], "timeout  300  (默认)\n"),
    (["jobs"], "jobs  %s  (默认)\n" % JOBS),
], ids=["timeout", "any-case", "jobs"])
def test_one_setting_is_shown_alone(space, words, out):
    r = space.zv.run("settings", *words)
    assert (r.rc, r.out, r.err) == (0, out, ""), r


@pytest.mark.parametrize("words,out", [
    (["bogus"], NO_SUCH % "bogus"),
    (["SpaceLocationX"], NO_SUCH % "SpaceLocationX"),
    (["timeout", "extra"], "用法: zv settings [设置名]\n"),
], ids=["bogus", "no-prefix", "extra-word"])
def test_an_unknown_setting_is_refused(space, words, out):
    zv = space.zv
    before = zv.user_config.read_bytes()
    r = zv.run("settings", *words)
    assert (r.rc, r.out, r.err) == (1, out, ""), r
    assert zv.user_config.read_bytes() == before


def test_a_wrong_value_is_shown_and_said(space):
    """As every command that reads it would stop on it, so does the list;
    a listing without it is fine."""
    zv = space.zv
    zv.user_config.write_text(zv.user_config.read_text() + "timeout: abc\njobs: 0\n")
    r = zv.run("settings")
    assert (r.rc, r.err) == (1, ""), r
    assert r.out == listing(space.location, jobs="0     (默认 %s)" % JOBS,
                            timeout="abc   (默认 300)") + \
        '设置 jobs 的值 "0" 不是正整数\n设置 timeout 的值 "abc" 不是正整数\n'
    r = zv.run("settings", "fetchjobs")
    assert (r.rc, r.out) == (0, "fetchjobs  %s  (默认)\n" % FETCHJOBS), r


@pytest.mark.parametrize("key,typed,shown", [
    ("jobs", "3", "3"),
    ("fetchjobs", "02", "2"),
    ("timeout", "600", "600"),
    ("stalltime", "1000000000", "1000000000"),
    ("spacelocation", None, None),  # another space folder
    ("eachcompact", "Yes", "yes"),
    ("editor", "vim", "vim"),
])
def test_every_setting_that_config_saves_is_shown(space, key, typed, shown):
    zv = space.zv
    if key == "spacelocation":
        host, shown = zv.space("other")
        typed = zv.path(host)
    r = zv.run("config", key, typed)
    assert r.rc == 0, r
    r = zv.run("settings", key)
    fallback = {"jobs": JOBS, "fetchjobs": FETCHJOBS, "timeout": "300", "stalltime": "30",
                "eachcompact": "no", "editor": "idea"}.get(key)
    mark = "  (默认 %s)" % fallback if fallback else ""
    # (a new space's file is made, as by any command, and the log says so)
    assert (r.rc, r.out) == (0, "%s  %s%s\n" % (key, shown, mark)), r
    assert all(LOG_PREFIX.match(l) for l in r.err.splitlines()), r
    # and so in the whole list, beside the others' defaults
    shown_all = {l.split()[0]: " ".join(l.split()[1:]) for l in zv.run("settings").out.splitlines()}
    assert list(shown_all) == KEYS
    assert shown_all[key] == "%s%s" % (shown, mark.replace("  ", " "))
    assert all(v.endswith("(默认)") for k, v in shown_all.items()
               if k not in (key, "spacelocation")), shown_all


def test_an_unconfigured_user_file_is_listed(zv):
    r = zv.run("settings")
    assert (r.rc, r.out) == (0, NOT_CONFIGURED + listing("(未设置)")), r
    assert all(LOG_PREFIX.match(l) for l in r.err.splitlines()), r
    assert zv.user_config.read_text() == 'spacelocation: ""\n'


def test_help_and_completion_know_the_command(space):
    zv = space.zv
    r = zv.run("help")
    assert "> zv settings [key]         :列出每个设置的值和默认值,给出 key 时只列这一个\n" in r.out
    assert zv.run("__complete", "settings", "").out == "".join(k + "\n" for k in KEYS)
    assert zv.run("__complete", "settings", "T").out == "TIMEOUT\n"
    assert zv.run("__complete", "settings", "timeout", "").out == ""


def test_the_man_page_lists_every_setting(posix):
    """The page the build makes, beside the program, names each setting
    `zv settings` lists, with its kind and its default."""
    page = (NATIVE_BIN.parent / "zv.1").read_text()
    assert "\n.SH SETTINGS\n" in page
    section = page.split("\n.SH SETTINGS\n")[1].split("\n.SH ")[0]
    keys = [line.split()[0] for line in posix.run("settings").out.splitlines()[1:]]
    assert keys == KEYS
    for key in keys:
        assert "\n.TP\n.B %s\n" % key in "\n" + section, key
    assert "\n.B timeout\nfetch、pull、push 中一个 git 最多运行的秒数，adopt 和 rm 的每个本地 git " \
        "询问也以此为限。正整数，默认 300。\n" in section
    assert "\n.B jobs\n" in section and "默认为处理器个数，至多 8。\n" in section
    assert "\n.B fetchjobs\n" in section and "默认为处理器个数，至多 32。\n" in section


@pytest.mark.parametrize("cpus,jobs,fetchjobs", [({0}, "1", "1"), ({0, 1}, "2", "2")])
def test_the_defaults_follow_the_processors_the_tool_may_run_on(space, cpus, jobs, fetchjobs):
    """A container or taskset that gives the tool fewer processors than the
    machine has gives it fewer children; a value in the file still wins."""
    if not cpus <= os.sched_getaffinity(0):
        pytest.skip("this machine gives the tests fewer processors")
    zv = space.zv
    pinned = lambda: os.sched_setaffinity(0, cpus)
    r = zv.run("settings", "fetchjobs", preexec_fn=pinned)
    assert (r.rc, r.out) == (0, "fetchjobs  %s  (默认)\n" % fetchjobs), r
    r = zv.run("settings", "jobs", preexec_fn=pinned)
    assert (r.rc, r.out) == (0, "jobs  %s  (默认)\n" % jobs), r
    assert zv.run("config", "fetchjobs", "6").rc == 0
    r = zv.run("settings", "fetchjobs", preexec_fn=pinned)
    assert (r.rc, r.out) == (0, "fetchjobs  6  (默认 %s)\n" % fetchjobs), r


def test_the_settings_are_listed_while_the_space_folder_is_missing(space):
    """Only the user's file is read: a space folder that was moved or
    deleted stops the commands of the space, not the list that names it."""
    import shutil
    shutil.rmtree(space.host)
    r = space.zv.run("settings")
    assert (r.rc, r.out) == (0, listing(space.location)), r
    assert not space.host.exists()
    assert space.zv.run("status").rc == 1


@pytest.mark.parametrize("width", ["70", "80", "100"])
def test_the_man_page_is_formatted_without_a_warning(posix, width):
    """man formats the page the build makes as a terminal of that width
    shows it, and troff says nothing of it (lintian asks the same)."""
    import shutil
    import subprocess
    if shutil.which("man") is None:
        pytest.skip("man is not installed")
    p = subprocess.run(["man", "-l", str(NATIVE_BIN.parent / "zv.1")], capture_output=True,
                       env={"MANWIDTH": width, "PATH": os.environ["PATH"], "LANG": "C.UTF-8",
                            "MAN_KEEP_STDERR": "1"}, timeout=60)
    assert (p.returncode, p.stderr.decode()) == (0, ""), p
    assert "SETTINGS" in p.stdout.decode()
