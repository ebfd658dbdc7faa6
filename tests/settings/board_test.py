"""The board's own settings end to end: QUILLON_HEAP_START_SIZE and QUILLON_PYSTACK_SIZE size
the next program's heap and Python stack; a malformed value prints the settings error report
and the default is used; without settings the defaults apply."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
from console import Board  # noqa: E402

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
PROGRAM = (b"import gc\\n"
           b"def depth(n=0):\\n"
           b"    try:\\n"
           b"        return depth(n + 1)\\n"
           b"    except RuntimeError:\\n"
           b"        return n\\n"
           b"print(\"heap\", gc.mem_free() + gc.mem_alloc(), \"depth\", depth())\\n")


def ask(board, code, answer):
    board.send(code + b"\r")
    board.expect(code + b"\r\n")
    got = board.expect(b">>> ")
    assert got == answer, "%r printed %r, not %r" % (code, got, answer)


def run_with(board, settings):
    """Writes settings.toml at the prompt, reloads, and returns what the program printed."""
    ask(board, b"n = open('/settings.toml', 'w').write(%r)" % settings, b"")
    board.send(b"\x04")
    board.expect(b"soft reboot\r\n")
    out = board.expect(b"Code done running.\r\n")
    board.expect(PRESS_ANY_KEY)
    board.send(b"x")
    board.expect(b">>> ")
    m = re.search(rb"heap (\d+) depth (\d+)\r\n", out)
    assert m, out
    return out, int(m.group(1)), int(m.group(2))


def main(exe):
    board = Board(exe)
    try:
        board.expect(PRESS_ANY_KEY)
        board.send(b"x")
        board.expect(b">>> ")
        ask(board, b"import storage; storage.remount('/', readonly=False)", b"")
        ask(board, b"n = open('/code.py', 'w').write('%s')" % PROGRAM, b"")

        out, heap, depth = run_with(board, "")
        assert b"error occurred" not in out, out
        # The heap grows as the program needs, from its first block: the larger first block
        # shows in the total. A deeper Python stack lets the recursion go deeper (up to where
        # the native stack ends it).
        out, big_heap, big_depth = run_with(board, "QUILLON_HEAP_START_SIZE = 40000\nQUILLON_PYSTACK_SIZE = 0xA00\n")
        assert abs((big_heap - heap) - (40000 - 8192)) < 2048, (heap, big_heap)
        assert big_depth > depth, (depth, big_depth)
        out, bad_heap, bad_depth = run_with(board, "QUILLON_HEAP_START_SIZE = lots\nQUILLON_PYSTACK_SIZE = \"4096\"\n")
        assert (bad_heap, bad_depth) == (heap, depth), (bad_heap, bad_depth)
        for key in [b"QUILLON_HEAP_START_SIZE", b"QUILLON_PYSTACK_SIZE"]:
            report = b"An error occurred while retrieving '" + key + b"':\r\nInvalid format\r\n"
            assert report in out, out
        # Zero or a negative size means the default; nothing is printed for it.
        out, zero_heap, _ = run_with(board, "QUILLON_HEAP_START_SIZE = 0\n")
        assert zero_heap == heap and b"error occurred" not in out, out
    finally:
        board.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
