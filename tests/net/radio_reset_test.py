#!/usr/bin/env python3
"""A scan still running when its program ends, by Ctrl-C or by leaving the prompt, belongs to that
program's heap: the end of the run stops it, so the next program can scan.
Usage: radio_reset_test.py QUILLON"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
from console import Board  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
board = Board(sys.argv[1], "--wiring", os.path.join(HERE, "network.toml"))
try:
    board.expect(b"Press any key to enter the REPL")
    board.send(b"\r")
    board.expect(b">>> ")
    board.send(b"import wifi, time\r")
    board.expect(b">>> ")
    board.send(b"for n in wifi.radio.start_scanning_networks(): time.sleep(10)\r\r")
    time.sleep(0.5)
    board.send(b"\x03")
    board.expect(b"KeyboardInterrupt")
    board.expect(b">>> ")
    board.send(b"s = wifi.radio.start_scanning_networks()\r")
    board.expect(b"Already scanning for wifi networks")
    board.expect(b">>> ")
    board.send(b"\x04")  # the end of the run, and a new one
    board.expect(b"Press any key to enter the REPL")
    board.send(b"\r")
    board.expect(b">>> ")
    board.send(b"import wifi, gc\r")
    board.expect(b">>> ")
    board.send(b"print([n.ssid for n in wifi.radio.start_scanning_networks()])\r")
    board.expect(b"['bench']\r\n")
    board.expect(b">>> ")
    print("ok a scan left running ends with its program")
finally:
    board.close()
