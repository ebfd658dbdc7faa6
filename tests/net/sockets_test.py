#!/usr/bin/env python3
"""The board's TCP and UDP sockets against python3 peers on 127.0.0.1: echo and large transfers
both ways, a peer that closes and one that resets, accept with a backlog, time-outs,
datagrams, and the board's servers reached through --port-map.
Usage: sockets_test.py QUILLON"""
import os
import socket
import struct
import sys
import tempfile
import threading

from board import Board, Checks

EXE = sys.argv[1]
BIG = 200_000
checks = Checks()
tmp = tempfile.mkdtemp(prefix="quillon-net-")


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    return s, s.getsockname()[1]


def serve_once(s, handler):
    def run():
        c, _ = s.accept()
        with c:
            handler(c)
    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t


def echo(c):
    while True:
        data = c.recv(65536)
        if not data:
            return
        c.sendall(data)


def run(program, options=()):
    return Board(EXE, tmp, program, options).finish()


# ---- a client: echo of a large transfer, then the idle and closing peer ---------------------------
s, port = listener()
serve_once(s, echo)
out = run("""
c = pool.socket()
c.connect(("127.0.0.1", %d))
chunk = bytes(range(256)) * 16
got = 0
same = True
buf = bytearray(len(chunk))
for i in range(%d // len(chunk)):
    c.sendall(chunk)
    view = memoryview(buf)
    filled = 0
    while filled < len(chunk):
        n = c.recv_into(view[filled:])
        if n == 0:
            break
        filled += n
    got += filled
    same = same and buf == chunk
print("echo", got, same)
c.settimeout(0)
try:
    c.recv_into(buf)
except OSError as e:
    print("idle", e.errno)
c.close()
""" % (port, BIG))
checks.expect("client echo of a large transfer", out, ["echo %d True" % (BIG // 4096 * 4096), "idle 11"])


# ---- the peer sends a lot, then closes: blocking reads see the end, non-blocking ENOTCONN ---------
def send_and_close(c):
    c.sendall(b"x" * BIG)


for mode, want in [("blocking", "end 0"), ("nonblocking", "end 128")]:
    s, port = listener()
    serve_once(s, send_and_close)
    out = run("""
c = pool.socket()
c.connect(("127.0.0.1", %d))
total = 0
buf = bytearray(1500)
nonblocking = %r
try:
    while True:
        if nonblocking:
            c.settimeout(0.2)
            n = c.recv_into(buf)
            if n > 0:
                total += n
                continue
            c.settimeout(0)
            n = c.recv_into(buf)
        else:
            n = c.recv_into(buf)
        if n == 0:
            print("end 0")
            break
        total += n
except OSError as e:
    print("end", e.errno)
print("received", total)
""" % (port, mode == "nonblocking"))
    checks.expect("peer closes (%s)" % mode, out, [want, "received %d" % BIG])


# ---- the peer resets the connection --------------------------------------------------------------
def reset(c):
    c.recv(10)
    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


s, port = listener()
serve_once(s, reset)
out = run("""
c = pool.socket()
c.connect(("127.0.0.1", %d))
c.send(b"hi")
buf = bytearray(10)
try:
    print(c.recv_into(buf))
except OSError as e:
    print("reset", e.errno)
""" % port)
checks.expect("peer resets", out, ["reset 104"])

# ---- a refused connection -------------------------------------------------------------------------
s, port = listener()
s.close()
out = run("""
c = pool.socket()
try:
    c.connect(("127.0.0.1", %d))
except OSError as e:
    print("refused", e.errno)
""" % port)
checks.expect("refused connection", out, ["refused 111"])

# ---- the board's server: backlog, accept, answers, through a port map ----------------------------
board_port, host_port = 8080, 0
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
host_port = probe.getsockname()[1]
probe.close()
board = Board(EXE, tmp, """
srv = pool.socket()
srv.bind(("", %d))
srv.listen(2)
print("listening")
for i in range(2):
    c, addr = srv.accept()
    buf = bytearray(64)
    n = c.recv_into(buf)
    c.sendall(bytes(buf[:n]).upper() + b" from " + str(wifi.radio.ipv4_address).encode())
    c.close()
    print("served", addr[0])
srv.settimeout(0.3)
try:
    srv.accept()
except OSError as e:
    print("accept", e.errno)
""" % board_port, ["--port-map", "%d=%d" % (board_port, host_port)])
board.wait_for("listening")
clients = [socket.create_connection(("127.0.0.1", host_port)) for _ in range(2)]  # both wait in the backlog
answers = []
for i, c in enumerate(clients):
    c.sendall(b"client %d" % i)
    answers.append(c.recv(100))
    c.close()
checks.expect("server answers", answers, [b"CLIENT 0 from 192.168.4.2", b"CLIENT 1 from 192.168.4.2"])
checks.expect("server log", board.finish(), ["listening", "served 127.0.0.1", "served 127.0.0.1", "accept 116"])

# ---- datagrams both ways ------------------------------------------------------------------------
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.bind(("127.0.0.1", 0))
uport = u.getsockname()[1]


def udp_echo():
    for _ in range(2):
        data, peer = u.recvfrom(2048)
        u.sendto(data[::-1], peer)


threading.Thread(target=udp_echo, daemon=True).start()
out = run("""
d = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
d.settimeout(2)
buf = bytearray(2048)
for text in (b"datagram", b"z" * 1400):
    print(d.sendto(text, ("localhost", %d)))
    n, addr = d.recvfrom_into(buf)
    print(n, bytes(buf[:8]), addr[0], addr[1] == %d)
d.settimeout(0.2)
try:
    d.recvfrom_into(buf)
except OSError as e:
    print("quiet", e.errno)
""" % (uport, uport))
checks.expect("datagrams", out, ["8", "8 b'margatad' 127.0.0.1 True", "1400", "1400 b'zzzzzzzz' 127.0.0.1 True",
                                 "quiet 116"])

# ---- a large transfer to the board's server ------------------------------------------------------
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
host_port = probe.getsockname()[1]
probe.close()
board = Board(EXE, tmp, """
srv = pool.socket()
srv.bind(("", 9000))
srv.listen(1)
print("listening")
c, addr = srv.accept()
total = 0
buf = bytearray(8192)
while True:
    n = c.recv_into(buf)
    if n == 0:
        break
    total += n
c.sendall(str(total).encode())
c.close()
print("received", total)
""", ["--port-map", "9000=%d" % host_port])
board.wait_for("listening")
c = socket.create_connection(("127.0.0.1", host_port))
c.sendall(os.urandom(BIG))
c.shutdown(socket.SHUT_WR)
reply = c.recv(100)
c.close()
checks.expect("server receives a large transfer", (reply, board.finish()[-1]),
              (str(BIG).encode(), "received %d" % BIG))

checks.done()
