#!/usr/bin/env python3
"""Runs each program of bench/ with the simulator, python3 and (where a .lua twin exists)
Lua 5.4, side by side in one run.

All must print the same result. Prints, per program, the best of a few runs for each and the
ratios python3 / quillon and python3 / lua (above 1 means faster than python3), then the
geometric means of the ratios.

  bench.py QUILLON [--callgrind] [NAME...]

--callgrind counts instructions under valgrind's callgrind instead of timing (one run each,
deterministic on a busy machine); NAMEs pick programs by name (without .py)."""
import math
import os
import re
import shutil
import subprocess
import sys
import time

RUNS = 3
LUA = shutil.which("lua5.4")


def run(cmd, cwd):
    proc = subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=1200)
    if proc.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(cmd), proc.stdout.decode() + proc.stderr.decode()))
    return proc


def best_time(cmd, cwd):
    best, out = None, None
    for _ in range(RUNS):
        start = time.perf_counter()
        proc = run(cmd, cwd)
        elapsed = time.perf_counter() - start
        out = proc.stdout.replace(b"\r\n", b"\n")
        best = elapsed if best is None else min(best, elapsed)
    return best, out


def instructions(cmd, cwd):
    """The instructions the program runs, counted by callgrind."""
    proc = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd, cwd)
    found = re.search(rb"Collected : (\d+)", proc.stderr)
    if not found:
        raise RuntimeError("callgrind gave no count for %s" % " ".join(cmd))
    return int(found.group(1)), proc.stdout.replace(b"\r\n", b"\n")


def geometric_mean(values):
    return math.exp(sum(map(math.log, values)) / len(values)) if values else float("nan")


def main():
    args = sys.argv[1:]
    exe = os.path.abspath(args.pop(0))
    measure, unit = best_time, "s"
    if "--callgrind" in args:
        args.remove("--callgrind")
        measure, unit = instructions, "Ginstr"
    scale = 1e9 if unit == "Ginstr" else 1.0
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench")
    names = sorted(f[:-3] for f in os.listdir(folder) if f.endswith(".py"))
    names = [n for n in names if not args or n in args]
    ours, luas = [], []
    print("%-15s %10s %10s %10s %8s %8s" % ("program", "python3 " + unit, "quillon", "lua5.4",
                                           "quillon×", "lua×"))
    failed = 0
    for name in names:
        try:
            m_py, out_py = measure([sys.executable, name + ".py"], folder)
            m_q, out_q = measure([exe, "run", name + ".py"], folder)
            m_lua = None
            if LUA and os.path.exists(os.path.join(folder, name + ".lua")):
                m_lua, out_lua = measure([LUA, name + ".lua"], folder)
                if out_lua != out_py:
                    raise RuntimeError("lua5.4 printed %r, python3 %r" % (out_lua[:60], out_py[:60]))
        except RuntimeError as e:
            print("%-15s failed: %s" % (name, str(e).strip().splitlines()[-1]))
            failed += 1
            continue
        if out_py != out_q:
            print("%-15s results differ: python3 %r, quillon %r" % (name, out_py[:60], out_q[:60]))
            failed += 1
            continue
        ours.append(m_py / m_q)
        lua_cells = ("%10s %8s" % ("-", "-"))
        if m_lua is not None:
            luas.append(m_py / m_lua)
            lua_cells = "%10.3f %8.2f" % (m_lua / scale, luas[-1])
        print("%-15s %10.3f %10.3f %s %8.2f" % (name, m_py / scale, m_q / scale, lua_cells[:10],
                                                ours[-1]) + lua_cells[10:])
    print("geometric mean: quillon %.2f × python3 over %d programs; lua5.4 %.2f × python3 over %d"
          % (geometric_mean(ours), len(ours), geometric_mean(luas), len(luas)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
