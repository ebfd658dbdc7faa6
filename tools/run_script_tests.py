#!/usr/bin/env python3
"""Runs every <name>.py of a test folder through `quillon run` and compares its output with
<name>.py.exp. The console sends "\\r\\n" for every line feed; the comparison reads it as "\\n".
A script may name its expected exit status on its first line: `# exit: 1`. Its console input
is <name>.py.in when that file exists, else nothing; its workbench is wired from <name>.toml when
that file exists."""
import difflib
import os
import re
import subprocess
import sys

TIMEOUT = 30


def expected_status(source):
    m = re.match(rb"#\s*exit:\s*(\d+)", source)
    return int(m.group(1)) if m else 0


def run_one(exe, path):
    with open(path, "rb") as fh:
        source = fh.read()
    exp_path = path + ".exp"
    if not os.path.exists(exp_path):
        return "missing expected output %s" % exp_path
    with open(exp_path, "rb") as fh:
        expected = fh.read()
    console_input = b""
    if os.path.exists(path + ".in"):
        with open(path + ".in", "rb") as fh:
            console_input = fh.read()
    try:
        wiring = os.path.abspath(path[:-3] + ".toml")
        options = ["--wiring", wiring] if os.path.exists(wiring) else []
        proc = subprocess.run([exe] + options + ["run", os.path.basename(path)], cwd=os.path.dirname(path),
                              input=console_input, capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return "timed out after %d s" % TIMEOUT
    got = proc.stdout.replace(b"\r\n", b"\n")
    problems = []
    if proc.returncode != expected_status(source):
        problems.append("exit status %d, expected %d" % (proc.returncode, expected_status(source)))
    if got != expected:
        diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(True),
                                    got.decode("utf-8", "replace").splitlines(True),
                                    "expected", "got")
        problems.append("output differs:\n" + "".join(diff))
    if proc.stderr:
        problems.append("stderr: " + proc.stderr.decode("utf-8", "replace"))
    return "\n".join(problems)


def main():
    exe, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    scripts = sorted(f for f in os.listdir(folder) if f.endswith(".py"))
    failed = 0
    for name in scripts:
        problem = run_one(exe, os.path.join(folder, name))
        if problem:
            failed += 1
            print("FAIL %s: %s" % (name, problem))
        else:
            print("ok   %s" % name)
    print("%d of %d scripts passed" % (len(scripts) - failed, len(scripts)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
