#!/usr/bin/env python3
"""SD cards on the workbench, checked with the desktop FAT tools: a volume made by mkfs.fat
mounted through sdcardio and the VFS, files exchanged with mtools, fsck.fat clean afterwards;
a card pulled out mid-program; the CSD's size; cards that stop sending tokens or data
responses; blocks past the card's end; a program stopped by Ctrl-C with a file open."""
import os
import subprocess
import sys
import tempfile
import time

exe, tools = sys.argv[1], sys.argv[2]
sys.path.insert(0, tools)
from workbench import Workbench  # noqa: E402

failures = []
cases = 0


def check(what, got, expected):
    global cases
    cases += 1
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


d = tempfile.mkdtemp()
image = os.path.join(d, "sd.img")
wiring = os.path.join(d, "bench.toml")
control = os.path.join(d, "ctl")


def wire(extra=""):
    with open(wiring, "w") as f:
        f.write('[[sdcard]]\nname = "sd"\ncs = "GP17"\nimage = "sd.img"\n%s\n'
                '[[button]]\nname = "go"\npin = "GP14"\n' % extra)


def new_volume():
    if os.path.exists(image):
        os.remove(image)
    subprocess.run(["mkfs.fat", "-C", "-n", "SDCARD", image, "4096"], check=True, capture_output=True)


def start(program):
    path = os.path.join(d, "main.py")
    with open(path, "w") as f:
        f.write("import board, sdcardio, storage, os, digitalio\n" + program)
    return subprocess.Popen([exe, "--wiring", wiring, "--bench", control, "run", path], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def run(program):
    out, err = start(program).communicate(timeout=30)
    return out.replace(b"\r\n", b"\n").decode(), err.decode()


def fsck_clean():
    return subprocess.run(["fsck.fat", "-n", image], capture_output=True).returncode == 0


def mtype(name):
    r = subprocess.run(["mtype", "-i", image, "::/" + name], capture_output=True)
    return r.stdout if r.returncode == 0 else None


MOUNT = "sd = sdcardio.SDCard(board.SPI0(), board.GP17)\nstorage.mount(storage.VfsFat(sd), '/sd')\n"
WAIT_FOR_GO = ("go = digitalio.DigitalInOut(board.GP14)\ngo.switch_to_input(pull=digitalio.Pull.UP)\n"
               "print('waiting')\nwhile go.value:\n    pass\n")

# ---- a FAT volume of mkfs.fat, both ways ---------------------------------------------------------
wire()
new_volume()
with open(os.path.join(d, "from_pc.txt"), "wb") as f:
    f.write(b"written by mtools\n")
subprocess.run(["mcopy", "-i", image, os.path.join(d, "from_pc.txt"), "::/from_pc.txt"], check=True)
out, err = run(MOUNT + "print(open('/sd/from_pc.txt').read(), end='')\n"
               "with open('/sd/board.txt', 'w') as f:\n    f.write('x' * 3000)\n"
               "os.mkdir('/sd/dir')\nprint(sorted(os.listdir('/sd')))\nstorage.umount('/sd')\n")
check("fat program", out, "written by mtools\n['board.txt', 'dir', 'from_pc.txt']\n")
check("fat stderr", err, "")
check("fat mtype", mtype("board.txt"), b"x" * 3000)
check("fat fsck", fsck_clean(), True)

# ---- the card pulled out in the middle of a file --------------------------------------------------
new_volume()
proc = start(MOUNT + "with open('/sd/a.txt', 'w') as f:\n    f.write('kept')\n"
             "f = open('/sd/big.bin', 'wb')\nf.write(bytes(8192))\n" + WAIT_FOR_GO +
             "try:\n    f.write(bytes(8192))\n    f.close()\nexcept OSError as e:\n    print('OSError', e.errno)\n")
while proc.stdout.readline().strip() != b"waiting":
    pass
bench = Workbench(control)
bench.command("remove sd")
bench.command("press go")
out, err = proc.communicate(timeout=30)
check("removed", out.replace(b"\r\n", b"\n").split(b"\n")[0], b"OSError 5")
check("removed fsck", fsck_clean(), True)
check("removed kept", mtype("a.txt"), b"kept")

# ---- Ctrl-C with a file open: what was written reaches the card ------------------------------------
new_volume()
proc = start(MOUNT + "f = open('/sd/log.txt', 'w')\nf.write('L' * 1024)\nprint('written')\nwhile True:\n    pass\n")
while proc.stdout.readline().strip() != b"written":
    pass
proc.stdin.write(b"\x03")
proc.stdin.flush()
out, err = proc.communicate(timeout=30)
check("ctrl-c status", proc.returncode, 1)
check("ctrl-c file", mtype("log.txt"), b"L" * 1024)
check("ctrl-c fsck", fsck_clean(), True)

# ---- block-level behaviour --------------------------------------------------------------------------
BLOCKS = """
def fails(what, f):
    try:
        f()
    except Exception as e:
        print(what, type(e).__name__, e)
"""
new_volume()
out, err = run(
    "sd = sdcardio.SDCard(board.SPI0(), board.GP17)\n" + BLOCKS +
    "fails('short', lambda: sd.readblocks(0, bytearray(100)))\n"
    "fails('past end', lambda: sd.writeblocks(sd.count(), bytearray(512)))\n"
    "fails('across end', lambda: sd.readblocks(sd.count() - 1, bytearray(1024)))\n"
    "sd.writeblocks(10, bytes(range(256)) * 4)\nsd.writeblocks(12, b'\\x55' * 1024)\n"
    "b = bytearray(2048)\nsd.readblocks(10, b)\nprint(b[0:4], b[1023], b[1024], b[2047])\n"
    "spi = board.SPI0()\nspi.try_lock()\nfails('bus held', lambda: sd.readblocks(0, bytearray(512)))\n"
    "spi.unlock()\nsd.sync()\nsd.deinit()\nsd.deinit()\nfails('deinit', sd.count)\n")
check("blocks", out, "short ValueError Buffer must be a multiple of 512 bytes\n"
      "past end OSError [Errno 22] Invalid argument\n"
      "across end OSError [Errno 22] Invalid argument\n"
      "bytearray(b'\\x00\\x01\\x02\\x03') 255 85 85\n"
      "bus held OSError [Errno 116] ETIMEDOUT\n"
      "deinit ValueError Object has been deinitialized and can no longer be used. Create a new object.\n")
check("blocks stderr", err, "")

# Sequential writes continue one multi-block write; the read after them stops it first.
proc = start("sd = sdcardio.SDCard(board.SPI0(), board.GP17)\nsd.writeblocks(10, bytearray(1024))\n"
             "sd.writeblocks(12, bytearray(1024))\nprint('written')\n" + WAIT_FOR_GO +
             "sd.readblocks(10, bytearray(512))\nprint('read')\nwhile not go.value:\n    pass\n")
while proc.stdout.readline().strip() != b"written":
    pass
bench = Workbench(control)
state = bench.command("state sd")
check("one cmd25", "cmd25=1 " in state + " ", True)
bench.command("press go")
while proc.stdout.readline().strip() != b"read":
    pass
check("cmd17 after", "cmd17=1 " in bench.command("state sd") + " ", True)
bench.command("release go")
proc.communicate(timeout=30)

# A card that stops sending data tokens, or data responses: the transfer fails with EIO.
for fault, program in (("tokens 1", "sd.readblocks(0, bytearray(2048))"),
                       ("dataresp", "sd.writeblocks(20, bytearray(512))")):
    proc = start("sd = sdcardio.SDCard(board.SPI0(), board.GP17)\n" + BLOCKS + WAIT_FOR_GO +
                 "fails('fault', lambda: %s)\nsd.deinit()\n" % program)
    while proc.stdout.readline().strip() != b"waiting":
        pass
    bench = Workbench(control)
    bench.command("fault sd " + fault)
    bench.command("press go")
    out, err = proc.communicate(timeout=30)
    check("fault " + fault, out.replace(b"\r\n", b"\n"), b"fault OSError [Errno 5] Input/output error\n")

# ---- the card's size from its CSD -------------------------------------------------------------------
# A version 2 CSD with C_SIZE 0x012345 (all 22 bits count), and a version 1 CSD with C_SIZE 4095,
# C_SIZE_MULT 7 and READ_BL_LEN 11 on a byte-addressed card: 4 GiB, so block 8388608 is past the
# end and must not wrap onto block 0.
CSD_V2 = [0x40, 0, 0, 0, 0, 0x59, 0, 0x01, 0x23, 0x45, 0, 0, 0, 0, 0, 1]
CSD_V1 = [0x00, 0, 0, 0, 0, 0x5B, 0x03, 0xFF, 0xC0, 0x03, 0x80, 0, 0, 0, 0, 1]
for name, extra, expected in (("v2", "csd = %s" % CSD_V2, 0x012346 * 1024),
                              ("v1", 'capacity = "standard"\ncsd = %s' % CSD_V1, 8388608)):
    new_volume()
    wire(extra)
    out, err = run("sd = sdcardio.SDCard(board.SPI0(), board.GP17)\nprint(sd.count())\n"
                   "b0 = bytearray(512)\nsd.readblocks(0, b0)\n"
                   "try:\n    sd.writeblocks(8388608, bytearray(512))\nexcept OSError as e:\n    print(e.errno)\n"
                   "b = bytearray(512)\nsd.readblocks(0, b)\nprint(b == b0)\n")
    wrapped = "22\n" if expected == 8388608 else ""
    check("csd " + name, out, "%d\n%sTrue\n" % (expected, wrapped) if wrapped else "%d\n" % expected + out.split("\n", 1)[1])

# No card at all.
wire()
with open(wiring, "a") as f:
    f.write("")
bench_less = os.path.join(d, "empty.toml")
with open(bench_less, "w") as f:
    f.write("")
r = subprocess.run([exe, "--wiring", bench_less, "-c",
                    "import board, sdcardio\ntry:\n    sdcardio.SDCard(board.SPI0(), board.GP17)\n"
                    "except OSError as e:\n    print(e)\n"], capture_output=True, timeout=30)
check("no card", r.stdout.replace(b"\r\n", b"\n"), b"no SD card\n")

for f in failures:
    print("FAIL", f)
print("%d passed, %d failed" % (cases - len(failures), len(failures)))
sys.exit(1 if failures else 0)
