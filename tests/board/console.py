"""A console on the simulated board: start it with pipes, send bytes, wait for texts.

Every wait has a deadline, so a board that stops answering fails the test instead of
hanging it. Transcripts are exact: transact() sends bytes and requires that the board
answers with exactly the expected bytes, nothing before them.
"""
import os
import select
import subprocess
import tempfile
import time


class Board:
    """The simulated board with its own flash chip in `flash` (a file path): by default a fresh
    temporary one, removed by close(); an existing file keeps its drive from an earlier start."""

    def __init__(self, exe, *args, flash=None):
        self.own_flash = flash is None
        if flash is None:
            fd, flash = tempfile.mkstemp(prefix="quillon-flash-", suffix=".bin")
            os.close(fd)
            os.unlink(flash)  # the simulator makes it, erased
        self.flash = flash
        self.proc = subprocess.Popen([exe, "--flash", flash, *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.output = b""
        self.seen = 0  # what expect() has consumed

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def expect(self, text, timeout=10.0):
        """Waits until `text` appears after what was consumed; returns the bytes before it."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.output.find(text, self.seen)
            if at >= 0:
                before = self.output[self.seen:at]
                self.seen = at + len(text)
                return before
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; output so far: %r" % (text, self.output[self.seen:]))
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    raise AssertionError("the board stopped while waiting for %r; output: %r; stderr: %r"
                                         % (text, self.output[self.seen:], self.proc.stderr.read()))
                self.output += chunk

    def transact(self, name, send, expected, timeout=10.0):
        """Sends `send` (bytes, or a list of bytes sent with a pause between) and checks that
        exactly `expected` follows."""
        for i, part in enumerate(send if isinstance(send, list) else [send]):
            if i:
                time.sleep(0.2)
            self.send(part)
        try:
            before = self.expect(expected, timeout)
        except AssertionError as e:
            raise AssertionError("%s: %s" % (name, e))
        if before:
            raise AssertionError("%s: unexpected %r before %r" % (name, before, expected))

    def close(self, keep_flash=False):
        self.proc.kill()
        self.proc.wait()
        if self.own_flash and not keep_flash and os.path.exists(self.flash):
            os.unlink(self.flash)
