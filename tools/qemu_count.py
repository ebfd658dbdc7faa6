#!/usr/bin/env python3
"""Counts the instructions the emulated Cortex-M board (qemu mps2-an385) executes for Python's basic
steps, as tools/rp2040/count.js does on the emulated RP2040.

Usage: qemu_count.py [--qemu PROGRAM] IMAGE.elf

qemu runs with -icount shift=0: every instruction advances the virtual clock by one nanosecond, so
the milliseconds supervisor.ticks_ms() measures around a loop are millions of instructions. Each
figure is the difference between two loop lengths divided by the difference of their counts.
"""
import argparse
import os
import selectors
import subprocess
import sys
import time


class Qemu:
    def __init__(self, qemu, image):
        self.proc = subprocess.Popen(
            [qemu, "-M", "mps2-an385", "-icount", "shift=0", "-serial", "stdio", "-monitor", "none",
             "-display", "none", "-no-reboot", "-semihosting-config", "enable=on,target=native",
             "-kernel", image], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.out = b""
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)

    def expect(self, text, timeout=60):
        deadline = time.monotonic() + timeout
        while text not in self.out:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError("no %r from the board; output: %r" % (text, self.out[-300:]))
            if self.sel.select(timeout=0.1):
                self.out += os.read(self.proc.stdout.fileno(), 65536)
        at = self.out.index(text) + len(text)
        before, self.out = self.out[:at], self.out[at:]
        return before

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    def line(self, code):
        self.send(code + "\r")
        return self.expect(b">>> ").decode(errors="replace")

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("image")
    args = parser.parse_args()
    board = Qemu(args.qemu, args.image)
    try:
        board.expect(b"Press any key to enter the REPL")
        board.send("\r")
        board.expect(b">>> ")
        board.line("import supervisor")
        board.send("def f(): pass\r\r")
        board.expect(b">>> ")

        def millions(body, n):
            board.send("t = supervisor.ticks_ms()\r")
            board.expect(b">>> ")
            board.send("for i in range(%d): %s\r\r" % (n, body))
            board.expect(b">>> ")
            out = board.line("print(supervisor.ticks_ms() - t)")
            return int(out.split("\r\n")[1]) * 1e6

        short, long = 20000, 220000
        loop = (millions("pass", long) - millions("pass", short)) / (long - short)
        call = (millions("f()", long) - millions("f()", short)) / (long - short)
        print("instructions per empty for-loop iteration: %.1f" % loop)
        print("instructions per call of an empty function: %.1f" % (call - loop))
    finally:
        board.stop()


if __name__ == "__main__":
    sys.exit(main())
