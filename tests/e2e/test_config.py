"""The two configuration files and the config command."""
import datetime
import os
import pty
import resource
import select
import signal
import subprocess
import threading

import pytest

from conftest import NATIVE_BIN
from texts import (BAD_SETTING, EMPTY_SPACE_FILE, NOT_CONFIGURED, TOO_FEW_WORDS, UNKNOWN_WORD,
                   clipboard_message, is_help, split_help)


def set_location_cases(zv):
    """(value typed, value stored, host folder); the tool runs in zv.tmp/"here"."""
    s = zv.sep
    tmp = zv.tmp
    base = zv.path(tmp / "work")
    here = zv.path(tmp / "here")
    parent = zv.path(tmp)
    cases = [
        (base, base + s, tmp / "work"),
        (base + s, base + s, tmp / "work"),
        (base + s + s, base + s + s, tmp / "work"),
        # relative locations are joined to the current folder, then "."
        # steps go and ".." takes away the step before it, on both families
        ("中文 dir", here + s + "中文 dir" + s, tmp / "here" / "中文 dir"),
        (".", here + s, tmp / "here"),
        ("rel/work", here + s + "rel" + s + "work" + s, tmp / "here" / "rel" / "work"),
        ("./rel", here + s + "rel" + s, tmp / "here" / "rel"),
        ("rel/./dir/../x/.", here + s + "rel" + s + "x" + s, tmp / "here" / "rel" / "x"),
        ("rel//x/", here + s + "rel" + s + "x" + s, tmp / "here" / "rel" / "x"),
        ("../up", parent + s + "up" + s, tmp / "up"),
        ("..", parent + s, tmp),
    ]
    if s == "/":
        cases += [
            ("D:\\work\\", here + "/D:\\work\\/", tmp / "here" / "D:\\work\\"),
            # absolute: exactly as typed
            (str(tmp) + "/abs/./x", str(tmp) + "/abs/./x/", tmp / "abs" / "x"),
            # the home folder
            ("~/ws", str(zv.home) + "/ws/", zv.home / "ws"),
            ("~", str(zv.home) + "/", zv.home),
            ("~x", here + "/~x/", tmp / "here" / "~x"),
        ]
    else:
        rest = str(tmp).replace("/", "\\")
        cases += [
            # drive-relative: the current drive
            (rest + "\\top", "Z:" + rest + "\\top\\", tmp / "top"),
            # absolute: exactly as typed
            ("Z:" + str(tmp) + "/fwd", "Z:" + str(tmp) + "/fwd\\", tmp / "fwd"),
            # the home folder, with either separator
            ("~\\ws", "C:\\users\\%s\\ws\\" % zv.home.name, zv.home / "ws"),
            ("~/ws2", "C:\\users\\%s/ws2\\" % zv.home.name, zv.home / "ws2"),
        ]
    return cases


def has_entries(stored, entries):
    return "%s 中已有 %d 个条目，没有 _home；tidy 会把其中每个文件夹都当作 tag\n" % (stored, entries)


def test_config_command_stores_the_location(zv):
    (zv.tmp / "here").mkdir()
    for typed, stored, host in set_location_cases(zv):
        zv.user_config.write_text('spacelocation: ""\n')
        new = not (host / "_home").is_dir()
        # a folder that holds things of its own (not the tool's file) is
        # said to, and is taken
        entries = len([p for p in host.iterdir()
                       if p.name not in (".nookery.yaml", ".nookery.yaml.lock")]) \
            if new and host.is_dir() else 0
        r = zv.run("config", "spacelocation", typed, "ignored", cwd=zv.tmp / "here")
        # the folder and its _home are made when missing
        made = "已创建目录 %s_home\n" % stored if new else ""
        said = has_entries(stored, entries) if entries else ""
        assert (r.rc, r.out, r.err) == (0, NOT_CONFIGURED + said + made, ""), typed
        assert (host / "_home").is_dir(), typed
        # a long value goes on in the next line, which a reader joins back
        text = zv.user_config.read_text().replace("\n  ", " ")
        assert text == "spacelocation: %s\n" % stored, typed


def test_a_space_that_cannot_be_made_is_not_stored(zv):
    zv.user_config.write_text('spacelocation: ""\n')
    (zv.tmp / "file").write_text("x")
    r = zv.run("config", "spacelocation", zv.path(zv.tmp / "file" / "ws"))
    assert r.rc == 1, r
    assert r.out.startswith(NOT_CONFIGURED) and r.out.count("\n") == 2, r
    assert zv.user_config.read_text() == 'spacelocation: ""\n'


def test_the_first_commands_work_in_a_new_space(zv, fakes):
    """The README's first line on a folder that does not exist yet, then the
    commands a new user types next."""
    host = zv.tmp / "new" / "WorkSpace"
    r = zv.run("config", "spacelocation", zv.path(host))
    assert r.rc == 0, r
    (host / "_home" / "demo").mkdir()
    r = zv.run("ls")
    assert (r.rc, r.out.split()) == (0, [">->-", "listing", "all", "projects", "demo"]), r
    r = zv.run("tag", "add", "demo", "web")
    assert r.rc == 0, r
    assert (host / "web" / "demo.lnk").is_file()
    fakes.vscode()
    r = fakes.run("open", "demo", "vs")
    assert r.rc == 0, r
    assert len(fakes.calls(count=1)) == 1


def test_an_empty_location_is_refused(zv):
    zv.user_config.write_text('spacelocation: ""\n')
    r = zv.run("config", "spacelocation", "")
    assert (r.rc, r.out, r.err) == (1, NOT_CONFIGURED + "space地址不能为空，未保存\n", "")
    assert zv.user_config.read_text() == 'spacelocation: ""\n'


def test_a_drive_relative_location_is_made_absolute(zv):
    if zv.family == "posix":
        pytest.skip("drives are Windows' own")
    zv.user_config.write_text('spacelocation: ""\n')
    r = zv.run("config", "spacelocation", "C:rel")
    assert r.rc == 0, r
    stored = zv.user_config.read_text()
    assert stored.startswith("spacelocation: C:\\") and stored.endswith("\\rel\\\n"), stored


@pytest.mark.parametrize("words,out", [
    (["config"], TOO_FEW_WORDS),
    (["config", "spacelocation"], TOO_FEW_WORDS),
    (["config", "space", "x"], BAD_SETTING),
    (["CONFIG", "SpaceLocation "], TOO_FEW_WORDS),
])
def test_config_command_errors_store_nothing(zv, words, out):
    zv.run()
    before = zv.user_config.read_bytes()
    r = zv.run(*words)
    assert (r.rc, r.out, r.err) == (1, NOT_CONFIGURED + out, "")
    assert zv.user_config.read_bytes() == before


def test_location_is_used_exactly_as_stored(zv):
    host = zv.tmp / "work"
    host.mkdir()
    zv.configure(zv.path(host))  # no separator at its end
    r, _ = zv.clipboard()
    assert r.rc == 0
    # the space file lies beside the folder, and _home is glued to its name
    assert (zv.tmp / "work.nookery.yaml").read_text() == EMPTY_SPACE_FILE
    assert not (host / ".nookery.yaml").exists()
    before, help, after = split_help(r.out)
    assert (before, after) == ("", clipboard_message("cd " + zv.path(host) + "_home" + zv.sep))
    assert is_help(help)


@pytest.mark.parametrize("text", [b"SpaceLocation: /x/\n", b"", b"# nothing\n\n", b"spacelocation:\n"])
def test_user_file_without_a_location_is_left_alone(zv, text):
    zv.user_config.write_bytes(text)
    r = zv.run("ls")
    assert (r.rc, r.err) == (1, "")
    assert r.out == NOT_CONFIGURED + "请先配置项目地址\n"
    assert zv.user_config.read_bytes() == text


def test_space_without_its_file_gets_a_new_one(zv):
    host, location = zv.space()
    zv.configure(location)
    r = zv.run(UNKNOWN_WORD)
    assert (r.rc, r.out) == (1, TOO_FEW_WORDS)
    [log] = r.log
    assert log.startswith("Error reading config file: ")
    # the system's text loses its own full stop before ours
    assert log.endswith(". Creating new config file...") and ".. " not in log
    assert (host / ".nookery.yaml").read_bytes() == EMPTY_SPACE_FILE.encode()


@pytest.mark.parametrize("words", [[], ["ls"], ["open", "demo", "vs"], ["tidy"],
                                   ["path", "demo"], ["cd"]])
def test_missing_space_folder_ends_every_run_but_config(zv, words):
    """A space folder moved or deleted: one line that says so and how to
    mend it, no log lines, and nothing made where it was."""
    host, location = zv.space("moved" + zv.sep + "ws", create=False)
    zv.configure(location)
    before = zv.user_config.read_bytes()
    r = zv.run(*words)
    line = "配置的space目录不存在: %s，请用 zv config spacelocation 目录 重新设置\n" % location
    assert (r.rc, r.out, r.err) == (1, "", line), r
    assert zv.user_config.read_bytes() == before
    assert not host.exists() and not (zv.tmp / "moved").exists()


@pytest.mark.parametrize("word", ["config", "CFG"])
def test_config_mends_a_location_that_names_no_folder(zv, word):
    _, missing = zv.space("missing", create=False)
    good_host, good = zv.space("good")
    (good_host / "_home").mkdir()
    zv.configure(missing)
    r = zv.run(word, "spacelocation", good)
    # the missing space is no trouble to the command that mends it
    assert (r.rc, r.out, r.err) == (0, "", ""), r
    assert zv.user_config.read_text() == "spacelocation: %s\n" % good
    assert not (zv.tmp / "missing").exists()
    r = zv.run("ls")
    assert r.rc == 0, r
    assert (good_host / ".nookery.yaml").read_text() == EMPTY_SPACE_FILE


BAD_TEXTS = [
    # (text, start of the error)
    (b'a: ""\nb: x\nOpen: []\n',
     "error: yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `x` into "),
    (b"a: [1]\nb: yes\n",
     "error: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into "),
    (b'a: "x\n', "error: yaml: line 2: "),
    (b"Open:\n- Name: demo\n Method: vs\n", "error: yaml: line 2: "),
    (b"a: \x01\n", "error: yaml: "),
    (b"a: \xff\xfe\n", "error: yaml: "),
    (b"- a\n", "error: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into "),
    (b"a: *nope\n", "error: yaml: unknown anchor 'nope' referenced"),
]


@pytest.mark.parametrize("text,error", BAD_TEXTS)
def test_malformed_space_file_is_fatal_and_kept(zv, text, error):
    host, location = zv.space()
    zv.configure(location)
    (host / ".nookery.yaml").write_bytes(text)
    r = zv.run(UNKNOWN_WORD)
    assert (r.rc, r.out) == (1, "")
    [log] = r.log
    assert log.startswith(error), log
    assert (host / ".nookery.yaml").read_bytes() == text
    assert sorted(p.name for p in host.iterdir()) == [".nookery.yaml"]


@pytest.mark.parametrize("text,error", [
    (b"spacelocation: [a]\n",
     "error: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into "),
    (b'spacelocation: "C:\\WorkSpace\\"\n', "error: yaml: found unknown escape character"),
    (b"spacelocation: x\n  y: z\n", "error: yaml: line 2: "),
])
def test_malformed_user_file_is_fatal_and_kept(zv, text, error):
    zv.user_config.write_bytes(text)
    for words in ([], ["config", "spacelocation", "x"]):
        r = zv.run(*words)
        assert (r.rc, r.out) == (1, "")
        [log] = r.log
        assert log.startswith(error), log
        assert zv.user_config.read_bytes() == text


def test_unreadable_files_are_fatal_and_never_replaced(zv):
    zv.user_config.mkdir()
    r = zv.run("config", "spacelocation", "x")
    assert (r.rc, r.out) == (1, "")
    [log] = r.log
    assert log.startswith("error: ") and ".nookery.yaml" in log
    assert zv.user_config.is_dir()

    zv.user_config.rmdir()
    host, location = zv.space()
    zv.configure(location)
    (host / ".nookery.yaml").mkdir()
    r = zv.run(UNKNOWN_WORD)
    assert (r.rc, r.out) == (1, "")
    assert (host / ".nookery.yaml").is_dir()


def no_room():
    """A write past 200 bytes of any file fails (EFBIG) instead of killing the
    process: room for the output, not for a long configuration text."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def test_failed_save_leaves_the_old_file(zv):
    zv.run()
    before = zv.user_config.read_bytes()
    r = zv.run("config", "spacelocation", "x" + zv.sep + "x" * 250, preexec_fn=no_room)
    assert (r.rc, r.out.splitlines()[0]) == (1, NOT_CONFIGURED.strip())
    # Under Wine standard output is a file, which the same limit cuts short:
    # that is said too.
    log, *more = r.log
    assert log.startswith("error: write ") and ".nookery.yaml: " in log, log
    assert all(m.startswith("error: standard output: ") for m in more), r.log
    assert zv.user_config.read_bytes() == before
    # no temporary file is left; the lock stays, as every lock file does
    assert sorted(p.name for p in zv.home.iterdir() if p.name.startswith(".nookery")) == \
        [".nookery.yaml", ".nookery.yaml.lock"]


def test_saves_follow_a_linked_file_and_keep_its_mode(posix):
    real = posix.tmp / "dotfiles" / "zv.yaml"
    real.parent.mkdir()
    real.write_text('spacelocation: ""\n')
    real.chmod(0o600)
    posix.user_config.symlink_to(real)
    r = posix.run("config", "spacelocation", str(posix.tmp / "w"))
    assert r.rc == 0
    assert posix.user_config.is_symlink()
    assert real.read_text() == "spacelocation: %s/w/\n" % posix.tmp
    assert real.stat().st_mode & 0o777 == 0o600


def settings_at_once(zv, runs):
    """`zv config <key> <value>` for every (key, value), all started together;
    the runs in their order."""
    results = [None] * len(runs)

    def one(i):
        results[i] = zv.run("config", *runs[i])

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(runs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def race_settings(zv, spaces, rounds, file):
    """Rounds of a run per key, each setting its own key at once, on a file
    that also holds a key of the user's own: after each round the file holds
    every run's value and the user's key."""
    for round_ in range(rounds):
        file.write_text('spacelocation: "%s"\nmine: [a, b]\n'
                        % spaces[0].replace("\\", "\\\\"))
        moved = spaces[1 + round_ % (len(spaces) - 1)]
        values = [str(10 + round_), str(20 + round_), str(30 + round_), str(40 + round_)]
        runs = [("jobs", values[0]), ("fetchjobs", values[1]), ("timeout", values[2]),
                ("stalltime", values[3]), ("spacelocation", moved)]
        results = settings_at_once(zv, runs)
        assert all(r.rc == 0 for r in results), (round_, [r for r in results if r.rc][:1])
        assert file.read_text() == (
            "spacelocation: %s\njobs: %s\nfetchjobs: %s\ntimeout: %s\nstalltime: %s\n"
            "mine:\n- a\n- b\n" % (moved, *values)), round_
        left = sorted(p.name for p in file.parent.iterdir() if p.name.startswith(".nookery"))
        assert left == [".nookery.yaml", ".nookery.yaml.lock"], round_


def config_race_spaces(zv, count):
    """Spaces with their `_home` and file, so that setting or using any of
    them says nothing."""
    locations = []
    for i in range(count):
        host, location = zv.space("ws%d" % i)
        (host / "_home").mkdir()
        (host / ".nookery.yaml").write_text(EMPTY_SPACE_FILE)
        locations.append(location)
    return locations


def test_settings_saved_at_the_same_time_are_all_kept(zv):
    race_settings(zv, config_race_spaces(zv, 3), 8 if zv.family == "posix" else 4,
                  zv.user_config)


def test_a_linked_user_file_is_locked_beside_the_link(posix):
    """The lock is beside the path the tool opens, not beside the file the
    link leads to: a lock held there makes a save wait and then fail."""
    real = posix.tmp / "dotfiles" / "zv.yaml"
    real.parent.mkdir()
    real.write_text('spacelocation: ""\n')
    posix.user_config.symlink_to(real)
    race_settings(posix, config_race_spaces(posix, 3), 6, posix.user_config)
    assert posix.user_config.is_symlink()
    lock = posix.home / ".nookery.yaml.lock"
    assert lock.is_file() and not lock.is_symlink()
    assert sorted(p.name for p in real.parent.iterdir()) == ["zv.yaml"]

    before = real.read_bytes()
    ready = posix.tmp / "held"
    # In a group of its own, so that the sleep holding the lock ends with it.
    holder = subprocess.Popen(["flock", str(lock), "sh", "-c", 'touch "$0"; sleep 30', str(ready)],
                              start_new_session=True)
    try:
        while not ready.exists():
            assert holder.poll() is None
            threading.Event().wait(0.02)
        r = posix.run("config", "jobs", "5")
        assert (r.rc, r.out) == (1, ""), r
        [log] = r.log
        assert log.startswith("error: lock ") and "held by another process" in log, log
        assert real.read_bytes() == before
    finally:
        os.killpg(holder.pid, signal.SIGKILL)
        holder.wait()
    r = posix.run("config", "jobs", "5")
    assert r.rc == 0, r
    assert "\njobs: 5\n" in real.read_text()


def test_new_files_are_0644(posix):
    r = posix.run()
    assert r.rc == 0
    assert posix.user_config.stat().st_mode & 0o777 == 0o644


def test_no_home_folder_uses_the_current_folder(zv):
    if zv.family == "wine":
        pytest.skip("Wine always sets USERPROFILE to the prefix's user folder")
    posix = zv
    cwd = posix.tmp / "cwd"
    cwd.mkdir()
    line = "找不到用户home路径: $HOME is not defined\n"
    r = posix.run(unset=("HOME",), cwd=cwd)
    assert r.rc == 0
    # once for the load, once for the save that creates the file
    before, help, after = split_help(r.out)
    assert before == line + line + NOT_CONFIGURED and is_help(help)
    assert after == clipboard_message("cd ./WorkSpace/_home/")
    assert (cwd / ".nookery.yaml").read_text() == 'spacelocation: ""\n'

    w = str(posix.tmp / "w")
    r = posix.run("config", "spacelocation", w, unset=("HOME",), cwd=cwd)
    assert r.out == line + NOT_CONFIGURED + "已创建目录 %s/_home\n" % w + line
    assert (cwd / ".nookery.yaml").read_text() == "spacelocation: %s/\n" % w


def test_log_lines_carry_local_time(posix):
    def clock():  # the time at UTC+14, as the log writes it (no zone)
        return (datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None) +
                datetime.timedelta(hours=14))
    before = clock()
    r = posix.run(env={"TZ": "XYZ-14"})
    after = clock()
    stamp = datetime.datetime.strptime(r.err[:19], "%Y/%m/%d %H:%M:%S")
    assert before.replace(microsecond=0) <= stamp <= after


def test_locations_that_need_quotes_read_back(zv):
    values = ["yes", "2048", "#x", "-", "~x", "'q", "@a", "null", "1_0", "x y", "0x1F"]
    if zv.family == "posix":
        values += ["a: b", "1:30", "x " * 50]
    zv.run()
    for value in values:
        (zv.tmp / value).mkdir()
        r = zv.run("config", "spacelocation", value)
        assert r.rc == 0, value
        r = zv.run("cfg")
        assert (r.rc, r.out) == (1, TOO_FEW_WORDS), (value, zv.user_config.read_text(), r)
        assert (zv.tmp / value / ".nookery.yaml").read_text() == EMPTY_SPACE_FILE


@pytest.mark.parametrize("setting,typed,stored", [
    ("jobs", "4", "jobs: 4"),
    ("JOBS", "16", "jobs: 16"),
    ("fetchjobs", "02", "fetchjobs: 2"),
    ("Timeout", "600", "timeout: 600"),
    ("stalltime", "1000000000", "stalltime: 1000000000"),
])
def test_config_sets_the_settings_of_batch_commands(space, setting, typed, stored):
    zv = space.zv
    r = zv.run("config", setting, typed)
    assert (r.rc, r.out, r.err) == (0, "", ""), r
    first = zv.user_config.read_text().splitlines()[0]
    assert zv.user_config.read_text() == first + "\n" + stored + "\n"
    # set again, or taken out with an empty value: the default holds again
    r = zv.run("cfg", setting, "7")
    assert zv.user_config.read_text() == first + "\n" + stored.split(":")[0] + ": 7\n"
    r = zv.run("config", setting, "")
    assert (r.rc, r.out) == (0, ""), r
    assert zv.user_config.read_text() == first + "\n"


@pytest.mark.parametrize("setting,typed", [
    ("jobs", "0"), ("fetchjobs", "-1"), ("timeout", "1.5"), ("stalltime", "x"),
    ("jobs", "1000000001"), ("timeout", " 3"),
])
def test_a_setting_that_is_no_positive_number_is_refused(space, setting, typed):
    zv = space.zv
    zv.user_config.write_text(zv.user_config.read_text() + "jobs: 3\n")
    before = zv.user_config.read_bytes()
    r = zv.run("config", setting, typed)
    line = '设置 %s 的值 "%s" 不是正整数\n' % (setting, typed)
    assert (r.rc, r.out, r.err) == (1, line, ""), r
    assert zv.user_config.read_bytes() == before


def test_keys_the_tool_does_not_know_are_kept_by_a_save(zv):
    """Another version's keys or the user's own stay, with their values,
    after the known keys in the file's order; comments do not."""
    host, location = zv.space()
    (host / "_home").mkdir()
    zv.user_config.write_text(
        "# mine\n"
        "theme: dark   # a comment\n"
        "spacelocation: /old/\n"
        "limits: {cpu: 2, names: [a, 'b c']}\n"
        "jobs: 3\n"
        "port: '8080'\n"
        "when: 2024-01-02\n")
    r = zv.run("config", "spacelocation", location)
    assert r.rc == 0, r
    assert zv.user_config.read_text() == (
        "spacelocation: %s\n"
        "jobs: 3\n"
        "theme: dark\n"
        "limits:\n  cpu: 2\n  names:\n  - a\n  - b c\n"
        "port: \"8080\"\n"
        "when: 2024-01-02\n" % location)
    # and the next save keeps them as they are now
    before = zv.user_config.read_text()
    r = zv.run("config", "timeout", "60")
    assert zv.user_config.read_text() == before.replace("jobs: 3\n", "jobs: 3\ntimeout: 60\n")


def test_a_folder_of_the_users_own_is_said_and_taken_without_a_console(zv):
    host = zv.tmp / "src"
    (host / "alpha").mkdir(parents=True)
    (host / "notes.txt").write_text("x")
    (host / "shortcut.lnk").write_text("x")
    zv.user_config.write_text('spacelocation: ""\n')
    location = zv.path(host) + zv.sep
    r = zv.run("config", "spacelocation", location)
    made = "已创建目录 %s_home\n" % location
    assert (r.rc, r.out, r.err) == (0, NOT_CONFIGURED + has_entries(location, 3) + made, ""), r
    assert zv.user_config.read_text() == "spacelocation: %s\n" % location
    # once it is a space (it has _home), nothing more is said
    r = zv.run("config", "spacelocation", location)
    assert (r.rc, r.out) == (0, ""), r


def on_a_console(posix, args, answer):
    """Runs the tool on a pseudo-terminal, types `answer` (None: the end of
    the input) once it asks, and gives its exit status and all it showed."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(posix.tmp)
        os.execve(str(NATIVE_BIN), [str(NATIVE_BIN), *args], posix.env())
    shown = b""
    asked = False
    while True:
        ready, _, _ = select.select([fd], [], [], 10)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        if not asked and "(y/N) ".encode() in shown:
            asked = True
            os.write(fd, b"\x04" if answer is None else answer.encode())
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), shown.decode().replace("\r\n", "\n")


@pytest.mark.parametrize("answer,taken", [
    ("y\n", True), ("YES\n", True), ("n\n", False), ("\n", False), ("yy\n", False), (None, False),
])
def test_a_folder_of_the_users_own_is_asked_about_on_a_console(posix, answer, taken):
    host = posix.tmp / "src"
    (host / "alpha").mkdir(parents=True)
    (host / "beta").mkdir()
    posix.user_config.write_text('spacelocation: ""\n')
    location = str(host) + "/"
    rc, shown = on_a_console(posix, ["config", "spacelocation", str(host)], answer)
    asked = has_entries(location, 2) + "仍要把它设为space吗？(y/N) "
    assert asked in shown, shown
    if taken:
        assert rc == 0, shown
        assert shown.endswith("已创建目录 %s_home\n" % location), shown
        assert posix.user_config.read_text() == "spacelocation: %s\n" % location
    else:
        # nothing saved, nothing made
        assert rc == 1, shown
        assert shown.endswith("未保存\n"), shown
        assert posix.user_config.read_text() == 'spacelocation: ""\n'
        assert sorted(p.name for p in host.iterdir()) == ["alpha", "beta"]


def test_a_folder_with_repositories_below_it_is_said_to_be_adopted_instead(zv):
    """A host/owner/repo layout made the space would keep every checkout
    out of adopt's reach: config says where they should go instead."""
    host = zv.tmp / "src"
    (host / "github.com" / "alice" / "utils" / ".git").mkdir(parents=True)
    (host / "notes.txt").write_text("x")
    zv.user_config.write_text('spacelocation: ""\n')
    location = zv.path(host) + zv.sep
    r = zv.run("config", "spacelocation", location)
    made = "已创建目录 %s_home\n" % location
    advice = ("%s 之下有 git 仓库，不宜用作 space: 请把 space 设在别处 (zv config spacelocation "
              "另一个目录)，再用 zv adopt %s 把它们收入\n" % (zv.path(host), zv.path(host)))
    assert (r.rc, r.out, r.err) == (0, NOT_CONFIGURED + has_entries(location, 2) + advice + made, ""), r
