"""The release packages in the folder ZV_DIST names (`./dev dist` makes
them): what each holds, and that each one's zv runs."""
import hashlib
import os
import pathlib
import re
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
        t.extractall(tmp_path)
    assert files == {"bin/zv", "share/bash-completion/completions/zv",
                     "share/zsh/site-functions/_zv", "share/fish/vendor_completions.d/zv.fish",
                     "share/doc/zv/README.md", "share/doc/zv/LICENSE", "share/man/man1/zv.1"}
    zv = tmp_path / top / "bin" / "zv"
    assert os.access(zv, os.X_OK)
    needed = re.findall(r"NEEDED\s+(\S+)", subprocess.run(
        ["objdump", "-p", str(zv)], capture_output=True, text=True, check=True).stdout)
    assert set(needed) <= {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}, needed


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
    assert re.fullmatch(r"libc6 \(>= [\d.]+\)", fields["Depends"]), fields["Depends"]
    assert fields["Maintainer"] and fields["Description"]
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    for f in ("usr/bin/zv", "usr/share/bash-completion/completions/zv",
              "usr/share/zsh/vendor-completions/_zv", "usr/share/fish/vendor_completions.d/zv.fish",
              "usr/share/doc/zv/LICENSE"):
        assert (root / f).is_file(), f
    run_in_space(root / "usr" / "bin" / "zv", tmp_path / "run")


def test_the_zip_runs_under_wine(dist, tmp_path, wine_session):
    v = version_of(dist)
    top = "zv-%s-windows-x86_64/" % v
    with zipfile.ZipFile(dist / ("zv-%s-windows-x86_64.zip" % v)) as z:
        assert sorted(z.namelist()) == sorted(top + n for n in ("zv.exe", "zvcd.cmd", "README.md",
                                                                 "LICENSE"))
        # the Windows user's README, not the developers'
        assert "zvcd" in z.read(top + "README.md").decode("utf-8")
        z.extractall(tmp_path)
    exe = tmp_path / top / "zv.exe"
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
