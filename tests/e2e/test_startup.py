"""Start-up, the help command and the routing of command words."""
import subprocess

import pytest

from texts import (BAD_SETTING, CONFIGURE_FIRST, EMPTY_SPACE_FILE, NOT_CONFIGURED, TOO_FEW_WORDS,
                   UNKNOWN_WORD, UNSAFE_TO_PASTE, clipboard_failed, clipboard_message, is_help,
                   split_help)


def default_home(zv):
    if zv.family == "wine":
        return "C:\\WorkSpace\\_home\\"
    return str(zv.home) + "/WorkSpace/_home/"


def test_first_run_writes_the_user_file_and_shows_help(zv):
    r, clip = zv.clipboard()
    assert r.rc == 0
    [log] = r.log
    assert log.startswith("Error reading config file: ")
    assert ".nookery.yaml" in log
    # the system's text loses its own full stop before ours
    assert log.endswith(". Creating new config file...") and ".. " not in log
    assert zv.user_config.read_bytes() == b'spacelocation: ""\n'

    cd = "cd " + default_home(zv)
    before, help, after = split_help(r.out)
    assert (before, after) == (NOT_CONFIGURED, clipboard_message(cd)) and is_help(help)
    assert clip == cd


@pytest.mark.parametrize("words", [["ls"], ["tag", "ls", "a"], ["open", "demo"], ["tidy"],
                                   [UNKNOWN_WORD], ["create", "https://example.com/a.git"]])
def test_commands_wait_for_a_space(zv, words):
    zv.run()  # the first run writes an empty location
    r = zv.run(*words)
    assert (r.rc, r.out, r.err) == (1, NOT_CONFIGURED + CONFIGURE_FIRST, "")


def test_config_works_before_a_space_is_set_and_the_next_run_uses_it(zv):
    zv.run()
    host, location = zv.space()
    r = zv.run("config", "spacelocation", location[:-1])
    made = "已创建目录 %s_home\n" % location
    assert (r.rc, r.out, r.err) == (0, NOT_CONFIGURED + made, "")
    assert zv.user_config.read_text() == "spacelocation: %s\n" % location

    r, clip = zv.clipboard()
    assert r.rc == 0
    assert r.log == [l for l in r.log if l.startswith("Error reading config file: ")]
    cd = "cd " + location + "_home" + zv.sep
    before, help, after = split_help(r.out)
    assert (before, after) == ("", clipboard_message(cd)) and is_help(help)
    assert clip == cd
    assert (host / ".nookery.yaml").read_text() == EMPTY_SPACE_FILE


@pytest.fixture
def configured(zv):
    host, location = zv.space()
    zv.configure(location)
    (host / ".nookery.yaml").write_text(EMPTY_SPACE_FILE)
    return zv, host, location


@pytest.mark.parametrize("words,out", [
    ([UNKNOWN_WORD], TOO_FEW_WORDS),
    ([UNKNOWN_WORD, "there", "world"], BAD_SETTING),
    (["tag", "what"], TOO_FEW_WORDS),
    (["TAG", "what", "spacelocatio", "x"], BAD_SETTING),
    (["Config"], TOO_FEW_WORDS),
])
def test_unknown_words_are_config_commands(configured, words, out):
    zv, host, _ = configured
    before = zv.user_config.read_bytes()
    r = zv.run(*words)
    assert (r.rc, r.out, r.err) == (1, out, "")
    assert zv.user_config.read_bytes() == before


@pytest.mark.parametrize("command", ["tag", UNKNOWN_WORD, "CFG"])
def test_any_command_word_sets_the_location(configured, command):
    zv, host, _ = configured
    other_host, other = zv.space("other")
    r = zv.run(command, "SPACELOCATION", other)
    assert (r.rc, r.out, r.err) == (0, "已创建目录 %s_home\n" % other, "")
    assert zv.user_config.read_text() == "spacelocation: %s\n" % other


def test_a_failed_copy_shows_the_line_and_then_why(posix):
    r = posix.run(env={"ZV_FAKE_CLIP_STATUS": "3"})
    assert r.rc == 0
    before, help, after = split_help(r.out)
    assert is_help(help)
    assert (before, after) == (NOT_CONFIGURED, clipboard_failed("cd " + default_home(posix),
                                                                "xclip exited with status 3"))


@pytest.mark.parametrize("env,programs,used", [
    ({"WAYLAND_DISPLAY": "wayland-0"}, ("wl-copy", "xclip", "xsel"), "wl-copy"),
    ({}, ("xclip", "xsel"), "xclip -selection clipboard"),
    ({}, ("xsel",), "xsel --clipboard --input"),
])
def test_clipboard_program_choice(posix, env, programs, used):
    for p in posix.bin.iterdir():
        if p.name not in programs:
            p.unlink()
    r, clip = posix.clipboard(env=env)
    assert r.out.endswith(clipboard_message("cd " + default_home(posix)))
    assert clip == "cd " + default_home(posix)
    args = (posix.clip_file.parent / "clipboard.args").read_text().split(" ", 1)[1].strip()
    assert (posix.bin / used.split()[0]).exists()
    assert args == " ".join(used.split()[1:])


@pytest.mark.parametrize("env,unset,programs,error", [
    ({}, ("DISPLAY",), ("xclip", "xsel", "wl-copy"),
     "no clipboard available (neither WAYLAND_DISPLAY nor DISPLAY is set)"),
    ({"WAYLAND_DISPLAY": "w"}, (), (), "no clipboard program found (tried wl-copy, xclip, xsel)"),
])
def test_no_clipboard(posix, env, unset, programs, error):
    for p in posix.bin.iterdir():
        if p.name not in programs:
            p.unlink()
    r = posix.run(env=env, unset=unset)
    assert r.rc == 0
    _, help, after = split_help(r.out)
    assert is_help(help) and after == clipboard_failed("cd " + default_home(posix), error)


# (folder of the space, the line on the clipboard with {} for the space's
# path as the tool shows it)
PASTE_POSIX = [
    ("plain-dir_1.x", "cd {}/_home/"),
    ("My Work", "cd '{}/_home/'"),
    ("My Work/$(touch PWNED)", "cd '{}/_home/'"),
    ("it's `x`", "cd '{}/_home/'"),
    ("中文 目录", "cd '{}/_home/'"),
]


@pytest.mark.parametrize("folder,line", PASTE_POSIX)
def test_the_pasted_line_only_changes_the_folder_posix(posix, folder, line):
    host, location = posix.space(folder)
    (host / "_home").mkdir()
    posix.configure(location)
    r, clip = posix.clipboard()
    assert clip == line.format(str(host).replace("'", "'\\''"))
    assert r.out.endswith(clipboard_message(clip))
    # pasted into sh, it changes the folder and runs nothing else
    p = subprocess.run(["/bin/sh", "-c", clip + " && pwd"], cwd=posix.tmp, capture_output=True,
                       text=True)
    assert (p.returncode, p.stdout, p.stderr) == (0, str(host / "_home") + "\n", "")
    assert not (posix.tmp / "PWNED").exists()


@pytest.mark.parametrize("folder,line", [
    ("plain", "cd {}\\_home\\"),
    ("R&D ws", 'cd "{}\\_home\\"'),
    ("a (b); c=d", 'cd "{}\\_home\\"'),
    ("100% $HOME", "cd '{}\\_home\\'"),
    ("it's 50%", "cd '{}\\_home\\'"),
])
def test_the_pasted_line_only_changes_the_folder_windows(wine, folder, line):
    host, location = wine.space(folder)
    wine.configure(location)
    r, clip = wine.clipboard()
    shown = location[:-1]
    assert clip == line.format(shown.replace("'", "''"))
    assert r.out.endswith(clipboard_message(clip))


def test_a_folder_no_quoting_makes_safe_is_not_copied(wine):
    host, location = wine.space("R&D $(calc)")
    wine.configure(location)
    r, clip = wine.clipboard()
    assert clip is None
    assert r.out.endswith(clipboard_failed("cd " + location + "_home\\", UNSAFE_TO_PASTE))
