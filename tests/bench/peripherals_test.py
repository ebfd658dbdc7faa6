#!/usr/bin/env python3
"""Peripherals driven from the workbench: a rotary encoder turned both ways through the control
socket, and an SPI transfer interrupted by Ctrl-C, which returns only once the bus is done with
the buffer."""
import os
import subprocess
import sys
import tempfile

exe, tools = sys.argv[1], sys.argv[2]
sys.path.insert(0, tools)
from workbench import Workbench  # noqa: E402

WIRING = """
[[encoder]]
name = "knob"
pin_a = "GP10"
pin_b = "GP11"

[[button]]
name = "go"
pin = "GP14"
"""

ENCODER = """
import board, digitalio, rotaryio
enc = rotaryio.IncrementalEncoder(board.GP10, board.GP11)
go = digitalio.DigitalInOut(board.GP14)
go.switch_to_input(pull=digitalio.Pull.UP)
def step(name):
    print(name)
    while go.value:
        pass
    print("pressed")
    while not go.value:
        pass
step("ready")
print("after 3 and -5:", enc.position)
step("bounce")
print("after a bounce and a step back:", enc.position)
enc.divisor = 1
enc.position = 0
step("divisor 1")
print("one detent, 4 edges:", enc.position)
for bad in (0, 128, -1):
    try:
        enc.divisor = bad
    except ValueError as e:
        print(e)
enc.deinit()
enc.deinit()
try:
    enc.position
except ValueError as e:
    print(e)
"""

SPI = """
import board, microcontroller
spi = board.SPI0()
spi.try_lock()
spi.configure(baudrate=20000)  # 4000 bytes take 1.6 s
buf = bytearray(4000)
print("go")
try:
    spi.readinto(buf, write_value=0xFF)
    print("finished before the interrupt")
except KeyboardInterrupt:
    snapshot = bytes(buf)
    microcontroller.delay_us(1500000)
    print("interrupted; unchanged afterwards:", bytes(buf) == snapshot, "complete:", all(b == 0xFF for b in snapshot))
"""

failures = []
cases = 0


def check(what, got, expected):
    global cases
    cases += 1
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


with tempfile.TemporaryDirectory() as d:
    wiring, program, control = (os.path.join(d, n) for n in ("bench.toml", "main.py", "ctl"))
    with open(wiring, "w") as f:
        f.write(WIRING)

    def start(text):
        with open(program, "w") as f:
            f.write(text)
        return subprocess.Popen([exe, "--wiring", wiring, "--bench", control, "run", program],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    seen = []

    def wait_for(proc, line):
        while True:
            got = proc.stdout.readline()
            if got.rstrip() == line:
                return
            seen.append(got.replace(b"\r\n", b"\n").decode())

    def click(proc, bench):
        bench.command("press go")
        wait_for(proc, b"pressed")
        bench.command("release go")

    proc = start(ENCODER)
    wait_for(proc, b"ready")
    bench = Workbench(control)
    bench.command("turn knob 3")
    bench.command("turn knob -5")
    click(proc, bench)
    wait_for(proc, b"bounce")
    for edges in ("1", "-1", "3", "-3"):
        bench.command("step knob " + edges)
    click(proc, bench)
    wait_for(proc, b"divisor 1")
    bench.command("turn knob 1")
    click(proc, bench)
    out, err = proc.communicate(timeout=30)
    check("encoder", "".join(seen) + out.replace(b"\r\n", b"\n").decode(),
          "after 3 and -5: -2\nafter a bounce and a step back: -2\none detent, 4 edges: 4\n" + "divisor must be 1-127\n" * 3 +
          "Object has been deinitialized and can no longer be used. Create a new object.\n")
    check("encoder stderr", err, b"")

    proc = start(SPI)
    wait_for(proc, b"go")
    import time
    time.sleep(0.3)
    proc.stdin.write(b"\x03")
    proc.stdin.flush()
    out, err = proc.communicate(timeout=30)
    check("spi ctrl-c", out.replace(b"\r\n", b"\n"), b"interrupted; unchanged afterwards: True complete: True\n")

    # The non-volatile bytes live in the flash chip's file: a new start reads what the last wrote.
    flash = os.path.join(d, "flash.bin")
    for code, expected in (("import microcontroller\nmicrocontroller.nvm[0:4] = b'keep'\nprint('ok')\n", b"ok\n"),
                           ("import microcontroller\nprint(microcontroller.nvm[0:4])\n", b"bytearray(b'keep')\n")):
        r = subprocess.run([exe, "--flash", flash, "-c", code], capture_output=True, timeout=20)
        check("nvm across starts", r.stdout.replace(b"\r\n", b"\n"), expected)

    # enable_interrupts() without a disable resets the board into safe mode: the program goes no
    # further (a tool command ends at the reset).
    r = subprocess.run([exe, "-c", "import microcontroller\nmicrocontroller.enable_interrupts()\nprint('went on')\n"],
                       capture_output=True, timeout=20)
    check("unbalanced enable_interrupts", (r.returncode, b"went on" in r.stdout), (0, False))

for f in failures:
    print("FAIL", f)
print("%d passed, %d failed" % (cases - len(failures), len(failures)))
sys.exit(1 if failures else 0)
