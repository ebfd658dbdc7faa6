"""The board's drive end to end: a blank flash chip gets a fresh volume with the default files,
which the desktop FAT tools accept; Python code may write only after storage.remount; a code.py
written from the prompt runs after the soft reboot (Ctrl-D) and again when the board starts anew
on the same chip; boot.py's output lands in boot_out.txt; a write reaches the chip within about a
second without any program ending."""
import os
import subprocess
import sys
import tempfile
import time

from console import Board

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
VOLUME_OFFSET = 0x181000  # the partition on the chip; the boot record before it is made up
VOLUME_SIZE = 1008 * 512


def ask(board, code, answer):
    """Types one line at the prompt and checks what it prints (the echo and prompt aside)."""
    board.send(code + b"\r")
    board.expect(code + b"\r\n")
    got = board.expect(b">>> ")
    assert got == answer, "%r printed %r, not %r" % (code, got, answer)


def volume_image(flash, tmp):
    with open(flash, "rb") as fh:
        fh.seek(VOLUME_OFFSET)
        data = fh.read(VOLUME_SIZE)
    path = os.path.join(tmp, "volume.img")
    with open(path, "wb") as fh:
        fh.write(data)
    return path


def check_with_host_tools(flash, tmp):
    image = volume_image(flash, tmp)
    fsck = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    assert fsck.returncode == 0, "fsck.fat: " + fsck.stdout + fsck.stderr
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    listing = subprocess.run(["mdir", "-a", "-b", "-i", image, "::/"], capture_output=True, text=True, env=env)
    assert listing.returncode == 0, listing.stderr
    names = sorted(line.rstrip("/").rsplit("/", 1)[-1] for line in listing.stdout.split())
    for name in [".Trash-1000", ".Trashes", ".fseventsd", ".metadata_never_index", "boot_out.txt", "code.py",
                 "lib", "sd", "settings.toml"]:
        assert name in names, "%s missing from %r" % (name, names)
    label = subprocess.run(["mlabel", "-s", "-i", image, "::"], capture_output=True, text=True, env=env)
    assert "QUILLON" in label.stdout, label.stdout
    code = subprocess.run(["mtype", "-i", image, "::/code.py"], capture_output=True, env=env)
    return code.stdout


def main(exe):
    with tempfile.TemporaryDirectory() as tmp:
        flash = os.path.join(tmp, "flash.bin")
        board = Board(exe, flash=flash)
        try:
            board.expect(b"code.py output:\r\n")
            assert b"Hello World!\r\n" in board.expect(b"Code done running.\r\n")
            board.expect(PRESS_ANY_KEY)
            board.send(b"x")
            board.expect(b">>> ")
            ask(board, b"import os, storage", b"")
            ask(board, b"print(sorted(os.listdir('/')))",
                b"['.Trash-1000', '.Trashes', '.fseventsd', '.metadata_never_index', 'boot_out.txt', "
                b"'code.py', 'lib', 'sd', 'settings.toml']\r\n")
            ask(board, b"print(os.listdir('/sd'), os.listdir('/.fseventsd'), os.listdir('/lib'))",
                b"['placeholder.txt'] ['no_log'] []\r\n")
            ask(board, b"print(repr(open('/sd/placeholder.txt').read()))",
                b"'SD cards mounted at /sd will hide this file from Python.\\n'\r\n")
            ask(board, b"print(os.stat('/settings.toml')[6], storage.getmount('/').label)", b"0 QUILLON\r\n")
            ask(board, b"print(open('boot_out.txt').read().splitlines()[1])",
                b"Board ID:raspberrypi_rpi_pico_w_zephyr\r\n")
            # The USB host owns the drive: Python may read but not write.
            ask(board, b"print(storage.getmount('/').readonly)", b"True\r\n")
            board.send(b"open('x.txt', 'w')\r")
            assert b"OSError: [Errno 30] Read-only filesystem" in board.expect(b">>> ")
            ask(board, b"storage.remount('/', readonly=False)", b"")
            ask(board, b"print(open('/code.py', 'w').write('print(\"rewritten\", 6*7)\\n'))", b"24\r\n")
            ask(board, b"open('/boot.py', 'w').write('import storage\\nprint(\"boot says hi\")\\n"
                       b"storage.remount(\"/\", readonly=False)\\n')", b"74\r\n")
            board.send(b"\x04")
            board.expect(b"soft reboot\r\n")
            board.expect(b"code.py output:\r\n")
            assert b"rewritten 42\r\n" in board.expect(b"Code done running.\r\n")
            board.expect(PRESS_ANY_KEY)
        finally:
            board.close()

        assert check_with_host_tools(flash, tmp) == b'print("rewritten", 6*7)\n'

        # A new start on the same chip: the drive is kept; boot.py runs, its output goes to
        # boot_out.txt, and its remount lets Python write; the program runs again.
        board = Board(exe, flash=flash)
        try:
            board.expect(b"boot.py output:\r\nboot says hi\r\n")
            board.expect(b"code.py output:\r\n")
            assert b"rewritten 42\r\n" in board.expect(b"Code done running.\r\n")
            board.expect(PRESS_ANY_KEY)
            board.send(b"x")
            board.expect(b">>> ")
            ask(board, b"print(open('/boot_out.txt').read().split('\\n')[3:])",
                b"['boot.py output:\\r', 'boot says hi\\r', '']\r\n")
            # Closing a file syncs the drive. Whole blocks written over a file's old ones without
            # a close go to the flash cache; they reach the chip about a second later.
            ask(board, b"f = open('/new.bin', 'wb'); n = f.write(b'a' * 1024); f.close()", b"")
            ask(board, b"f = open('/new.bin', 'r+b'); n = f.write(b'b' * 1024)", b"")
            time.sleep(1.6)
        finally:
            board.close()

        board = Board(exe, flash=flash)
        try:
            board.expect(PRESS_ANY_KEY)
            board.send(b"x")
            board.expect(b">>> ")
            ask(board, b"print(open('/new.bin', 'rb').read() == b'b' * 1024)", b"True\r\n")
            # Unmounting the drive lasts only for the run: the next one has it again.
            ask(board, b"import storage; storage.umount('/'); print(open('/code.py'))",
                b"Traceback (most recent call last):\r\n  File \"<stdin>\", line 1, in <module>\r\n"
                b"OSError: [Errno 19] No such device\r\n")
            board.send(b"\x04")
            board.expect(b"code.py output:\r\n")
            assert b"rewritten 42\r\n" in board.expect(b"Code done running.\r\n")
        finally:
            board.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
