"""The prompts as byte transcripts: the friendly prompt (echo, values, indentation, history,
editing keys, completion, paste mode, interrupts, tracebacks), the raw prompt and raw paste,
and the way back to the run cycle. One boot serves every case; the cases run in order and
some rely on what earlier ones left (the history, defined names)."""
import sys

from console import Board

LINE_CLEAR = b"\x1b[2K\x1b[0G"
PRESS_ANY_KEY = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
P = b">>> "
# Stand-ins for the status lines in the transcripts, filled in once the version is known.
REPL_TITLE = b"<status line: REPL>"
DONE_TITLE = b"<status line: Done>"
BANNER_AND_PROMPT = b"<banner and prompt>"
C = b"... "


def tb(line, text, block=b", in <module>"):
    return (b'Traceback (most recent call last):\r\n  File "<stdin>", line %d%s\r\n' % (line, block)) + text + b"\r\n"


def echo_value(line, value):
    return line + b"\r\n" + value + b"\r\n" + P


# (name, bytes sent, exact answer). A list sends its parts with a pause between them.
FRIENDLY = [
    ("expression value", b"1+1\r", echo_value(b"1+1", b"2")),
    ("None prints nothing", b"None\r", b"None\r\n" + P),
    ("underscore keeps the last value", b"_\r", echo_value(b"_", b"2")),
    ("lone line feed does not end a line", b"3\n\r", echo_value(b"3", b"3")),
    ("block with automatic indentation",
     b"if True:\rprint('a')\r\r\r\r",
     b"if True:\r\n" + C + b"    print('a')\r\n" + C + b"    \r\n" + C + b"    \r\n" + C + b"\r\na\r\n" + P),
    ("space after automatic indentation replaces it and stops it",
     b"if True:\r  print(5)\r\r",
     b"if True:\r\n" + C + b"    \b\b\b print(5)\r\n" + C + b"\r\n5\r\n" + P),
    ("open bracket continues", b"(1 +\r2)\r", b"(1 +\r\n" + C + b"2)\r\n3\r\n" + P),
    ("triple quote continues", b"'''a\rb'''\r", b"'''a\r\n" + C + b"b'''\r\n'a\\nb'\r\n" + P),
    ("Ctrl-C abandons a continued statement", b"(1 +\r\x03", b"(1 +\r\n" + C + b"\r\n" + P),
    ("Ctrl-D on an empty continuation line ends the statement", b"if True:\rprint(6)\r\r\r\x04",
     b"if True:\r\n" + C + b"    print(6)\r\n" + C + b"    \r\n" + C + b"    \r\n" + C + b"6\r\n" + P),
    ("Ctrl-C on a typed line", b"12\x03", b"12\r\n" + P),
    ("traceback", b"1/0\r", b"1/0\r\n" + tb(1, b"ZeroDivisionError: division by zero") + P),
    ("syntax error", b"1+\r", b"1+\r\n" + tb(1, b"SyntaxError: invalid syntax", b"") + P),
    # Editing keys.
    ("cursor left and insert", b"12\x1b[D\x1b[D3\r", b"12\b\b312\b\b\r\n312\r\n" + P),
    ("home and delete", b"123\x1b[H\x1b[3~\r", b"123\b\b\b\x1b[K23\b\b\r\n23\r\n" + P),
    ("home by ESC O H and ESC [ 1 ~", b"12\x1bOH\x1b[C\x1b[1~9\r",
     b"12\b\b1\b912\b\b\r\n912\r\n" + P),
    ("backspace", b"12\x7f3\r", b"12\b\x1b[K3\r\n13\r\n" + P),
    ("Ctrl-A and Ctrl-E on a typed line", b"23\x011\x05\r", b"23\b\b123\b\b23\r\n123\r\n" + P),
    ("end by ESC [ F, ESC O F and ESC [ 4 ~", b"45\x1b[D\x1b[F6\x1b[H\x1b[4~7\r",
     b"45\b56\b\b\b4567\r\n4567\r\n" + P),
    ("UTF-8 character drawn when complete", "'é€'\r".encode(), echo_value("'é€'".encode(), "'é€'".encode())),
    ("cursor left over a multi-byte character", "'é'\x1b[D\x1b[Dx\r".encode(),
     "'é'\b\bxé'\b\b\r\n'xé'\r\n".encode() + P),
    ("Ctrl-L clears the screen", b"4\x0c\r", b"4\x1b[;H\x1b[2J" + P + b"4\r\n4\r\n" + P),
    # History: nine entries, eight kept.
    ("fill the history", b"".join(b"%d\r" % i for i in range(1, 10)),
     b"".join(echo_value(b"%d" % i, b"%d" % i) for i in range(1, 10))),
    ("up past the eighth entry does nothing", b"\x1b[A" * 9 + b"\r",
     b"9" + b"".join(b"\b%d" % i for i in range(8, 1, -1)) + b"\r\n2\r\n" + P),
    ("down at the newest entry shows an empty line", b"\x1b[A\x1b[B\r", b"2\b\x1b[K\r\n" + P),
    # Completion.
    ("tab completes a unique name", [b"abcdef = 1\r", b"abc\t\r"],
     b"abcdef = 1\r\n" + P + b"abcdef\r\n1\r\n" + P),
    ("tab lists the candidates", [b"zq_one = 1\r", b"zq_two = 2\r", b"zq_\t\x03"],
     b"zq_one = 1\r\n" + P + b"zq_two = 2\r\n" + P + b"zq_\r\nzq_one" + b" " * 10 + b"zq_two\r\n" + P + b"zq_\r\n" + P),
    ("tab completes the common prefix", b"zq\t\x03", b"zq_\r\n" + P),
    ("tab completes import at the line start", b"imp\t\x03", b"import \r\n" + P),
    ("tab after import completes a module name", b"import colle\t\x03", b"import collections\r\n" + P),
    ("tab after white space indents", b"(1,\r\t2)\r", b"(1,\r\n" + C + b"    2)\r\n(1, 2)\r\n" + P),
    # Paste mode.
    ("paste mode runs the block", [b"\x05", b"a = 5\rif a:\r    print(a * 2)\r\x04"],
     b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== a = 5\r\n=== if a:\r\n===     print(a * 2)\r\n=== "
     b"\r\n10\r\n" + P),
    ("paste mode cancelled", b"\x05x = 1\x03", b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== x = 1\r\n" + P),
    # Interrupts: typed-ahead keys before the Ctrl-C are dropped with it.
    ("Ctrl-C stops a running loop", [b"while True:\rpass\r\r\r\r", b"abc\x03"],
     b"while True:\r\n" + C + b"    pass\r\n" + C + b"    \r\n" + C + b"    \r\n" + C + b"\r\n"
     + tb(2, b"KeyboardInterrupt: ") + P),
    ("the prompt goes on after the interrupt", b"4*4\r", echo_value(b"4*4", b"16")),
    ("Ctrl-B prints the banner again", b"\x02", None),  # the banner is filled in by main
]

RAW = [
    ("enter the raw prompt", b"\x01", b"\r\n" + DONE_TITLE + b"raw REPL; CTRL-B to exit\r\n>"),
    ("a block and its output", b"print(1)\x04", b"OK1\r\n\x04\x04>"),
    ("a syntax error between the two 0x04", b"1+\x04",
     b"OK\x04" + tb(1, b"SyntaxError: invalid syntax", b"") + b"\x04>"),
    ("a run-time error", b"print(2)\n1/0\x04",
     b"OK2\r\n\x04" + tb(2, b"ZeroDivisionError: division by zero") + b"\x04>"),
    # The "OK" is on its way before the block runs, so a tool sees it while a silent program runs.
    ("OK before a silent program ends", b"while True:\n pass\x04", b"OK"),
    ("Ctrl-C stops it", b"\x03", b"\x04" + tb(2, b"KeyboardInterrupt: ") + b"\x04>"),
    ("Ctrl-C empties the block", b"garbage\x03print(4)\x04", b"OK4\r\n\x04\x04>"),
    ("Ctrl-A with a block gives the banner", b"abc\x01", b"raw REPL; CTRL-B to exit\r\n>"),
    ("raw paste offered only for A", b"\x05B\x01", b"R\x00>"),
    ("raw paste", [b"\x05A\x01", b"print(2)\x04"], b"R\x01\x80\x00\x01" + b"\x04" + b"2\r\n\x04\x04>"),
    ("raw paste grants a window every 128 bytes",
     [b"\x05A\x01", b"#" * 250 + b"\nprint(3)\n\x04"],
     b"R\x01\x80\x00\x01" + b"\x01\x01\x04" + b"3\r\n\x04\x04>"),
    ("raw paste error drains the block", [b"\x05A\x01", b"1+\nprint(9)\n\x04"],
     b"R\x01\x80\x00\x01\x04\x04" + tb(1, b"SyntaxError: invalid syntax", b"") + b"\x04>"),
    ("raw paste Ctrl-C is a keyboard interrupt", [b"\x05A\x01", b"print(1)\x03"],
     b"R\x01\x80\x00\x01\x04\x04KeyboardInterrupt: \r\n\x04>"),
    ("SystemExit leaves the raw prompt", b"raise SystemExit(-1)\x04",
     b"OK\x04\x04soft reboot\r\nraw REPL; CTRL-B to exit\r\n>"),
    ("Ctrl-B goes back to the friendly prompt", b"\x02", b"\r\n" + REPL_TITLE + BANNER_AND_PROMPT),
]


def main(exe, version, build_date):
    banner = b"Wrenfield Quillon %s on %s; Raspberry Pi Pico with rp2040" % (version.encode(), build_date.encode())
    # The status line names what runs: the friendly prompt while it runs, "Done" after it.
    repl_title = b"\x1b]0;\xf0\x9f\x90\x8dWi-Fi: off | REPL | " + version.encode() + b"\x1b\\"
    done_title = b"\x1b]0;\xf0\x9f\x90\x8dWi-Fi: off | Done | " + version.encode() + b"\x1b\\"
    board = Board(exe)
    try:
        board.expect(PRESS_ANY_KEY)
        board.transact("any key gives the prompt", b"x", repl_title + b"\r\n" + banner + b"\r\n" + P)
        for name, send, expected in FRIENDLY + RAW:
            if expected is None:
                expected = b"\r\n\r\n" + banner + b"\r\n" + P
            expected = expected.replace(REPL_TITLE, repl_title).replace(DONE_TITLE, done_title)
            expected = expected.replace(BANNER_AND_PROMPT, b"\r\n" + banner + b"\r\n" + P)
            board.transact(name, send, expected)
        code_title = done_title.replace(b"Done", b"code.py")
        board.transact("Ctrl-D reboots softly and runs the program again", b"\x04",
                       b"\r\n" + done_title + b"soft reboot\r\n\x1b[2K\x1b[0Gcode.py output:\r\n" + code_title +
                       b"Hello World!\r\n" + done_title + b"\r\nCode done running.\r\n")
        board.expect(PRESS_ANY_KEY)
    finally:
        board.close()
    print("ok: %d cases" % (len(FRIENDLY) + len(RAW) + 2))


if __name__ == "__main__":
    main(*sys.argv[1:4])
