#!/usr/bin/env python3
"""Counts instructions on the emulated chip: boots the mps2 image under qemu with one
nanosecond of virtual time per instruction (-icount shift=0), enters the REPL and times an
empty loop iteration and a call of a one-line function with time.monotonic_ns().

  chip_count.py [--qemu PROGRAM] IMAGE.elf"""
import argparse
import os
import selectors
import subprocess
import sys
import time

N = 20000
CODE = [
    b"import time",
    b'exec("def loop(n):\\n i = 0\\n while i < n:\\n  i += 1\\n'
    b'def f(a):\\n return a\\n'
    b'def calls(n):\\n i = 0\\n while i < n:\\n  f(i)\\n  i += 1\\n")',
    b"t = time.monotonic_ns(); loop(%d); a = time.monotonic_ns() - t" % N,
    b"t = time.monotonic_ns(); calls(%d); b = time.monotonic_ns() - t" % N,
    b'print("COUNT", a // %d, (b - a) // %d)' % (N, N),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("image")
    args = parser.parse_args()
    proc = subprocess.Popen([args.qemu, "-M", "mps2-an385", "-nographic", "-no-reboot", "-icount", "shift=0",
                             "-semihosting-config", "enable=on,target=native", "-kernel", args.image],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.set_blocking(proc.stdout.fileno(), False)
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout.fileno(), selectors.EVENT_READ)
    out = bytearray()
    deadline = time.monotonic() + 120

    def wait_for(text):
        while text not in out:
            if time.monotonic() > deadline or proc.poll() is not None:
                raise SystemExit("chip_count: no %r; console: %r" % (text, bytes(out[-500:])))
            for key, _ in sel.select(timeout=1):
                out.extend(os.read(key.fd, 65536))

    try:
        wait_for(b"Press any key to enter the REPL")
        proc.stdin.write(b"\r")
        proc.stdin.flush()
        wait_for(b">>> ")
        for line in CODE:
            del out[:]
            proc.stdin.write(line + b"\r")
            proc.stdin.flush()
            wait_for(b">>> ")
        line = next(l for l in bytes(out).splitlines() if l.startswith(b"COUNT"))
        loop, call = line.split()[1:3]
        print("emulated chip: %s instructions per empty loop iteration, %s per call of a "
              "one-line function" % (loop.decode(), call.decode()))
    finally:
        proc.kill()
        proc.wait()


if __name__ == "__main__":
    sys.exit(main())
