#!/usr/bin/env python3
"""Runs `quillon tokens <name>.py` for every <name>.py of a folder and compares the printed
tokens with <name>.tokens beside it. The console may send "\\r\\n" for a line feed; the
comparison reads it as "\\n". A source whose lexing ends in an error names the exit status
on its first line: `# exit: 1`.
Usage: run_token_tests.py QUILLON FOLDER [--update]"""
import difflib
import os
import re
import subprocess
import sys

TIMEOUT = 30


def run(exe, folder, name):
    proc = subprocess.run([exe, "tokens", name], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT)
    return proc.returncode, proc.stdout.replace(b"\r\n", b"\n")


def check(exe, folder, name):
    with open(os.path.join(folder, name), "rb") as fh:
        m = re.match(rb"#\s*exit:\s*(\d+)", fh.read())
    status = int(m.group(1)) if m else 0
    with open(os.path.join(folder, name[:-3] + ".tokens"), "rb") as fh:
        expected = fh.read()
    try:
        code, got = run(exe, folder, name)
    except subprocess.TimeoutExpired:
        return "timed out after %d s" % TIMEOUT
    problems = []
    if code != status:
        problems.append("exit status %d, expected %d" % (code, status))
    if got != expected:
        diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(True),
                                    got.decode("utf-8", "replace").splitlines(True), "expected", "got")
        problems.append("tokens differ:\n" + "".join(diff))
    return "\n".join(problems)


def main():
    exe, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".py"))
    if "--update" in sys.argv[3:]:
        for name in names:
            with open(os.path.join(folder, name[:-3] + ".tokens"), "wb") as fh:
                fh.write(run(exe, folder, name)[1])
        return 0
    failed = 0
    for name in names:
        problem = check(exe, folder, name)
        print("%s %s" % ("FAIL" if problem else "ok  ", name))
        if problem:
            print(problem)
            failed += 1
    print("%d of %d sources differ" % (failed, len(names)))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
