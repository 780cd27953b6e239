"""What the benchmarks share: git run with a fixed author and no system
settings, and the seed repository that the spaces are made from."""
import os
import subprocess

ENV = {"GIT_AUTHOR_NAME": "b", "GIT_AUTHOR_EMAIL": "b@b", "GIT_COMMITTER_NAME": "b",
       "GIT_COMMITTER_EMAIL": "b@b", "PATH": "/usr/bin:/bin", "GIT_CONFIG_NOSYSTEM": "1"}


def git(cwd, *args):
    subprocess.run(["git", "-c", "init.defaultBranch=main", *args], cwd=cwd, check=True,
                   env=dict(os.environ, **ENV), capture_output=True)


def seed(root, lines=50):
    """root/seed: one commit of 20 small files."""
    s = root / "seed"
    git(root, "init", "-q", "seed")
    for i in range(20):
        (s / ("f%d" % i)).write_text("x\n" * lines)
    git(s, "add", ".")
    git(s, "commit", "-qm", "one")
    return s


def bare_seed(root):
    """root/seed.git, a bare copy of the seed, for the remotes."""
    seed(root)
    git(root, "clone", "-q", "--bare", "seed", "seed.git")
    return root / "seed.git"
