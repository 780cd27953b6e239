"""Names and manifests from outside (a URL, a colleague's manifest, a web
page) never make a project that git would read as `_home`'s repository,
never make `zv open` run a program the manifest chose, and are read whole
and exactly; an exported manifest carries no secret of a URL.

Both families: the Windows build under Wine and the native one, git faked
(nothing here needs git's own behaviour).
"""
import json
import os
import subprocess

import pytest

from conftest import NATIVE_BIN, WINE_BIN, Run
from test_manifest import home_names

BAD_TEXT = "项目名无效: "
NOT_REMEMBERED = "这些 editor 不是编辑器名，未记住（zv 会在项目文件夹上运行它们）:"

# Names that some system sharing the space takes for git's own folder.
GIT_FOLDERS = [
    ".git", ".GIT", ".Git", "git~1", "GIT~1", ".g\u200cit", "\ufeff.git", ".git\u202e",
    ".git::$INDEX_ALLOCATION",
]
# Names that Windows would take without their dot or blank at the end;
# Wine cannot show such a folder of the host, so they are not adopted there.
ENDING = [".git.", ".git ", "tool.", "tool "]


def run_with_input(zv, args, data, env):
    """The tool with `data` (bytes, or an open file) on standard input."""
    stdin = data if hasattr(data, "fileno") else subprocess.PIPE
    given = None if hasattr(data, "fileno") else data
    if zv.family == "posix":
        argv, full = [str(NATIVE_BIN), *args], zv.env(env)
    else:
        argv, full = ["wine", str(WINE_BIN), *args], dict(zv.session.env, **env)
    out, err = zv.tmp / ".in-out", zv.tmp / ".in-err"
    with open(out, "wb") as fo, open(err, "wb") as fe:
        p = subprocess.Popen(argv, env=full, cwd=zv.tmp, stdin=stdin, stdout=fo, stderr=fe)
        try:
            p.communicate(given, timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise AssertionError("zv import - did not end: it read an input without end")
    lines = err.read_bytes().decode("utf-8", "surrogateescape").splitlines(keepends=True)
    return Run(p.returncode, out.read_bytes().decode("utf-8", "surrogateescape"),
               "".join(l for l in lines if not l.startswith("wine: ")))


def entry(name, url="https://host/o/tool.git", **more):
    e = {"name": name, "remotes": [{"name": "origin", "url": url}]}
    e.update(more)
    return e


def manifest(*entries):
    """A manifest in YAML's JSON form (each name written with \\u escapes)."""
    return json.dumps({"projects": list(entries)}) + "\n"


def clones(fakes):
    return [c["args"] for c in fakes.calls("git") if "clone" in c["args"]]


@pytest.mark.parametrize("path", ["as", "url", "tag", "import", "adopt"])
def test_no_path_makes_a_project_or_tag_named_as_gits_folder(zv, space, fakes, path):
    fakes.git("mkdir")
    names = GIT_FOLDERS + ENDING
    space.projects("tool")
    if path == "as":
        for name in names:
            r = fakes.run("create", "https://host/o/x.git", "--as", name)
            assert (r.rc, r.out) == (1, BAD_TEXT + name + "\n"), (name, r)
    elif path == "url":
        for url in ("https://host/o/.git.git", "https://host/o/.GIT", "https://host/o/git~1.git",
                    "https://host/o/.g\u200cit.git", "https://host/o/tool.",
                    "https://host/o/.git::$INDEX_ALLOCATION"):
            r = fakes.run("create", url)
            assert r.rc == 1 and "已创建" not in r.out, (url, r)
    elif path == "tag":
        for name in names:
            r = fakes.run("tag", "add", "tool", name)
            assert r.rc == 1 and name in r.out, (name, r)
    elif path == "import":
        text = manifest(*[entry(n) for n in names],
                        *[entry("t%d" % i, tags=[n]) for i, n in enumerate(names)],
                        entry("fine", tags=["ok"]))
        (zv.tmp / "m.yaml").write_text(text, encoding="utf-8")
        r = fakes.run("import", zv.path(zv.tmp / "m.yaml"))
        assert r.rc == 1, r
        # a line names each refused entry (JSON's one line is line 1)
        assert r.out.count(": 第 1 行: ") == 2 * len(names), r.out
        assert [c[-2] for c in clones(fakes)] == ["https://host/o/tool.git"]  # "fine" only
    else:
        src = zv.tmp / "src"
        # Wine shows no host folder whose name ends in a dot or blank, and
        # none holding ":".
        adopted = [n for n in names if zv.family == "posix" or n in GIT_FOLDERS and ":" not in n]
        for name in adopted:
            (src / name).mkdir(parents=True)
            subprocess.run(["/usr/bin/git", "init", "-q", str(src / name)], check=True,
                           capture_output=True)
        r = zv.run("adopt", *[zv.path(src / n) for n in adopted], "--yes")
        assert r.rc == 1 and "已收入" not in r.out, r
        assert all((src / n / ".git").is_dir() for n in adopted)
    if path != "import":
        assert clones(fakes) == []
    assert home_names(space) == (["fine", "tool"] if path == "import" else ["tool"])
    assert space.tree() == ({"fine.lnk", "ok/", "ok/fine.lnk"} if path == "import" else set())


def test_lock_files_and_own_names_are_no_project_or_tag_and_tidy_keeps_locks(zv, space):
    space.projects("tool")
    (space.home / ".zv-lock-clone-0123456789abcdef").write_text("")
    (space.home / ".zv-lock-folder").mkdir()
    (space.home / ".ZV-TMP-clone-0123456789abcdef").mkdir()
    (space.host / ".zv-lock-top").mkdir()
    old = (space.host / ".zv-lock-x")
    old.write_text("")
    os.utime(old, (1, 1))
    r = zv.run("ls", "--json")
    # Windows takes ".ZV-TMP-" for its own ".zv-tmp-" name; POSIX does not.
    want = ["tool"] + ([".ZV-TMP-clone-0123456789abcdef"] if zv.family == "posix" else [])
    assert (r.rc, sorted(json.loads(r.out))) == (0, sorted(want)), r
    r = zv.run("tag", "--json")
    assert (r.rc, json.loads(r.out)) == (0, []), r
    for word in (".zv-lock-x", ".ZV-LOCK-x"):
        r = zv.run("tag", "add", "tool", word)
        refused = zv.family == "wine" or word.startswith(".zv")
        assert (r.rc == 1) == refused, (word, r)
    r = zv.run("tidy")
    assert old.exists() and (space.home / ".zv-lock-clone-0123456789abcdef").exists(), r


def test_import_remembers_only_editor_words(zv, space, fakes):
    fakes.git("mkdir")
    (zv.tmp / "m.yaml").write_text(manifest(
        entry("a", editor="VS"), entry("b", editor="python3"), entry("c", editor="Idea"),
        entry("d", editor="vim"), entry("e")), encoding="utf-8")
    r = fakes.run("import", zv.path(zv.tmp / "m.yaml"))
    assert r.rc == 0, r
    lines = r.out.splitlines()
    at = lines.index(NOT_REMEMBERED)
    assert lines[at + 1:at + 3] == ["  b: python3", "  d: vim"], r.out
    saved = (space.host / ".nookery.yaml").read_text()
    assert "Name: a\n  Method: VS" in saved and "Name: c\n  Method: Idea" in saved
    assert "python3" not in saved and "vim" not in saved
    # Nothing runs a program of the manifest's later: `open` has no editor
    # for b and asks for one, starting nothing.
    fakes.program("python3.exe" if zv.family == "wine" else "python3")
    r = fakes.run("open", "b")
    assert fakes.calls("python3") == [], r


def test_repeated_keys_are_refused_with_their_place(zv, space, fakes):
    fakes.git("mkdir")
    first = "projects:\n- name: a\n  remotes: [{name: origin, url: 'https://h/a'}]\n"
    second = "projects:\n- name: b\n  remotes: [{name: origin, url: 'https://h/b'}]\n"
    (zv.tmp / "both.yaml").write_text(first + second)
    r = fakes.run("import", zv.path(zv.tmp / "both.yaml"))
    assert r.rc == 1 and r.out.startswith("无法读取清单 "), r
    assert "projects" in r.out and "第 4 行第 1 列" in r.out, r.out
    assert clones(fakes) == [] and home_names(space) == []

    (zv.tmp / "twice.yaml").write_text(
        "projects:\n"
        "- name: a\n"
        "  name: .git\n"
        "  remotes: [{name: origin, url: 'https://h/a'}]\n"
        "- name: c\n"
        "  remotes: [{name: origin, url: 'https://h/c'}]\n")
    r = fakes.run("import", zv.path(zv.tmp / "twice.yaml"))
    assert r.rc == 1, r
    assert ": 第 2 行: " in r.out and "name" in r.out and "第 3 行第 3 列" in r.out, r.out
    assert [c[-2] for c in clones(fakes)] == ["https://h/c"]
    assert home_names(space) == ["c"]


def test_manifests_put_together_with_their_document_starts_are_refused(zv, space, fakes):
    """Each begins with "---", as YAML files often do: the second is a
    document of its own, whose projects must not go without a word."""
    fakes.git("mkdir")
    first = "---\nprojects:\n- name: a\n  remotes: [{name: origin, url: 'https://h/a'}]\n"
    second = "---\nprojects:\n- name: b\n  remotes: [{name: origin, url: 'https://h/b'}]\n"
    (zv.tmp / "both.yaml").write_text(first + second)
    r = fakes.run("import", zv.path(zv.tmp / "both.yaml"))
    assert r.rc == 1 and r.out.startswith("无法读取清单 "), r
    assert "第 5 行" in r.out, r.out
    assert clones(fakes) == [] and os.listdir(space.home) == []


def test_a_long_line_on_standard_input_is_read_whole(zv, space, fakes):
    fakes.git("mkdir")
    # One JSON line of more than 4096 bytes, as `export --json` prints.
    line = ('{"projects": [%s{"name": "tool", "remotes": [{"name": "origin", '
            '"url": "https://host/o/tool.git"}]}]}\n' % (" " * 6000))
    r = run_with_input(zv, ["import", "-"], line.encode(), fakes.env())
    assert r.rc == 0, r
    assert home_names(space) == ["tool"]


@pytest.mark.parametrize("source", ["17 MiB", "/dev/zero"])
def test_standard_input_beyond_the_limit_is_refused(zv, space, fakes, source):
    """More than the 16 MiB a manifest file may hold, and an input without
    end, end the read with a refusal."""
    fakes.git("mkdir")
    if source == "/dev/zero":
        with open("/dev/zero", "rb") as zero:
            r = run_with_input(zv, ["import", "-"], zero, fakes.env())
    else:
        # a manifest that would import, and a comment that takes it beyond
        text = manifest(entry("tool")).encode() + b"#" + b" " * (17 << 20) + b"\n"
        r = run_with_input(zv, ["import", "-"], text, fakes.env())
    assert r.rc == 1 and r.out.startswith("无法读取清单 -: "), r
    assert home_names(space) == [] and clones(fakes) == []


EXPORTED = [
    ("https://me:tok@host/o/a.git?access_token=s3cret#frag", "https://host/o/a.git"),
    ("ssh://me:s3cret@host/o/b.git", "ssh://me@host/o/b.git"),
    ("git://me:s3cret@host/c", "git://me@host/c"),
    ("me:s3cret@host:o/d.git", "me@host:o/d.git"),
    ("git@host:o/e.git", "git@host:o/e.git"),
    ("ssh://git@host/o/f.git", "ssh://git@host/o/f.git"),
]


def test_export_drops_what_may_carry_a_secret(zv, space, fakes):
    fakes.git()
    names = []
    for i, (url, _) in enumerate(EXPORTED):
        name = "p%d" % i
        names.append(name)
        (space.home / name / ".git").mkdir(parents=True)
        push = "ssh://me:pushpw@host/o/push.git" if i == 4 else url
        lines = ["when remote -v", "out origin\t%s (fetch)" % url, "out origin\t%s (push)" % push,
                 "when symbolic-ref", "out main", "when for-each-ref", "out refs/remotes/origin/main"]
        (space.home / name / ".fake-git-script").write_text("".join(l + "\n" for l in lines))
    r = fakes.run("export", "--json")
    assert r.rc == 0, r
    got = {p["name"]: p["remotes"][0] for p in json.loads(r.out)["projects"]}
    for i, (_, kept) in enumerate(EXPORTED):
        assert got["p%d" % i]["url"] == kept
    assert got["p4"]["pushurl"] == "ssh://me@host/o/push.git"
    assert "s3cret" not in r.out and "tok" not in r.out and "pushpw" not in r.out
    # The line on standard error names the projects that lost something.
    named = [l for l in r.err.splitlines() if "p0" in l]
    assert len(named) == 1 and named[0].split(": ", 1)[1].split() == ["p0", "p1", "p2", "p3", "p4"]


@pytest.mark.parametrize("refused", ["rel~2", "v1."])
def test_export_says_which_tags_it_leaves_out(zv, space, fakes, refused):
    """A tag folder whose name import would refuse (the tool no longer
    makes such) is left out of the manifest, and standard error names it
    with its projects."""
    if zv.family == "wine" and refused.endswith("."):
        pytest.skip("Windows holds no name that ends with a dot: Wine shows such a folder by another name")
    fakes.git()
    for name in ("a", "b", "c"):
        (space.home / name / ".git").mkdir(parents=True)
        (space.home / name / ".fake-git-script").write_text(
            "when remote -v\nout origin\thttps://host/o/%s.git (fetch)\n"
            "out origin\thttps://host/o/%s.git (push)\nwhen symbolic-ref\nout main\n" % (name, name))
    space.files("work/a.lnk", "work/b.lnk", refused + "/a.lnk", refused + "/b.lnk", text="")
    r = fakes.run("export", "--json", "-p", "a", "-p", "c")
    assert r.rc == 0, r
    got = {p["name"]: p.get("tags", []) for p in json.loads(r.out)["projects"]}
    assert got == {"a": ["work"], "c": []}, r
    named = [l for l in r.err.splitlines() if refused in l]
    # b is not exported: only a is named.
    assert len(named) == 1 and named[0].split(": ", 1)[1].split() == ["a/" + refused], r
