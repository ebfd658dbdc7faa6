#!/usr/bin/env python3
"""MessagePack against the reference implementation (Debian's python3-msgpack): values that
python3 packs (with the unsigned, float 64 and bin types our packer never writes) are
unpacked by the board and packed again, and python3 must read back the same values; what the
board packs from its own literals must read back in python3 as the same values too.
Floats are chosen exactly representable in single precision, integers in the small-integer
range (the packer refuses larger ones without a default).
Usage: reference_test.py QUILLON"""
import os
import subprocess
import sys
import tempfile

import msgpack

VALUES = [
    0, 1, 127, 128, 255, 256, 65535, 65536, 2**30 - 1, -1, -32, -33, -128, -129, -32768, -32769, -2**30,
    0.0, 1.5, -2.25, 2.0**127, None, True, False,
    "", "a", "é€😀", "x" * 31, "y" * 32, "z" * 300,
    b"", b"\x00\xff", b"b" * 300,
    [], [1, [2, [3, []]]], (), {"k": [1, {"n": None}]}, {1: "one", "two": 2},
    msgpack.ExtType(5, b"A"), msgpack.ExtType(127, b"x" * 17),
]

# The board's program: each line of data.hex is one packed value; each is unpacked (arrays
# as lists), packed again and printed as hex.
BOARD = """
import io, msgpack
with open('data.hex') as f:
    lines = f.read().split()
for line in lines:
    value = msgpack.unpack(io.BytesIO(bytes.fromhex(line)))
    out = io.BytesIO()
    msgpack.pack(value, out)
    print(out.getvalue().hex())
"""

# Values the board writes itself, printed as their hex encoding.
BOARD_OWN = """
import io, msgpack
for v in (-5, 300, -70000, 0.5, 'hé', b'\\x01', (1, 2), {'a': [True, None]}, msgpack.ExtType(3, b'abcd')):
    out = io.BytesIO()
    msgpack.pack(v, out)
    print(out.getvalue().hex())
"""
BOARD_OWN_VALUES = [-5, 300, -70000, 0.5, "hé", b"\x01", [1, 2], {"a": [True, None]}, msgpack.ExtType(3, b"abcd")]


def run_board(quillon, workdir, program):
    path = os.path.join(workdir, "prog.py")
    with open(path, "w") as f:
        f.write(program)
    proc = subprocess.run([quillon, "run", path], capture_output=True, timeout=30)
    if proc.returncode != 0:
        sys.exit("board program failed:\n" + proc.stdout.decode(errors="replace"))
    return proc.stdout.decode().split()


def normalise(v):
    """Tuples read back as lists."""
    if isinstance(v, (list, tuple)):
        return [normalise(x) for x in v]
    if isinstance(v, dict):
        return {normalise(k): normalise(x) for k, x in v.items()}
    return v


def main():
    quillon = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "data.hex"), "w") as f:
            for v in VALUES:
                f.write(msgpack.packb(v, use_bin_type=True).hex() + "\n")
        lines = run_board(quillon, workdir, BOARD)
        if len(lines) != len(VALUES):
            sys.exit("expected %d values, got %d" % (len(VALUES), len(lines)))
        for v, line in zip(VALUES, lines):
            back = msgpack.unpackb(bytes.fromhex(line), raw=False, strict_map_key=False)
            if normalise(back) != normalise(v):
                print("round trip of %r gave %r (%s)" % (v, back, line))
                failures += 1
        own = run_board(quillon, workdir, BOARD_OWN)
        for v, line in zip(BOARD_OWN_VALUES, own):
            back = msgpack.unpackb(bytes.fromhex(line), raw=False, strict_map_key=False)
            if normalise(back) != normalise(v):
                print("board's %r read back as %r (%s)" % (v, back, line))
                failures += 1
    print("%d values, %d failures" % (len(VALUES) + len(BOARD_OWN_VALUES), failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
