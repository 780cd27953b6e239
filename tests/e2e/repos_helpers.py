"""Real git repositories for the cases that need them: git run as the
cases' own (no user or system settings), commits, bare remotes beside the
space, and the settings of a case's zv."""
import os
import subprocess


GIT = "/usr/bin/git"
ENV = {"GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@t", "GIT_COMMITTER_NAME": "t",
       "GIT_COMMITTER_EMAIL": "t@t", "GIT_CONFIG_NOSYSTEM": "1", "LC_ALL": "C"}


def git(cwd, *args):
    env = dict(os.environ, **ENV, HOME=str(cwd), GIT_CONFIG_GLOBAL="/dev/null")
    return subprocess.run([GIT, "-c", "init.defaultBranch=main", *args], cwd=cwd, env=env,
                          check=True, capture_output=True, timeout=30).stdout.decode()


def commit(repo, name, text):
    (repo / name).write_text(text)
    git(repo, "add", name)
    git(repo, "commit", "-qm", name)


class Git:
    """Real repositories for one case: bare remotes beside the space."""

    def __init__(self, zv, space):
        self.zv, self.space = zv, space
        self.remotes = zv.tmp / "remotes"
        self.remotes.mkdir()
        (zv.bin / "git").symlink_to(GIT)
        (zv.home / ".gitconfig").write_text("[user]\n\tname = t\n\temail = t@t\n")

    def remote(self, name):
        bare = self.remotes / (name + ".git")
        git(self.remotes, "init", "-q", "--bare", bare.name)
        seed = self.zv.tmp / ("seed-" + name)
        git(self.zv.tmp, "clone", "-q", str(bare), seed.name)
        commit(seed, "a", "one\n")
        git(seed, "push", "-q", "origin", "main")
        return bare, seed

    def clone(self, name, url=None):
        bare, seed = self.remote(name)
        git(self.space.home, "clone", "-q", url or str(bare), name)
        return self.space.home / name, seed

    def run(self, *args, extra=None):
        env = {"PATH": str(self.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"}
        env.update(extra or {})
        return self.zv.run(*args, env=env)


def settings(zv, **values):
    text = zv.user_config.read_text()
    zv.user_config.write_text(text + "".join("%s: %s\n" % kv for kv in values.items()))
