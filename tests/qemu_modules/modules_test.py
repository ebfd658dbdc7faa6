#!/usr/bin/env python3
"""The library modules on an ARM core: the emulated board (qemu mps2-an385, Cortex-M0+ code) is
given lines at its prompt that hash with Mbed TLS, encrypt with AES, inflate a dynamic-code
stream and convert calendar dates, and must answer as the simulator does.

Usage: modules_test.py QEMU IMAGE
"""
import os
import selectors
import subprocess
import sys
import time
import zlib

TEXT = b'Quillon inflates into its output buffer, which is its window. ' * 12
STREAM = zlib.compress(TEXT, 9)

# (line typed at the prompt, the answer it must print)
LINES = [
    (b"import aesio, hashlib, rainbowio, time, zlib", b""),
    (b"hashlib.new('sha256', b'abc').digest().hex()",
     b"'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'"),
    (b"hashlib.new('sha1', b'a' * 1000).digest().hex()", b"'291e9a6c66994949b57ba5e650361e98fc36b1ba'"),
    (b"a = aesio.AES(bytes.fromhex('2b7e151628aed2a6abf7158809cf4f3c'), 2, bytes(range(16)))", b""),
    (b"o = bytearray(16); a.encrypt_into(bytes.fromhex('6bc1bee22e409f96e93d7e117393172a'), o); o.hex()",
     b"'7649abac8119b246cee98e9b12e9197d'"),
    (b"d = zlib.decompress(" + repr(STREAM).encode() + b"); len(d), d[:7]", b"(%d, bytearray(b'Quillon'))" % len(TEXT)),
    (b"time.localtime(2**31 - 1)[:6], time.mktime((2100, 3, 1, 0, 0, 0, 0, 0, 0))",
     b"((2038, 1, 19, 3, 14, 7), 4107542400)"),
    (b"hex(rainbowio.colorwheel(42.5))", b"'0x807f00'"),
]


def main(qemu, image):
    if not os.path.isfile(image):
        print("no image at %s; build it with `make qemu-image`" % image)
        return 1
    proc = subprocess.Popen([qemu, "-M", "mps2-an385", "-nographic", "-no-reboot", "-semihosting-config",
                             "enable=on,target=native", "-kernel", image],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.set_blocking(proc.stdout.fileno(), False)
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout.fileno(), selectors.EVENT_READ)
    output = bytearray()
    seen = 0

    def expect(text, timeout=20.0):
        nonlocal seen
        deadline = time.monotonic() + timeout
        while True:
            at = output.find(text, seen)
            if at >= 0:
                seen = at + len(text)
                return
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; output: %r" % (text, bytes(output[seen:])))
            for key, _ in sel.select(timeout=left):
                chunk = os.read(key.fd, 65536)
                if not chunk:
                    raise AssertionError("qemu ended; output: %r" % bytes(output[seen:]))
                output.extend(chunk)

    def send(data):
        proc.stdin.write(data)
        proc.stdin.flush()

    try:
        expect(b"Press any key to enter the REPL")
        send(b"\r")
        expect(b">>> ")
        for line, answer in LINES:
            # The console takes a line at a time: each is sent whole once the prompt is back.
            send(line + b"\r")
            expect(line[-20:] + b"\r\n")
            if answer:
                expect(answer + b"\r\n")
            expect(b">>> ")
    except AssertionError as e:
        print(e)
        return 1
    finally:
        proc.kill()
        proc.wait()
    print("%d lines answered on the emulated board" % len(LINES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
