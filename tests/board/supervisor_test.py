"""The supervisor module on the running board: the run reason after each kind of restart (start,
Ctrl-D, supervisor.reload()), the previous run's traceback, the next program chosen with
set_next_code_file (once, or sticky), and the console port's timeout."""
import os
import sys
import tempfile

from console import Board

PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
P = b">>> "

CODE = """import supervisor, usb_cdc
r = supervisor.runtime.run_reason
print('reason', r)
print('tb', repr(supervisor.get_previous_traceback()))
usb_cdc.console.timeout = 0.5
print('console', usb_cdc.console.timeout, usb_cdc.console.write_timeout, usb_cdc.data)
if r == supervisor.RunReason.REPL_RELOAD:
    supervisor.reload()
elif r == supervisor.RunReason.SUPERVISOR_RELOAD:
    raise ValueError('boom')
"""
OTHER = "import supervisor\nprint('other', supervisor.runtime.run_reason)\n"


def ask(board, code, answer):
    board.send(code + b"\r")
    board.expect(code + b"\r\n")
    got = board.expect(P)
    assert got == answer, "%r printed %r, not %r" % (code, got, answer)


def run_output(board):
    board.expect(b"output:\r\n")
    return board.expect(b"Code done running.\r\n")


def expect_run(board, name, *lines):
    board.expect(name + b" output:\r\n")
    got = board.expect(b"Code done running.\r\n")
    for line in lines:
        assert line in got, "%r not in %r" % (line, got)
    return got


def main(exe):
    with tempfile.TemporaryDirectory() as tmp:
        flash = os.path.join(tmp, "flash.bin")
        board = Board(exe, flash=flash)
        try:
            board.expect(PRESS_ANY_KEY)
            board.send(b"x")
            board.expect(P)
            ask(board, b"import storage, supervisor; storage.remount('/', readonly=False)", b"")
            ask(board, b"n = open('/code.py', 'w').write(%r)" % CODE.encode(), b"")
            ask(board, b"n = open('/other.py', 'w').write(%r)" % OTHER.encode(), b"")
            ask(board, b"supervisor.runtime.run_reason", b"supervisor.RunReason.STARTUP\r\n")
            board.send(b"\x04")  # leaving the prompt: a REPL reload, whose program reloads itself
            expect_run(board, b"code.py", b"reason supervisor.RunReason.REPL_RELOAD\r\n",
                       b"tb None\r\n", b"console 0.5 None None\r\n")
            got = expect_run(board, b"code.py", b"reason supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
            assert b"ValueError: boom\r\n" in got, got
            board.expect(PRESS_ANY_KEY)
            board.send(b"\x04")  # Ctrl-D in the wait
            expect_run(board, b"code.py", b"reason supervisor.RunReason.REPL_RELOAD\r\n",
                       b"tb 'Traceback (most recent call last):\\n  File \"code.py\", line 10, in <module>\\n"
                       b"ValueError: boom\\n'\r\n")
            expect_run(board, b"code.py", b"reason supervisor.RunReason.SUPERVISOR_RELOAD\r\n")
            board.expect(PRESS_ANY_KEY)

            # The next program: once, then the normal choice again; sticky, until cleared.
            board.send(b"x")
            board.expect(P)
            ask(board, b"import supervisor; supervisor.set_next_code_file('other.py')", b"")
            board.send(b"\x04")
            expect_run(board, b"other.py", b"other supervisor.RunReason.REPL_RELOAD\r\n")
            board.expect(PRESS_ANY_KEY)
            board.send(b"x")
            board.expect(P)
            # (The import has a line of its own: after a soft reboot the prompt takes some lines of
            # the form "import a; f('x.y', True)" for unfinished, a fault of its own.)
            ask(board, b"import supervisor", b"")
            ask(board, b"supervisor.set_next_code_file('/other.py', sticky_on_success=True)", b"")
            board.send(b"\x04")
            expect_run(board, b"/other.py", b"other")
            board.expect(PRESS_ANY_KEY)
            board.send(b"\x04")
            expect_run(board, b"/other.py", b"other")
            board.expect(PRESS_ANY_KEY)
            board.send(b"x")
            board.expect(P)
            ask(board, b"import supervisor; supervisor.set_next_code_file(None)", b"")
        finally:
            board.close()

        board = Board(exe, flash=flash)  # a new start on the same drive
        try:
            expect_run(board, b"code.py", b"reason supervisor.RunReason.STARTUP\r\n")
        finally:
            board.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
