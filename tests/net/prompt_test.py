#!/usr/bin/env python3
"""The network at the prompt: Ctrl-C ends a scan and a TLS handshake that waits for its server;
a scan still running when its program ends belongs to that program's heap, so the end of the
run stops it and the next program can scan.
Usage: prompt_test.py QUILLON"""
import os
import socket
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

    # A server that accepts and never answers: the handshake waits until Ctrl-C.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(1)
    port = silent.getsockname()[1]
    board.send(b"import socketpool, ssl\r")
    board.expect(b">>> ")
    board.send(b"wifi.radio.connect('bench', 'bench password')\r")
    board.expect(b">>> ")
    board.send(b"ctx = ssl.create_default_context()\r")
    board.expect(b">>> ")
    board.send(b"s = ctx.wrap_socket(socketpool.SocketPool(wifi.radio).socket(), server_hostname='localhost')\r")
    board.expect(b">>> ")
    board.send(b"s.connect(('127.0.0.1', %d))\r" % port)
    peer, _ = silent.accept()
    time.sleep(0.3)
    board.send(b"\x03")
    board.expect(b"KeyboardInterrupt")
    board.expect(b">>> ")
    peer.close()
    silent.close()
    print("ok Ctrl-C ends a handshake")
finally:
    board.close()
