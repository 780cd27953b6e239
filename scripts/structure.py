#!/usr/bin/env python3
"""Checks the shape of the source that the compiler cannot see:

- includes run downwards only (the layers of the README's "Layout");
- no function in src/repos or src/space is longer than LIMIT lines, unless
  a comment in the ten lines above it says why (a line holding "long:");
- each shared idea has one copy: the words below are used only where that
  idea lives.

    scripts/structure.py [--limit N] [--list]

--list prints every function of those folders with its length, longest
first. Exit status 1 when a check fails.
"""
import argparse
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SRC = os.path.join(ROOT, "src")

# Each folder, with the folders it may include (its own always).
LAYERS = {
    "util": set(),
    "platform": {"util"},
    "cfg": {"platform", "util"},
    "shortcut": {"platform", "util"},
    "jb": {"shortcut", "platform", "util"},  # the launcher reads shortcuts
    "core": {"cfg", "shortcut", "jb", "platform", "util"},
    "git": {"core", "cfg", "shortcut", "jb", "platform", "util"},
    "space": {"git", "core", "cfg", "shortcut", "jb", "platform", "util"},
    "repos": {"space", "git", "core", "cfg", "shortcut", "jb", "platform", "util"},
    "shell": {"space", "git", "core", "cfg", "shortcut", "jb", "platform", "util"},
    "app": {"repos", "shell", "space", "git", "core", "cfg", "shortcut", "jb", "platform",
            "util"},
}

# A word, and the only files that may hold it: one copy of each idea.
ONE_COPY = [
    # the choice of projects for the many-project commands
    (r"\breadChoice\(", {"repos/choose.cpp", "repos/choose.h", "repos/batch.cpp"}),
    # the settings: read through one table
    (r"\bpositiveSetting\(", {"cfg/settings.cpp", "cfg/settings.h"}),
    (r"many\.(jobs|fetchjobs|timeout|stalltime)\b", {"cfg/settings.cpp", "cfg/config.h",
                                                     "cfg/settings.h"}),
    (r"\breadBatchSettings\(", {"cfg/settings.cpp", "cfg/settings.h", "space/space.cpp"}),
    # git found on PATH in one place
    (r"programPath\(\"git\"\)", {"space/space.cpp"}),
    # the live line: drawn by one class
    (r"\bclass RunningLine\b", {"core/running_line.h"}),
    # the environment: read by the system seam (and the platform below it)
    (r"\b(std::)?_?w?getenv\(", {"core/system.cpp", "platform/children_posix.cpp",
                                  "platform/clipboard_posix.cpp", "platform/home_posix.cpp",
                                  "platform/process_posix.cpp"}),
    # a git config file: read by one reader, which alone knows what makes
    # git's reading differ from the file's text
    (r"front\(\) == '\['", set()),
    (r'"(include|includeif)[."]|"extensions\.worktreeconfig"', {"git/git_config_file.cpp"}),
    (r'readFile\([^;]*"config(\.worktree)?"', set()),
    # the path rules of each family: util/path_text, not by hand
    (r"\? \"/\\\\\" : \"/\"", {"util/path_text.cpp"}),
    (r"c == '/' \|\| \(\w+ == Family::windows && c == '\\\\'\)", set()),
]


def sources():
    for folder, _, files in os.walk(SRC):
        for f in files:
            if f.endswith((".cpp", ".h", ".in")):
                path = os.path.join(folder, f)
                yield os.path.relpath(path, SRC).replace(os.sep, "/"), path


def check_includes():
    bad = []
    for rel, path in sources():
        layer = rel.split("/")[0]
        if layer not in LAYERS:
            continue
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                m = re.match(r'\s*#\s*include\s+"([a-z_]+)/', line)
                if m and m.group(1) != layer and m.group(1) not in LAYERS[layer]:
                    bad.append(f"{rel}:{n}: {layer} includes {m.group(1)}")
    return bad


def functions(path):
    """(name, first line, lines, has a reason) of each function defined at
    namespace level: a line that opens a body with "{" at its end and
    starts at column 0, up to the "}" at column 0 that closes it."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if (line and not line[0].isspace() and line.rstrip().endswith("{")
                and "(" in line + "".join(lines[max(0, i - 3):i])
                and not re.match(r"(namespace|struct|class|enum|union|extern)\b", line)
                and not line.startswith(("#", "//"))):
            start = i
            j = i + 1
            while j < len(lines) and not lines[j].startswith("}"):
                j += 1
            length = j - start + 1
            head = start
            while head > 0 and lines[head - 1] and not lines[head - 1].startswith(("//", "}")) \
                    and not lines[head - 1].startswith("#"):
                head -= 1
            above = lines[max(0, head - 10):head]
            reason = any("long:" in l for l in above)
            name = re.sub(r"\s*\{$", "", line.strip())
            out.append((name, start + 1, length, reason))
            i = j + 1
        else:
            i += 1
    return out


def check_lengths(limit, show):
    bad, rows = [], []
    for rel, path in sources():
        if not rel.startswith(("repos/", "space/")) or not rel.endswith(".cpp"):
            continue
        for name, first, length, reason in functions(path):
            rows.append((length, f"{rel}:{first}", name, reason))
            if length > limit and not reason:
                bad.append(f"{rel}:{first}: {length} lines: {name}")
    if show:
        for length, where, name, reason in sorted(rows, reverse=True):
            print(f"{length:5}  {where}  {name}{'  (reason given)' if reason else ''}")
    return bad


def check_one_copy():
    bad = []
    for pattern, allowed in ONE_COPY:
        for rel, path in sources():
            if rel in allowed:
                continue
            with open(path, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    if re.search(pattern, line) and not line.lstrip().startswith("//"):
                        bad.append(f"{rel}:{n}: a second copy of /{pattern}/")
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--limit", type=int, default=120)
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    failed = False
    for title, found in (("includes upwards", check_includes()),
                         (f"functions over {a.limit} lines in src/repos, src/space",
                          check_lengths(a.limit, a.list)),
                         ("second copies", check_one_copy())):
        print(f"{title}: {len(found) or 'none'}")
        for line in found:
            print("  " + line)
        failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
