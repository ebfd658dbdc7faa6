"""The board plugged in with --usb DIR, used as a person uses a plugged-in board.

1. Copying a new code.py onto DIR/drive.img with mcopy stops the running program with the
   auto-reload text and runs the new one (two saves in a row run only the last, once), with the
   run reason AUTO_RELOAD; fsck.fat -n finds the volume clean; there is no data port. With
   supervisor.runtime.autoreload = False a save does not stop the program.
2. A board whose boot.py enables the data port and remounts the drive writable for Python:
   the host then sees drive.img read-only (opening it for writing fails with EROFS); bytes
   written by Python arrive on DIR/data and bytes sent there reach Python, Ctrl-C among them
   as an ordinary byte; a full receive queue emptied by reset_input_buffer() takes the next
   byte sent; Python's writes leave a volume that fsck.fat -n finds clean. Unmounting DIR
   unplugs the cable and the board runs on.
"""
import errno
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip_unless_usable(exe):
    helper = os.path.join(os.path.dirname(os.path.realpath(exe)), "quillon-usb-host")
    if not os.access(helper, os.X_OK):
        print("skipped: quillon-usb-host was not built (libfuse3 missing)")
        sys.exit(SKIP)
    if not os.path.exists("/dev/fuse") or not os.access("/dev/fuse", os.R_OK | os.W_OK):
        print("skipped: /dev/fuse cannot be used here")
        sys.exit(SKIP)
    for tool in ("mcopy", "mtype", "fsck.fat", "fusermount3"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            sys.exit(SKIP)


def wait_for(what, predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Port:
    """One of the board's serial ports, opened on its pseudo-terminal through the link in DIR."""

    def __init__(self, link):
        self.fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.output = b""
        self.seen = 0

    def send(self, data):
        os.write(self.fd, data)

    def expect(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            at = self.output.find(text, self.seen)
            if at >= 0:
                before = self.output[self.seen:at]
                self.seen = at + len(text)
                return before
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; got %r" % (text, self.output[self.seen:]))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    self.output += os.read(self.fd, 4096)
                except BlockingIOError:
                    pass

    def close(self):
        os.close(self.fd)


class PluggedBoard:
    def __init__(self, exe, tmp, flash):
        self.dir = os.path.join(tmp, "usb")
        self.log = open(os.path.join(tmp, "board.log"), "ab")
        self.proc = subprocess.Popen([exe, "--flash", flash, "--usb", self.dir], stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log)
        self.image = os.path.join(self.dir, "drive.img")
        try:
            wait_for("the drive", lambda: os.path.exists(self.image) and os.path.islink(os.path.join(self.dir, "console")))
        except AssertionError:
            self.log.flush()
            with open(self.log.name, "rb") as fh:
                text = fh.read()
            if b"fuse" in text.lower():  # libfuse could not mount here (not permitted)
                print("skipped: FUSE cannot mount here: " + text.decode(errors="replace").strip())
                self.proc.kill()
                sys.exit(SKIP)
            raise
        self.console = Port(os.path.join(self.dir, "console"))

    def port(self, name):
        link = os.path.join(self.dir, name)
        wait_for(name, lambda: os.path.islink(link))
        return Port(link)

    def copy(self, name, text):
        src = os.path.join(os.path.dirname(self.dir), name)
        with open(src, "w") as fh:
            fh.write(text)
        subprocess.run(["mcopy", "-o", "-i", self.image, src, "::" + name], check=True)

    def fsck(self):
        r = subprocess.run(["fsck.fat", "-n", self.image], capture_output=True, text=True)
        assert r.returncode == 0, "fsck.fat: " + r.stdout + r.stderr

    def close(self):
        self.console.close()
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()
        wait_for("DIR unmounted", lambda: not os.path.ismount(self.dir))


def reload_runs_the_copied_program(exe, tmp, flash):
    board = PluggedBoard(exe, tmp, flash)
    try:
        board.copy("code.py", "print('looping')\nwhile True:\n    pass\n")
        board.console.expect(b"code.py output:\r\n")
        board.console.expect(b"looping\r\n")
        assert not os.path.lexists(os.path.join(board.dir, "data")), "no data port unless boot.py asks"
        # Two saves in a row: one reload, of the last one.
        board.copy("code.py", "print('the first save')\n")
        board.copy("code.py", "import supervisor\nprint('the new program', supervisor.runtime.run_reason)\n")
        board.console.expect(b"\r\nCode stopped by auto-reload. Reloading soon.\r\n")
        board.console.expect(b"code.py output:\r\n")
        board.console.expect(b"the new program supervisor.RunReason.AUTO_RELOAD\r\n")
        assert b"the first save" not in board.console.output, board.console.output
        board.fsck()
        r = subprocess.run(["mtype", "-i", board.image, "::code.py"], capture_output=True, check=True)
        assert r.stdout.startswith(b"import supervisor\n"), r.stdout
        # With auto-reload off a save does not stop the program; Ctrl-C does.
        board.copy("code.py", "import supervisor\nsupervisor.runtime.autoreload = False\n"
                              "print('reload off')\nwhile True:\n    pass\n")
        board.console.expect(b"reload off\r\n")
        board.copy("code.py", "print('not run')\n")
        time.sleep(1.2)
        board.console.send(b"\x03")
        assert b"Code stopped by auto-reload" not in board.console.expect(b"KeyboardInterrupt: \r\n")
        board.copy("boot.py", "import storage, usb_cdc\n"
                              "usb_cdc.enable(console=True, data=True)\n"
                              "storage.remount('/', readonly=False)\n")
        board.copy("code.py", "import usb_cdc\n"
                              "with open('/log.txt', 'w') as f:\n"
                              "    f.write('written by Python\\n' * 40)\n"
                              "d = usb_cdc.data\n"
                              "d.read(1)\n"
                              "d.write(b'hello host\\r\\n')\n"
                              "got = d.read(1)\n"
                              "while got == b'!':\n"  # the host's knocks until it heard us
                              "    got = d.read(1)\n"
                              "got += d.read(2)\n"
                              "print('got', got, d.in_waiting)\n"
                              "d.write(b'fill\\r\\n')\n"
                              "while d.in_waiting < 128:\n"
                              "    pass\n"
                              "d.reset_input_buffer()\n"
                              "d.write(b'emptied\\r\\n')\n"
                              "print('then', d.read(1), d.in_waiting)\n")
        board.fsck()
    finally:
        board.close()


def data_port_and_python_writes(exe, tmp, flash):
    board = PluggedBoard(exe, tmp, flash)
    try:
        data = board.port("data")
        # Knock until the program answers: a byte sent before the program has the port is lost,
        # as it is on the board before boot.py enables the port.
        for _ in range(20):
            data.send(b"!")
            try:
                data.expect(b"hello host\r\n", timeout=1.0)
                break
            except AssertionError:
                continue
        else:
            raise AssertionError("the data port never answered")
        data.send(b"\x01\x03\x02")  # Ctrl-C on the data port is an ordinary byte
        board.console.expect(b"got b'\\x01\\x03\\x02' 0\r\n")
        # A full queue holds the port back; emptying it drops what waited, and takes new bytes.
        data.expect(b"fill\r\n")
        data.send(b"y" * 129)
        data.expect(b"emptied\r\n")
        data.send(b"x")
        board.console.expect(b"then b'x' 0\r\n")
        board.console.expect(b"Code done running.")
        try:
            os.close(os.open(board.image, os.O_RDWR))
            raise AssertionError("the host could write while Python owns the drive")
        except OSError as e:
            assert e.errno == errno.EROFS, e
        assert os.stat(board.image).st_mode & 0o222 == 0
        board.fsck()
        r = subprocess.run(["mtype", "-i", board.image, "::log.txt"], capture_output=True, check=True)
        assert r.stdout == b"written by Python\n" * 40, r.stdout[:80]
        data.close()
        # Unmounting DIR pulls the cable; the board runs on.
        subprocess.run(["fusermount3", "-u", board.dir], check=True)
        wait_for("DIR unmounted", lambda: not os.path.ismount(board.dir))
        board.console.send(b"x")
        board.console.expect(b">>> ")
        assert board.proc.poll() is None
    finally:
        board.close()


def main():
    exe = sys.argv[1]
    skip_unless_usable(exe)
    with tempfile.TemporaryDirectory(prefix="quillon-usb-") as tmp:
        flash = os.path.join(tmp, "flash.bin")
        try:
            reload_runs_the_copied_program(exe, tmp, flash)
            data_port_and_python_writes(exe, tmp, flash)
        except Exception:
            with open(os.path.join(tmp, "board.log"), "rb") as fh:
                sys.stderr.write(fh.read().decode(errors="replace"))
            raise
    print("ok")


if __name__ == "__main__":
    main()
