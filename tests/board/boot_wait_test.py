"""Boot texts and the wait after a program: Ctrl-D reruns it, any other key gives the prompt."""
import sys

from console import Board

LINE_CLEAR = b"\x1b[2K\x1b[0G"
DONE = b"\r\nCode done running.\r\n"
WAIT_TEXT = (LINE_CLEAR +
             b"Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"
             b"\r\nPress any key to enter the REPL. Use CTRL-D to reload.\r\n")


def main(exe):
    board = Board(exe)
    try:
        # Start-up: the line is cleared twice, no program is found, and the wait begins.
        assert board.expect(DONE) == LINE_CLEAR + LINE_CLEAR, board.output
        assert board.expect(WAIT_TEXT) == b"", board.output

        # Ctrl-D in the wait: a soft reboot and the program's run again.
        board.send(b"\x04")
        assert board.expect(b"soft reboot\r\n") == b""
        assert board.expect(DONE) == b""
        assert board.expect(WAIT_TEXT) == b""

        # Any other key gives the prompt, and is not delivered to it.
        board.send(b"x")
        assert board.expect(b">>> ") == b""
        board.send(b"ab")
        assert board.expect(b"ab") == b""

        # Ctrl-D at the prompt reboots softly and runs the program again.
        board.send(b"\x04")
        assert board.expect(b"soft reboot\r\n") == b"\r\n"
        assert board.expect(DONE) == b""
        assert board.expect(WAIT_TEXT) == b""
    finally:
        board.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
