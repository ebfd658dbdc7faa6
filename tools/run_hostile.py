#!/usr/bin/env python3
"""Runs the unit suites and every script test on a hostile build of the simulator (collector
forced at every allocation, AddressSanitizer, UndefinedBehaviorSanitizer; see `make
gc-stress`, `make asan`, `make ubsan`, `make sanitize`).

    run_hostile.py BUILD_DIR [--jobs N] [--scale S] [--timeout SECONDS]

The unit suites are every GoogleTest program under BUILD_DIR/tests, each split into --jobs
shards that run side by side. The script tests are every <area>/<name>.py of the tests folder
that runs through `quillon run` (the areas without a CMakeLists.txt of their own, and the
precompiled-module scripts of tests/kpy), spread over --jobs workers. --scale below 1 runs that
share of the scripts, always the same ones (chosen by a hash of their names), so that a short
run in `make test` is repeatable; 1 (the default) runs them all. A sanitizer report on standard
error fails the script or suite it came from."""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import run_script_tests  # noqa: E402

# Reports stop the program at once; the collector reads the whole native stack, so leak
# checking (which needs the process's end) tells nothing about the collected heap.
SANITIZER_ENV = {
    "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
}


def gtest_programs(build):
    found = []
    for top, _, files in os.walk(os.path.join(build, "tests")):
        for name in files:
            path = os.path.join(top, name)
            if not os.access(path, os.X_OK) or "CMakeFiles" in path or "fuzz" in name:
                continue
            try:
                listed = subprocess.run([path, "--gtest_list_tests"], capture_output=True, timeout=30)
            except (OSError, subprocess.TimeoutExpired):
                continue
            if listed.returncode == 0 and listed.stdout:
                found.append(path)
    return sorted(found)


def run_gtest_shard(program, shard, shards, timeout):
    env = dict(os.environ, GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(shard))
    try:
        proc = subprocess.run([program, "--gtest_brief=1"], capture_output=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timed out after %d s" % timeout
    if proc.returncode != 0:
        out = (proc.stdout + proc.stderr).decode("utf-8", "replace")
        return "exit status %d\n%s" % (proc.returncode, out[-4000:])
    return ""


def script_areas():
    for area in sorted(os.listdir(TESTS)):
        folder = os.path.join(TESTS, area)
        if os.path.isdir(folder) and not os.path.exists(os.path.join(folder, "CMakeLists.txt")):
            yield folder


def chosen(path, scale):
    return scale >= 1 or zlib.crc32(os.path.relpath(path, TESTS).encode()) % 1000 < scale * 1000


def run_kpy_scripts(exe, build, timeout):
    work = os.path.join(build, "hostile_kpy_work")
    proc = subprocess.run([sys.executable, os.path.join(TESTS, "kpy", "run_kpy_tests.py"), exe,
                           os.path.join(TESTS, "kpy"), work], capture_output=True, timeout=timeout)
    if proc.returncode != 0:
        return (proc.stdout + proc.stderr).decode("utf-8", "replace")[-4000:]
    return ""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--timeout", type=int, default=600)
    args = ap.parse_args()
    os.environ.update(SANITIZER_ENV)
    build = os.path.abspath(args.build)
    exe = os.path.join(build, "quillon")
    run_script_tests.TIMEOUT = args.timeout
    start = time.monotonic()

    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for program in gtest_programs(build):
            for shard in range(args.jobs):
                name = "%s shard %d" % (os.path.relpath(program, build), shard)
                jobs.append((name, pool.submit(run_gtest_shard, program, shard, args.jobs, args.timeout)))
        scripts = [os.path.join(folder, f) for folder in script_areas() for f in sorted(os.listdir(folder))
                   if f.endswith(".py")]
        scripts = [s for s in scripts if chosen(s, args.scale)]
        for path in scripts:
            jobs.append((os.path.relpath(path, TESTS), pool.submit(run_script_tests.run_one, exe, path)))
        if args.scale >= 1:
            jobs.append(("kpy scripts", pool.submit(run_kpy_scripts, exe, build, args.timeout)))
        failed = 0
        for name, future in jobs:
            problem = future.result()
            if problem:
                failed += 1
                print("FAIL %s: %s" % (name, problem))
    print("%s: %d of %d runs passed (%d scripts, scale %g) in %.0f s" %
          (os.path.basename(build), len(jobs) - failed, len(jobs), len(scripts), args.scale,
           time.monotonic() - start))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
