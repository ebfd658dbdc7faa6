"""Runs programs on the simulated board beside peers of this computer, for the network tests."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
JOIN = 'import wifi, socketpool\nwifi.radio.connect("bench", "bench password")\npool = socketpool.SocketPool(wifi.radio)\n'


class Board:
    """One `quillon run` of a program (the joining lines first) in `folder`; its output lines
    can be awaited while the peer works."""

    def __init__(self, exe, folder, program, options=()):
        path = os.path.join(folder, "program.py")
        with open(path, "w") as f:
            f.write(JOIN + program)
        self.proc = subprocess.Popen([exe, "--wiring", os.path.join(HERE, "network.toml")] + list(options) +
                                     ["run", "program.py"], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = []

    def wait_for(self, text):
        while True:
            line = self.proc.stdout.readline().decode().rstrip("\r\n")
            if not line and self.proc.poll() is not None:
                raise AssertionError("the board ended before printing %r: %r" % (text, self.lines))
            self.lines.append(line)
            if text in line:
                return line

    def finish(self, timeout=30):
        out, err = self.proc.communicate(timeout=timeout)
        self.lines += out.decode().replace("\r\n", "\n").splitlines()
        if self.proc.returncode != 0 or err:
            raise AssertionError("board failed (%d): %s\n%s" % (self.proc.returncode, "\n".join(self.lines),
                                                                  err.decode()))
        return self.lines


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, name, got, want):
        if got == want:
            print("ok", name)
        else:
            self.failed += 1
            print("FAIL %s: got %r, want %r" % (name, got, want))

    def done(self):
        sys.exit(1 if self.failed else 0)
