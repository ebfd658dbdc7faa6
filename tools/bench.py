#!/usr/bin/env python3
"""Times each program of bench/ with the simulator and with python3 in one run.

Both must print the same result. Prints, per program, the best of a few runs for each and
the ratio python3-time / quillon-time (above 1 means the simulator is faster), then the
geometric mean of the ratios."""
import math
import os
import subprocess
import sys
import time

RUNS = 3


def best_time(cmd, cwd):
    best, out = None, None
    for _ in range(RUNS):
        start = time.perf_counter()
        proc = subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=600)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(cmd), proc.stdout.decode() + proc.stderr.decode()))
        out = proc.stdout.replace(b"\r\n", b"\n")
        best = elapsed if best is None else min(best, elapsed)
    return best, out


def main():
    exe = os.path.abspath(sys.argv[1])
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench")
    ratios = []
    print("%-14s %10s %10s %8s" % ("program", "python3 s", "quillon s", "ratio"))
    failed = 0
    for name in sorted(f for f in os.listdir(folder) if f.endswith(".py")):
        try:
            t_py, out_py = best_time([sys.executable, name], folder)
            t_q, out_q = best_time([exe, "run", name], folder)
        except RuntimeError as e:
            print("%-14s failed: %s" % (name, str(e).strip().splitlines()[-1]))
            failed += 1
            continue
        if out_py != out_q:
            print("%-14s results differ: python3 %r, quillon %r" % (name, out_py[:60], out_q[:60]))
            failed += 1
            continue
        ratios.append(t_py / t_q)
        print("%-14s %10.3f %10.3f %8.2f" % (name, t_py, t_q, ratios[-1]))
    if ratios:
        print("geometric mean of the ratios: %.2f" % math.exp(sum(map(math.log, ratios)) / len(ratios)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
