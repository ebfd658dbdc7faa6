#!/usr/bin/env python3
"""Bounded fuzz runs of the workbench's outside inputs and of the SD card driver: mutated wiring
files must start the simulator or be refused with a message (exit status 2), never crash it;
random control-socket lines must each get an "ok" or "error" reply; a card that answers noise
must leave the driver with an OSError or data, never a crash or a hang."""
import concurrent.futures
import os
import random
import socket
import subprocess
import sys
import tempfile
import time

exe, tools = sys.argv[1], sys.argv[2]
sys.path.insert(0, tools)
from workbench import Workbench  # noqa: E402

SEED_WIRING = b"""[[led]]
name = "red"
pin = "GP15"

[[button]]
name = 'a'
pin = "GPIO14"
active = "low"

[[eeprom24]]
name = "eeprom"
address = 0x50
size = 2_048
page = 16

[[i2c_registers]]
name = "env"
address = 0x76
registers = [[0xD0, 0x60], [0o12, 0b1]]
read_only = [0xD0]

[[encoder]]
name = "knob"
pin_a = "GP10"
pin_b = "GP11"

[[uart]]
connect = "loopback"
baudrate = 9600
"""

failures = []
runs = 0


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        op = rng.randrange(5)
        pos = rng.randrange(len(data) + 1)
        if op == 0 and data:
            data[pos % len(data)] = rng.randrange(256)
        elif op == 1:
            data[pos:pos] = bytes([rng.choice(b'[]="\\\'#,0x_\n -{}') for _ in range(rng.randint(1, 4))])
        elif op == 2:
            del data[pos:pos + rng.randint(1, 20)]
        elif op == 3:
            start = rng.randrange(len(data) + 1)
            data[pos:pos] = data[start:start + rng.randint(1, 40)]
        else:
            data = data[:pos]
    return bytes(data)


def run_wiring(d, i, text):
    path = os.path.join(d, "w%d.toml" % i)
    with open(path, "wb") as f:
        f.write(text)
    r = subprocess.run([exe, "--wiring", path, "-c", "pass"], capture_output=True, timeout=20)
    if r.returncode not in (0, 2) or (r.returncode == 2 and not r.stderr.startswith(b"quillon: ")):
        return "wiring %d: status %d, stderr %r, input %r" % (i, r.returncode, r.stderr[:200], text[:400])
    return None


with tempfile.TemporaryDirectory() as d:
    rng = random.Random(1)
    inputs = [mutate(rng, SEED_WIRING) for _ in range(240)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for problem in pool.map(lambda a: run_wiring(d, *a), enumerate(inputs)):
            runs += 1
            if problem:
                failures.append(problem)

    # Control-socket lines: words the protocol knows, numbers, device names and noise.
    wiring = os.path.join(d, "bench.toml")
    with open(wiring, "wb") as f:
        f.write(SEED_WIRING)
    control = os.path.join(d, "ctl")
    proc = subprocess.Popen([exe, "--wiring", wiring, "--bench", control, "-c", "while True:\n    pass\n"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    bench = Workbench(control)
    words = ["pin", "list", "state", "press", "release", "turn", "set", "get", "dump", "remove", "insert", "fault",
             "help", "red", "a", "eeprom", "env", "knob", "uart0", "GP15", "GP99", "-1", "0x100", "99999999999",
             "0", "255", "tokens", "none", ""]
    for i in range(400):
        n = rng.randint(0, 5)
        line = " ".join(rng.choice(words) for _ in range(n))
        if rng.random() < 0.2:
            line += "".join(chr(rng.randrange(32, 127)) for _ in range(rng.randint(1, 30)))
        bench.sock.sendall(line.encode() + b"\n")
        reply = bench.reader.readline()
        runs += 1
        if not (reply.startswith(b"ok") or reply.startswith(b"error")):
            failures.append("control %r: reply %r" % (line, reply))
            break
    bench.close()
    proc.stdin.write(b"\x03")
    proc.stdin.close()
    proc.wait(timeout=20)
    runs += 1
    if proc.returncode != 1:
        failures.append("control: the simulator ended with status %d" % proc.returncode)

    # SD cards that answer noise.
    image = os.path.join(d, "sd.img")
    with open(image, "wb") as f:
        f.write(bytes(512 * 64))

    def run_noise(seed):
        w = os.path.join(d, "sd%d.toml" % seed)
        with open(w, "w") as f:
            f.write('[[sdcard]]\nname = "sd"\ncs = "GP17"\nimage = "sd.img"\nnoise = %d\n' % seed)
        program = ("import board, sdcardio\ntry:\n    sd = sdcardio.SDCard(board.SPI0(), board.GP17)\n"
                   "    sd.readblocks(0, bytearray(1024))\n    sd.writeblocks(1, bytearray(512))\n"
                   "except OSError:\n    pass\nprint('done')\n")
        r = subprocess.run([exe, "--wiring", w, "-c", program], capture_output=True, timeout=60)
        if r.returncode != 0 or not r.stdout.endswith(b"done\r\n"):
            return "sd noise %d: status %d, out %r" % (seed, r.returncode, r.stdout[-300:])
        return None

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for problem in pool.map(run_noise, range(1, 49)):
            runs += 1
            if problem:
                failures.append(problem)

for f in failures:
    print("FAIL", f)
print("%d passed, %d failed" % (runs - len(failures), len(failures)))
sys.exit(1 if failures else 0)
