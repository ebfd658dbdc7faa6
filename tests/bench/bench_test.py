#!/usr/bin/env python3
"""The workbench end to end: a program waits for a button pressed through the control socket,
then talks I2C, SPI and UART; sigrok-cli must decode the trace into exactly the bytes sent, a
serial program on the UART's pseudo-terminal must read what it wrote and the program what the
serial program wrote, and the EEPROM's file keeps its contents for the next start."""
import os
import subprocess
import sys
import tempfile
import time

exe, tools = sys.argv[1], sys.argv[2]
sys.path.insert(0, tools)
from workbench import Workbench  # noqa: E402
try:
    import serial  # noqa: E402  (python3-serial)
except ImportError:  # a python3 of its own beside Debian's: use Debian's package
    sys.path.append("/usr/lib/python3/dist-packages")
    import serial  # noqa: E402

WIRING = """
[[button]]
name = "go"
pin = "GP14"

[[led]]
name = "red"
pin = "GP15"

[[eeprom24]]
name = "eeprom"
address = 0x50
file = "eeprom.bin"

[[uart]]
connect = "pty"
link = "serial.tty"
"""

PROGRAM = """
import board, digitalio, microcontroller
button = digitalio.DigitalInOut(board.GP14)
button.switch_to_input(pull=digitalio.Pull.UP)
led = digitalio.DigitalInOut(board.GP15)
led.switch_to_output(value=True)
while button.value:
    pass
led.value = False
i2c = board.I2C()
i2c.try_lock()
i2c.writeto(0x50, bytes([0x08, 0xC0, 0xFF, 0xEE]))
microcontroller.delay_us(6000)
back = bytearray(3)
i2c.writeto_then_readfrom(0x50, bytes([0x08]), back)
i2c.unlock()
spi = board.SPI0()
spi.try_lock()
spi.configure(baudrate=1000000, polarity=0, phase=0)
spi.write(bytes([0x9F, 0x12, 0x34]))
spi.unlock()
uart = board.UART()
uart.write(b"Hi!")
uart.timeout = 5
print("eeprom", back.hex(), "serial", uart.read(4))
"""

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def decode(trace, decoder, annotations):
    out = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", trace, "-P", decoder, "-A", annotations],
                         capture_output=True, text=True, timeout=30).stdout
    words = [line.split(": ")[-1] for line in out.splitlines()]
    return [w for w in words if w not in ("Read", "Write")]


with tempfile.TemporaryDirectory() as d:
    wiring, program, trace, control = (os.path.join(d, n) for n in ("bench.toml", "main.py", "t.vcd", "ctl"))
    with open(wiring, "w") as f:
        f.write(WIRING)
    with open(program, "w") as f:
        f.write(PROGRAM)
    proc = subprocess.Popen([exe, "--wiring", wiring, "--bench", control, "--trace", trace, "run", program],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    bench = Workbench(control)
    deadline = time.monotonic() + 10
    while bench.command("state red") != "on changes=1" and time.monotonic() < deadline:
        time.sleep(0.01)
    check("led before", bench.command("state red"), "on changes=1")
    check("pin", bench.command("pin GP15"), "1")
    port = serial.Serial(os.path.join(d, "serial.tty"), 115200, timeout=5)
    bench.command("press go")
    check("serial read", port.read(3), b"Hi!")
    check("led after", bench.command("state red"), "off changes=2")
    port.write(b"abcd")
    out, err = proc.communicate(timeout=20)
    check("program", out.replace(b"\r\n", b"\n"), b"eeprom c0ffee serial b'abcd'\n")
    check("stderr", err, b"")
    bench.close()
    port.close()

    check("i2c", decode(trace, "i2c:scl=GP5:sda=GP4", "i2c=address-write:address-read:data-write:data-read"),
          ["50", "08", "C0", "FF", "EE", "50", "08", "50", "C0", "FF", "EE"])
    check("spi", decode(trace, "spi:clk=GP18:mosi=GP19:miso=GP16", "spi=mosi-data"), ["9F", "12", "34"])
    check("uart tx", decode(trace, "uart:rx=GP0:baudrate=115200", "uart=rx-data"), ["48", "69", "21"])
    check("uart rx", decode(trace, "uart:rx=GP1:baudrate=115200", "uart=rx-data"), ["61", "62", "63", "64"])

    # The EEPROM's file survives: a new start reads what the last one wrote.
    with open(program, "w") as f:
        f.write("import board\ni2c = board.I2C()\ni2c.try_lock()\nb = bytearray(3)\n"
                "i2c.writeto_then_readfrom(0x50, b'\\x08', b)\nprint(b.hex(), i2c.scan())\n")
    out = subprocess.run([exe, "--wiring", wiring, "run", program], capture_output=True, timeout=20).stdout
    check("eeprom kept", out.replace(b"\r\n", b"\n"), b"c0ffee [80]\n")

    # A fault in the wiring file is named with its line.
    with open(wiring, "w") as f:
        f.write("[[led]]\nname = \"x\"\npin = \"GP99\"\n")
    r = subprocess.run([exe, "--wiring", wiring, "-c", "pass"], capture_output=True, timeout=20)
    check("wiring fault", (r.returncode, b"bench.toml:1: 'pin' names no pin: GP99" in r.stderr), (2, True))

for f in failures:
    print("FAIL", f)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
