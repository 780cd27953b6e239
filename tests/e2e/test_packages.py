"""The release packages in the folder ZV_DIST names (`./dev dist` makes
them): what each holds, and that each one's zv runs."""
import gzip
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import tarfile
import zipfile

import pytest

from conftest import ROOT, EMPTY_SPACE_FILE

DIST = pathlib.Path(os.environ["ZV_DIST"]) if os.environ.get("ZV_DIST") else None
if DIST and not DIST.is_absolute():
    DIST = ROOT / DIST

# The DLLs the program imports, which every start loads: the kernel and the
# C runtime, which every Windows has. COM (shortcuts) and user32 (the
# clipboard) are loaded by the commands that use them.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


@pytest.fixture(scope="module")
def dist():
    if DIST is None:
        pytest.skip("ZV_DIST names no folder of packages")
    assert DIST.is_dir(), DIST
    return DIST


def version_of(dist):
    [deb] = dist.glob("zv_*_amd64.deb")
    return re.fullmatch(r"zv_(.+)_amd64\.deb", deb.name).group(1)


def test_names_and_checksums(dist):
    v = version_of(dist)
    names = {"zv-%s-windows-x86_64.zip" % v, "zv-%s-linux-x86_64.tar.gz" % v,
             "zv_%s_amd64.deb" % v}
    assert {p.name for p in dist.iterdir()} == names | {"SHA256SUMS"}
    sums = {}
    for line in (dist / "SHA256SUMS").read_text().splitlines():
        digest, name = line.split("  ", 1)
        sums[name] = digest
    assert sums == {n: hashlib.sha256((dist / n).read_bytes()).hexdigest() for n in names}
    # the one version, as CMake sets it
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert re.search(r"project\(zv VERSION %s " % re.escape(v), cmake)


def test_the_tarball_is_laid_out_like_an_install_prefix(dist, tmp_path):
    v = version_of(dist)
    top = "zv-%s-linux-x86_64/" % v
    with tarfile.open(dist / ("zv-%s-linux-x86_64.tar.gz" % v)) as t:
        files = {m.name[len(top):] for m in t.getmembers() if m.isfile()}
        assert all(m.name.startswith(top) for m in t.getmembers())
        # the safe filter where Python has one (3.12 warns without it)
        t.extractall(tmp_path, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
    assert files == {"bin/zv", "share/bash-completion/completions/zv",
                     "share/zsh/site-functions/_zv", "share/fish/vendor_completions.d/zv.fish",
                     "share/doc/zv/README.md", "share/doc/zv/LICENSE", "share/man/man1/zv.1"}
    zv = tmp_path / top / "bin" / "zv"
    assert os.access(zv, os.X_OK)
    # libyaml and the C++ runtime are in the program: any glibc system runs it
    assert set(needed_libraries(zv)) <= {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}
    # its README says where the program goes and that the folder must be on PATH
    readme = (tmp_path / top / "share" / "doc" / "zv" / "README.md").read_text(encoding="utf-8")
    assert "`~/.local/bin` must then\n  be on PATH" in readme


def needed_libraries(program):
    return re.findall(r"NEEDED\s+(\S+)", subprocess.run(
        ["objdump", "-p", str(program)], capture_output=True, text=True, check=True).stdout)


def run_in_space(zv, tmp_path, runner=lambda argv, env: subprocess.run(
        argv, env=env, capture_output=True, timeout=60)):
    home, space = tmp_path / "home", tmp_path / "space"
    (space / "_home" / "demo").mkdir(parents=True)
    home.mkdir()
    # These commands start no program: a PATH of one empty folder.
    (tmp_path / "bin").mkdir()
    env = {"HOME": str(home), "PATH": str(tmp_path / "bin"), "LANG": "C.UTF-8"}
    assert runner([str(zv), "config", "spacelocation", str(space)], env).returncode == 0
    r = runner([str(zv), "tag", "add", "demo", "go"], env)
    assert r.returncode == 0, r
    r = runner([str(zv), "tag", "ls", "go"], env)
    assert r.returncode == 0 and r.stdout.decode().endswith("demo\n"), r
    assert (space / ".nookery.yaml").read_text() == EMPTY_SPACE_FILE


def test_the_deb_installs_and_runs(dist, tmp_path):
    v = version_of(dist)
    deb = dist / ("zv_%s_amd64.deb" % v)
    info = subprocess.run(["dpkg-deb", "-f", str(deb)], capture_output=True, text=True,
                          check=True).stdout
    fields = dict(re.findall(r"^(\S+): (.*)$", info, re.M))
    assert fields["Package"] == "zv" and fields["Version"] == v
    assert fields["Architecture"] == "amd64" and fields["Section"] == "devel"
    # Debian's own libyaml, not a copy inside the program
    depends = {d.split()[0] for d in fields["Depends"].split(", ")}
    assert {"libc6", "libyaml-0-2"} <= depends, fields["Depends"]
    assert fields["Recommends"] == "git"
    assert fields["Maintainer"] and fields["Description"]
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    for f in ("usr/bin/zv", "usr/share/bash-completion/completions/zv",
              "usr/share/zsh/vendor-completions/_zv", "usr/share/fish/vendor_completions.d/zv.fish",
              "usr/share/doc/zv/copyright", "usr/share/doc/zv/changelog.gz",
              "usr/share/man/man1/zv.1.gz"):
        assert (root / f).is_file(), f
    assert "libyaml-0.so.2" in needed_libraries(root / "usr" / "bin" / "zv")
    # the changelog's last entry is this version
    changelog = gzip.decompress((root / "usr/share/doc/zv/changelog.gz").read_bytes()).decode()
    assert changelog.startswith("zv (%s) " % v), changelog
    # the manual page is the one the program's help makes, compressed
    page = gzip.decompress((root / "usr/share/man/man1/zv.1.gz").read_bytes()).decode()
    title = page.split("\n.TH ", 1)[1] if "\n.TH " in page else page
    assert title.startswith('ZV 1 "" "zv %s"' % v) and page.index(".TH") < 40, page[:200]
    run_in_space(root / "usr" / "bin" / "zv", tmp_path / "run")


def test_lintian_finds_nothing_wrong_in_the_deb(dist):
    v = version_of(dist)
    if shutil.which("lintian") is None:
        pytest.fail("lintian is missing (scripts/deps.sh test installs it)")
    p = subprocess.run(["lintian", "--tag-display-limit", "0", str(dist / ("zv_%s_amd64.deb" % v))],
                       capture_output=True, text=True, timeout=600)
    # errors and warnings; notes of the info level may stay
    found = [l for l in p.stdout.splitlines() if re.match(r"[EW]: ", l)]
    assert found == [], p.stdout
    assert p.returncode == 0, (p.stdout, p.stderr)
    description = subprocess.run(["dpkg-deb", "-f", str(dist / ("zv_%s_amd64.deb" % v)),
                                  "Description"], capture_output=True, text=True,
                                 check=True).stdout
    # it speaks of the whole tool: the space and the commands on every repository
    for word in ("tags", "status", "fetch", "pull", "removes"):
        assert word in description, description


ZIP_FILES = ["LICENSE", "README.md", "zv.exe", "zvcd.cmd"]


def test_the_zip_runs_under_wine(dist, tmp_path, wine_session):
    v = version_of(dist)
    with zipfile.ZipFile(dist / ("zv-%s-windows-x86_64.zip" % v)) as z:
        # no folder of its own: what is unpacked into a folder is on PATH with it
        assert sorted(z.namelist()) == ZIP_FILES
        # the Windows user's README, not the developers'
        readme = z.read("README.md").decode("utf-8")
        assert "zvcd" in readme
        z.extractall(tmp_path)
    # it says that Git for Windows is needed, and what else there is
    assert "install Git for Windows" in readme
    for word in ("zv status", "zv fetch", "zv pull", "zv each", "zv rm", "zv cd", "zvcd"):
        assert word in readme, word
    exe = tmp_path / "zv.exe"
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(exe)], capture_output=True,
                          text=True, check=True).stdout
    dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)}
    assert dlls and dlls <= SYSTEM_DLLS, dlls
    # the version resource carries the one version
    data = exe.read_bytes()
    for text in ("FileVersion", "ProductVersion", v, "zv.exe"):
        assert text.encode("utf-16-le") in data, text

    def wine(argv, env):
        user_env = dict(wine_session.env)
        argv = ["wine", argv[0]] + [("Z:" + a.replace("/", "\\")) if a.startswith("/") else a
                                    for a in argv[1:]]
        out, err = tmp_path / "out", tmp_path / "err"
        with open(out, "wb") as fo, open(err, "wb") as fe:
            p = subprocess.run(argv, env=user_env, stdin=subprocess.DEVNULL, stdout=fo,
                               stderr=fe, timeout=120)
        p.stdout = out.read_bytes()
        return p

    for p in wine_session.profile.glob(".nookery.yaml*"):
        p.unlink()
    try:
        run_in_space(exe, tmp_path / "run", wine)
    finally:
        for p in wine_session.profile.glob(".nookery.yaml*"):
            p.unlink()


def wine_cmd(wine_session, tmp_path, lines):
    """Runs a batch file of the lines in Wine's cmd; its output."""
    batch = tmp_path / "steps.cmd"
    batch.write_text("\r\n".join(["@echo off"] + lines) + "\r\n")
    out, err = tmp_path / "cmd-out", tmp_path / "cmd-err"
    with open(out, "wb") as fo, open(err, "wb") as fe:
        p = subprocess.run(["wine", "cmd", "/c", "Z:" + str(batch).replace("/", "\\")],
                           env=wine_session.env, stdin=subprocess.DEVNULL, stdout=fo, stderr=fe,
                           timeout=120)
    return p.returncode, out.read_bytes().decode("utf-8", "replace").replace("\r", "")


def test_the_zip_works_as_its_readme_says(dist, tmp_path, wine_session):
    """Unpacked into %LOCALAPPDATA%\\zv, that folder on PATH: `zv version`
    runs from any folder of cmd."""
    v = version_of(dist)
    readme = zipfile.ZipFile(dist / ("zv-%s-windows-x86_64.zip" % v)).read("README.md").decode()
    assert "Unpack the zip into a folder of your own, for example\n   `%LOCALAPPDATA%\\zv`" in readme
    rc, out = wine_cmd(wine_session, tmp_path, ["echo %LOCALAPPDATA%"])
    local = out.strip()
    assert rc == 0 and re.fullmatch(r"C:\\.+", local), out
    host = subprocess.run(["winepath", "-u", local], env=wine_session.env,
                          capture_output=True, text=True, check=True).stdout.strip()
    folder = pathlib.Path(host) / "zv"
    assert not folder.exists()
    try:
        folder.mkdir(parents=True)
        with zipfile.ZipFile(dist / ("zv-%s-windows-x86_64.zip" % v)) as z:
            z.extractall(folder)
        rc, out = wine_cmd(wine_session, tmp_path, [
            'set "PATH=%LOCALAPPDATA%\\zv;%PATH%"', "cd /d C:\\", "zv version",
            "echo status %ERRORLEVEL%"])
        assert (rc, out) == (0, "zv %s\nstatus 0\n" % v), out
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- the deb-src entry that the Windows build's libyaml is fetched with ----

DEBIAN_SOURCES = """\
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
UBUNTU_SOURCES = """\
## Ubuntu sources have moved to /etc/apt/sources.list.d/ubuntu.sources
Types: deb
URIs: http://archive.ubuntu.com/ubuntu/
Suites: noble noble-updates noble-backports
Components: main restricted universe multiverse
Signed-By: /usr/share/keyrings/ubuntu-archive-keyring.gpg

Types: deb
URIs: http://security.ubuntu.com/ubuntu/
Suites: noble-security
Components: main restricted universe multiverse
Signed-By: /usr/share/keyrings/ubuntu-archive-keyring.gpg
"""
THIRD_PARTY = """\
Types: deb
URIs: https://download.docker.com/linux/debian
Suites: bookworm
Components: stable
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFit2ioBEADhWpZ8/wvZ6hUTiXOwQHXMAlaFHcPH9hAtr4F1y2+OYdbtMuth
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Enabled: no
"""
KEYED = """\
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFit2ioBEADhWpZ8
 -----END PGP PUBLIC KEY BLOCK-----
"""
INSTALLER_LIST = """\
#deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 NETINST]/ bookworm main

deb http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb-src http://ftp.de.debian.org/debian/ bookworm main non-free-firmware

deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.debian.org/debian-security bookworm-security main
"""
OTHER_LIST = """\
deb [signed-by=/etc/apt/keyrings/nodesource.gpg] https://deb.nodesource.com/node_20.x nodistro main
deb http://deb.debian.org/debian bookworm-backports main # backports too
"""


def entry(uris, suites, signed=None):
    lines = ["Types: deb-src", "URIs: " + uris, "Suites: " + suites, "Components: main"]
    if signed:
        # a key block follows on lines of its own
        lines.append("Signed-By:" + ("" if signed.startswith("\n") else " ") + signed)
    return "\n".join(lines)


DEBIAN_KEY = "/usr/share/keyrings/debian-archive-keyring.gpg"
UBUNTU_KEY = "/usr/share/keyrings/ubuntu-archive-keyring.gpg"
# (the files under the apt folder, the entries made of them; None: none can be)
DEB_SRC_CASES = {
    "debian.sources": ({"sources.list.d/debian.sources": DEBIAN_SOURCES}, [
        entry("http://deb.debian.org/debian", "bookworm bookworm-updates", DEBIAN_KEY),
        entry("http://deb.debian.org/debian-security", "bookworm-security", DEBIAN_KEY)]),
    "ubuntu.sources": ({"sources.list.d/ubuntu.sources": UBUNTU_SOURCES}, [
        entry("http://archive.ubuntu.com/ubuntu/", "noble noble-updates noble-backports",
              UBUNTU_KEY),
        entry("http://security.ubuntu.com/ubuntu/", "noble-security", UBUNTU_KEY)]),
    "sources.list": ({"sources.list": INSTALLER_LIST}, [
        entry("http://ftp.de.debian.org/debian/", "bookworm"),
        entry("http://security.debian.org/debian-security", "bookworm-security", DEBIAN_KEY)]),
    "list-files": ({"sources.list.d/other.list": OTHER_LIST,
                    "sources.list.d/docker.sources": THIRD_PARTY}, [
        entry("http://deb.debian.org/debian", "bookworm-backports")]),
    "key-block": ({"sources.list.d/debian.sources": KEYED}, [
        entry("http://deb.debian.org/debian", "bookworm",
              "\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBFit2ioBEADhWpZ8\n"
              " -----END PGP PUBLIC KEY BLOCK-----")]),
    "third-party-only": ({"sources.list.d/docker.sources": THIRD_PARTY,
                          "sources.list.d/node.list": OTHER_LIST.splitlines()[0] + "\n"}, None),
    "nothing": ({}, None),
}


@pytest.mark.parametrize("case", sorted(DEB_SRC_CASES))
def test_the_deb_src_entry_comes_from_any_form_of_apt_sources(tmp_path, case):
    if shutil.which("apt-config") is None:
        pytest.skip("no apt")
    files, expected = DEB_SRC_CASES[case]
    etc = tmp_path / "apt"
    (etc / "sources.list.d").mkdir(parents=True)
    for name, text in files.items():
        (etc / name).write_text(text)
    p = subprocess.run([str(ROOT / "scripts" / "deb-src-entry.sh"), "-o", "Dir::Etc=%s" % etc],
                       capture_output=True, text=True, timeout=60)
    if expected is None:
        assert (p.returncode, p.stdout) == (1, ""), p
        # which file to add, and what to put in it
        assert "Add %s/sources.list.d/zv-deb-src.sources" % etc in p.stderr, p.stderr
        assert re.search(r"\nTypes: deb-src\nURIs: http://\S+\nSuites: \S+\nComponents: main\n$",
                         p.stderr), p.stderr
    else:
        assert (p.returncode, p.stderr) == (0, ""), p
        assert p.stdout == "\n\n".join(expected) + "\n"


@pytest.mark.parametrize("what, ci", [("e2e", ""), ("test", ""), ("test", "true")])
def test_the_test_set_up_installs_git(tmp_path, what, ci):
    """On a machine with nothing installed and no apt-get, deps.sh names
    what to install, each package once: git among it, which the tests of rm,
    status, fetch and pull run as /usr/bin/git. Without dotnet it says what
    becomes of the PowerShell tests: skipped, or failed under CI."""
    bin_ = tmp_path / "bin"
    bin_.mkdir()
    for program in ("bash", "grep"):
        (bin_ / program).symlink_to(shutil.which(program))
    (bin_ / "dpkg-query").write_text("#!/bin/sh\nexit 1\n")
    (bin_ / "dpkg-query").chmod(0o755)
    p = subprocess.run(["bash", str(ROOT / "scripts" / "deps.sh"), what], capture_output=True,
                       text=True, env={"PATH": str(bin_), "HOME": str(tmp_path), "CI": ci},
                       timeout=60)
    assert p.returncode == 1, p
    [line] = [l for l in p.stderr.splitlines() if l.startswith("Please install: ")]
    wanted = line.split()[2:]
    assert "git" in wanted, wanted
    assert len(set(wanted)) == len(wanted), wanted
    if what == "test":
        assert "lintian" in wanted, wanted
        [said] = [l for l in p.stderr.splitlines() if "PowerShell tests" in l]
        assert ("will fail" if ci else "will be skipped") in said, said
