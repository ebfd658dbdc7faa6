#!/usr/bin/env python3
"""Boots the emulated board's image under qemu and checks the console's start-up texts.

Usage: boot_test.py [--qemu PROGRAM] [--timeout SECONDS] IMAGE.elf

With no filesystem the firmware finds no main program: it clears the line twice, reports that the
code is done and prints the wait loop's texts. The test passes once these have appeared on the
console (qemu's standard output) in this order; other text may come between them. It fails when the
image or qemu is missing, when qemu ends first (a fault ends the emulation with status 1 and its
report on the debug log, qemu's standard error) or when the deadline passes. qemu is always stopped.
"""
import argparse
import os
import selectors
import shutil
import subprocess
import sys
import time

LINE_CLEAR = b"\x1b[2K\x1b[0G"
BOOT_TEXTS = [
    ("first line clear", LINE_CLEAR),
    ("second line clear", LINE_CLEAR),
    ("the end of the main program", b"\r\nCode done running.\r\n"),
    ("the auto-reload notice", b"Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"),
    ("the wait loop's prompt", b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"),
]


def qemu_command(qemu, image):
    # -no-reboot: an image built to restart on reboot ends the emulation instead of looping.
    return [qemu, "-M", "mps2-an385", "-nographic", "-no-reboot",
            "-semihosting-config", "enable=on,target=native", "-kernel", image]


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait(timeout=10)


def boot(qemu, image, timeout):
    """Runs qemu until every boot text has been seen; returns (missing step or None, console, log, status)."""
    proc = subprocess.Popen(qemu_command(qemu, image), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    streams = {proc.stdout.fileno(): bytearray(), proc.stderr.fileno(): bytearray()}
    console, log = streams[proc.stdout.fileno()], streams[proc.stderr.fileno()]
    sel = selectors.DefaultSelector()
    for fd in streams:
        os.set_blocking(fd, False)
        sel.register(fd, selectors.EVENT_READ)
    deadline = time.monotonic() + timeout
    step, found_to = 0, 0
    try:
        while step < len(BOOT_TEXTS) and sel.get_map():
            left = deadline - time.monotonic()
            if left <= 0:
                break
            for key, _ in sel.select(timeout=left):
                chunk = os.read(key.fd, 65536)
                if not chunk:
                    sel.unregister(key.fd)
                    continue
                streams[key.fd].extend(chunk)
            while step < len(BOOT_TEXTS):
                at = console.find(BOOT_TEXTS[step][1], found_to)
                if at < 0:
                    break
                found_to = at + len(BOOT_TEXTS[step][1])
                step += 1
    finally:
        stop(proc)
        sel.close()
    missing = BOOT_TEXTS[step] if step < len(BOOT_TEXTS) else None
    return missing, bytes(console), bytes(log), proc.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--qemu", default="qemu-system-arm")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds until the texts must have appeared")
    parser.add_argument("image")
    args = parser.parse_args()

    if not os.path.isfile(args.image):
        print("qemu boot: no image at %s; build it with `make qemu-image`" % args.image)
        return 1
    if not shutil.which(args.qemu):
        print("qemu boot: %s not found; install the Debian package qemu-system-arm (make setup)" % args.qemu)
        return 1

    started = time.monotonic()
    missing, console, log, status = boot(args.qemu, args.image, args.timeout)
    if missing is None:
        print("qemu boot: all %d start-up texts in %.1f s" % (len(BOOT_TEXTS), time.monotonic() - started))
        return 0
    ended = "qemu ended with status %d" % status if status >= 0 else "stopped after %.0f s" % args.timeout
    print("qemu boot: %s never came (%r); %s" % (missing[0], missing[1], ended))
    print("console (qemu's standard output, last 2000 bytes):\n  %r" % console[-2000:])
    print("debug log (qemu's standard error):")
    for line in log.decode(errors="replace").splitlines()[-40:]:
        print("  " + line)
    return 1


if __name__ == "__main__":
    sys.exit(main())
