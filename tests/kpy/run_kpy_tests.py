#!/usr/bin/env python3
"""Builds the work folder of the .kpy script tests and runs the scripts in it.

Usage: run_kpy_tests.py QUILLON TEST_DIR WORK_DIR

The work folder gets the scripts (*.py and *.py.exp of TEST_DIR); its folder modules/, which
the scripts put on sys.path, gets every modules/**/NAME.py compiled by `quillon kpy-cross`
to NAME.kpy (from inside modules/, so tracebacks name the file as modules/ sees it), the
files of sources/ as they are, and the broken files below. Then tools/run_script_tests.py
runs the scripts."""
import os
import shutil
import subprocess
import sys

HEADER = b"Q\x06\x03\x1f"
# A body of one qstr (static "<module>") whose code is `return None`.
BODY = b"\x01\x00\x0f" + b"\x28\x08\x02\x00\x51\x63"

BROKEN = {
    "bad_kestrel.kpy": b"K\x06\x03\x1f" + BODY,   # made for a Kestrel interpreter
    "bad_native.kpy": b"Q\x06\x0b\x1f" + BODY,    # architecture 2, sub-version 3
    "bad_version.kpy": b"Q\x05\x03\x1f" + BODY,
    "bad_objtype.kpy": HEADER + b"\x01\x01\x0f\x0b" + BODY[3:],  # constant of type 11
}


def compile_modules(exe, modules, work):
    for root, _, files in os.walk(modules):
        for name in sorted(files):
            if not name.endswith(".py"):
                continue
            rel = os.path.relpath(os.path.join(root, name), modules)
            out = os.path.join(work, rel[:-3] + ".kpy")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            proc = subprocess.run([exe, "kpy-cross", rel, "-o", out], cwd=modules, capture_output=True)
            if proc.returncode != 0 or not os.path.exists(out):
                sys.exit("kpy-cross %s failed: %s" % (rel, proc.stdout.decode("utf-8", "replace")))


def main():
    exe, test_dir, work = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    modules = os.path.join(work, "modules")
    shutil.copytree(os.path.join(test_dir, "sources"), modules)
    for name in os.listdir(test_dir):
        if name.endswith(".py") or name.endswith(".py.exp"):
            if name != os.path.basename(__file__):
                shutil.copy(os.path.join(test_dir, name), work)
    compile_modules(exe, os.path.join(test_dir, "modules"), modules)
    for name, data in BROKEN.items():
        with open(os.path.join(modules, name), "wb") as fh:
            fh.write(data)
    with open(os.path.join(modules, "kmod.kpy"), "rb") as fh:
        whole = fh.read()
    with open(os.path.join(modules, "bad_truncated.kpy"), "wb") as fh:
        fh.write(whole[: len(whole) // 2])
    runner = os.path.join(test_dir, "..", "..", "tools", "run_script_tests.py")
    return subprocess.call([sys.executable, runner, exe, work])


if __name__ == "__main__":
    sys.exit(main())
