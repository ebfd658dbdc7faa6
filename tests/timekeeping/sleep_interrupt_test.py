#!/usr/bin/env python3
"""A sleep longer than one millisecond delay can wait (2^32 ms) is slept in full and Ctrl-C ends
it: time.sleep(1e10) at the prompt of the simulated board, then Ctrl-C, gives KeyboardInterrupt
within moments and the prompt again.

Usage: sleep_interrupt_test.py QUILLON
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'board'))
from console import Board  # noqa: E402


def main(exe):
    board = Board(exe)
    try:
        board.expect(b'Press any key to enter the REPL. Use CTRL-D to reload.\r\n')
        board.send(b'\r')
        board.expect(b'>>> ')
        board.send(b'import time\r')
        board.expect(b'>>> ')
        board.send(b'time.sleep(1e10)\r')
        board.expect(b'time.sleep(1e10)\r\n')
        time.sleep(0.5)
        if board.proc.poll() is not None or b'>>>' in board.output[board.seen:]:
            raise AssertionError('the sleep ended by itself: %r' % board.output[board.seen:])
        started = time.monotonic()
        board.send(b'\x03')
        board.expect(b'KeyboardInterrupt: \r\n>>> ', timeout=5)
        print('interrupted after %.2f s' % (time.monotonic() - started))
    finally:
        board.close()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
