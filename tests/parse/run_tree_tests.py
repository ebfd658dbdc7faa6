#!/usr/bin/env python3
"""Runs `quillon parse <name>.py` for every <name>.py of this folder and compares the printed
parse tree with <name>.tree beside it. The console sends "\\r\\n" for every line feed; the
comparison reads it as "\\n". A source whose tree is an error names its exit status on its first
line: `# exit: 1`.
Usage: run_tree_tests.py QUILLON FOLDER"""
import difflib
import os
import re
import subprocess
import sys

TIMEOUT = 30


def run_one(exe, folder, name):
    with open(os.path.join(folder, name), "rb") as fh:
        source = fh.read()
    m = re.match(rb"#\s*exit:\s*(\d+)", source)
    status = int(m.group(1)) if m else 0
    with open(os.path.join(folder, name[:-3] + ".tree"), "rb") as fh:
        expected = fh.read()
    try:
        proc = subprocess.run([exe, "parse", name], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return "timed out after %d s" % TIMEOUT
    got = proc.stdout.replace(b"\r\n", b"\n")
    problems = []
    if proc.returncode != status:
        problems.append("exit status %d, expected %d" % (proc.returncode, status))
    if got != expected:
        diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(True),
                                    got.decode("utf-8", "replace").splitlines(True), "expected", "got")
        problems.append("tree differs:\n" + "".join(diff))
    return "\n".join(problems)


def main():
    exe, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".py"))
    failed = 0
    for name in names:
        problem = run_one(exe, folder, name)
        print("%s %s" % ("FAIL" if problem else "ok  ", name))
        if problem:
            print(problem)
            failed += 1
    print("%d of %d sources differ" % (failed, len(names)))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
