#!/usr/bin/env python3
"""Allocation-failure sweep: runs each script test of the core with its Nth allocation made
to fail, for N over the allocations the script makes, once for the collected heap
(`quillon --fail-heap N`) and once for the RTOS allocator (`--fail-malloc N`).

    alloc_sweep.py QUILLON [--points P] [--scale S] [--jobs J]

Every run must end as a program may end when memory runs out: normally (the program caught
the MemoryError) or with an uncaught exception whose report ends the output; never with a
crash, a hang, a sanitizer report or an interpreter left unsound (`quillon run` then exits
with status 3, saying what it found). Per script and allocator, N takes the first --points
values and then --points values spread evenly over the rest, so a script costs the same
whatever it allocates; --scale below 1 sweeps that share of the scripts (always the same
ones). The counts come from a run with --count-allocs."""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
TIMEOUT = 60
# The last line of a report: the exception's type and message, or the placeholder printed
# when even the report could not be made.
REPORT_END = re.compile(rb"^([A-Za-z_][A-Za-z0-9_.]*(Error|Exception|Exit|Interrupt|Iteration)\b.*"
                        rb"|<exception str\(\) failed>)$")
COUNTS = re.compile(rb"quillon: (\d+) heap allocations, (\d+) general allocations")


def scripts(scale):
    for area in sorted(os.listdir(TESTS)):
        folder = os.path.join(TESTS, area)
        if not os.path.isdir(folder) or os.path.exists(os.path.join(folder, "CMakeLists.txt")):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.endswith(".py") and (scale >= 1 or zlib.crc32(os.path.relpath(path, TESTS).encode())
                                         % 1000 < scale * 1000):
                yield path


def run(exe, path, options):
    with open(path + ".in", "rb") if os.path.exists(path + ".in") else open(os.devnull, "rb") as stdin:
        return subprocess.run([exe] + options + ["run", os.path.basename(path)], cwd=os.path.dirname(path),
                              stdin=stdin, capture_output=True, timeout=TIMEOUT)


def points(total, n):
    first = list(range(1, min(total, n) + 1))
    rest = total - len(first)
    spread = [len(first) + 1 + (rest - 1) * i // max(n - 1, 1) for i in range(n)] if rest > 0 else []
    return sorted(set(first + spread))


def verdict(proc):
    """What is wrong with one run's end, or the empty text."""
    if proc.returncode not in (0, 1):
        lines = (proc.stdout + proc.stderr).replace(b"\r\n", b"\n").strip().split(b"\n")
        return "exit status %d: %s" % (proc.returncode, lines[-1].decode("utf-8", "replace"))
    if proc.stderr and not COUNTS.fullmatch(proc.stderr.strip()):
        return "stderr: " + proc.stderr.decode("utf-8", "replace")[-2000:]
    if proc.returncode == 1:
        last = proc.stdout.replace(b"\r\n", b"\n").rstrip(b"\n").split(b"\n")[-1]
        if not REPORT_END.match(last):
            return "ends without an exception report: %r" % last[-200:]
    return ""


def sweep(exe, path, n_points):
    try:
        counted = run(exe, path, ["--count-allocs"])
    except subprocess.TimeoutExpired:
        return ["timed out counting"]
    m = COUNTS.search(counted.stderr)
    if not m:
        return []  # the program restarts the board, which ends the process before the count
    problems = []
    for option, total in (("--fail-heap", int(m.group(1))), ("--fail-malloc", int(m.group(2)))):
        for n in points(total, n_points):
            try:
                problem = verdict(run(exe, path, [option, str(n)]))
            except subprocess.TimeoutExpired:
                problem = "timed out"
            if problem:
                problems.append("%s %d: %s" % (option, n, problem))
                break  # the first failure of each allocator says enough
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("quillon")
    ap.add_argument("--points", type=int, default=12)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()
    exe = os.path.abspath(args.quillon)
    chosen = list(scripts(args.scale))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = [(p, pool.submit(sweep, exe, p, args.points)) for p in chosen]
        for path, future in results:
            for problem in future.result():
                failed += 1
                print("FAIL %s %s" % (os.path.relpath(path, TESTS), problem))
    print("%d scripts swept (%d points per allocator), %d failures" % (len(chosen), args.points, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
