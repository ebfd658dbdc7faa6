#!/usr/bin/env python3
"""The simulator's workbench from the shell or a test: sends commands to the control socket of
`quillon --bench PATH` and prints the replies.

    python3 tools/workbench.py PATH press a
    python3 tools/workbench.py PATH state eeprom
    python3 tools/workbench.py PATH pin GP15

As a module: Workbench(PATH).command("turn knob 2") returns the reply after "ok", and raises
WorkbenchError with the reply's reason when it starts with "error"."""
import socket
import sys
import time


class WorkbenchError(Exception):
    pass


class Workbench:
    def __init__(self, path, wait=5.0):
        deadline = time.monotonic() + wait
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.reader = self.sock.makefile("rb")

    def command(self, text):
        self.sock.sendall(text.encode() + b"\n")
        reply = self.reader.readline().decode().rstrip("\n")
        if reply.startswith("ok"):
            return reply[3:]
        raise WorkbenchError(reply[len("error: "):] if reply.startswith("error: ") else reply)

    def close(self):
        self.reader.close()
        self.sock.close()


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip())
        return 2
    bench = Workbench(sys.argv[1])
    try:
        print(bench.command(" ".join(sys.argv[2:])))
    except WorkbenchError as e:
        print("error:", e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
