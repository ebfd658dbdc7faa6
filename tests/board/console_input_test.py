"""Console input under load. A paste far larger than the board's receive queue arrives whole (the
port holds the rest back instead of dropping it); Ctrl-C stops a program that reads nothing even
with a full queue ahead of it, and the keys typed before it are dropped."""
import sys
import time

from console import Board

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
P = b">>> "


def main(exe):
    board = Board(exe)
    try:
        board.expect(PRESS_ANY_KEY)
        board.send(b"x")
        board.expect(P)
        text = b"0123456789abcdef" * 125  # 2000 bytes in one write
        board.send(b"s = '" + text + b"'\r")
        board.expect(text + b"'\r\n" + P)
        board.send(b"len(s), s == '0123456789abcdef' * 125\r")
        board.expect(b"(2000, True)\r\n" + P)

        board.send(b"while True: pass\r\r")
        board.expect(b"... \r\n")
        time.sleep(0.3)  # the program has started: a Ctrl-C before it would be an ordinary key
        board.send(b"b" * 600 + b"\x03")
        board.expect(b"KeyboardInterrupt: \r\n" + P)
        board.send(b"1 + 1\r")
        board.transact("keys typed before Ctrl-C are gone", b"", b"1 + 1\r\n2\r\n" + P)
    finally:
        board.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
