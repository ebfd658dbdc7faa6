"""Boot texts and the wait after a program: Ctrl-D reruns it, any other key gives the prompt."""
import sys

from console import Board

LINE_CLEAR = b"\x1b[2K\x1b[0G"
DONE = b"\r\nCode done running.\r\n"
WAIT_TEXT = (LINE_CLEAR +
             b"Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"
             b"\r\nPress any key to enter the REPL. Use CTRL-D to reload.\r\n")


def main(exe, version, build_date):
    banner = b"Wrenfield Quillon %s on %s; Raspberry Pi Pico with rp2040" % (version.encode(), build_date.encode())
    title = b"\x1b]0;\xf0\x9f\x90\x8dWi-Fi: off | Done | " + version.encode() + b"\x1b\\"
    repl_title = title.replace(b"Done", b"REPL")
    boot_info = (banner + b"\r\nBoard ID:raspberrypi_rpi_pico_w_zephyr\r\n"
                 b"UID:E661410403572A2B\r\n")
    # The fresh drive's code.py, with the status line naming it while it runs.
    code_run = (LINE_CLEAR + b"code.py output:\r\n" + title.replace(b"Done", b"code.py") +
                b"Hello World!\r\n" + title)
    board = Board(exe)
    try:
        # Start-up: the line is cleared twice, boot.py's header (no boot.py on a fresh drive)
        # goes to the console and to boot_out.txt, code.py runs (the status line already shows
        # "Done" when start-up asks for it again), and the wait begins.
        assert board.expect(DONE) == LINE_CLEAR + LINE_CLEAR + boot_info + code_run, board.output
        assert board.expect(WAIT_TEXT) == b"", board.output

        # Ctrl-D in the wait: a soft reboot and the program's run again.
        board.send(b"\x04")
        assert board.expect(b"soft reboot\r\n") == b""
        assert board.expect(DONE) == code_run
        assert board.expect(WAIT_TEXT) == b""

        # Any other key gives the prompt, and is not delivered to it.
        board.send(b"x")
        assert board.expect(b">>> ") == repl_title + b"\r\n" + banner + b"\r\n"
        board.send(b"ab")
        assert board.expect(b"ab") == b""

        # Ctrl-D at the prompt with text typed is ignored; on an empty line it reboots softly
        # and runs the program again.
        board.send(b"\x04\x03\x04")
        assert board.expect(b"soft reboot\r\n") == b"\r\n>>> \r\n" + title
        assert board.expect(DONE) == code_run
        assert board.expect(WAIT_TEXT) == b""
    finally:
        board.close()
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
