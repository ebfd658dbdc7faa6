"""The file API, the documents and the pages against curl, then peers that stall, vanish or
send garbage, and the WebSocket console against python3-websocket.

Usage: curl_test.py QUILLON
"""
import json
import os
import socket
import subprocess
import sys
import time

import websocket

sys.path.insert(0, os.path.dirname(__file__))
from board_web import WebBoard, SETTINGS  # noqa: E402

CODE = 'print("code.py ran")\n'
failures = []


def check(name, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (name, got, want))


def curl(board, path, *args, data=None):
    """(status, headers text, body bytes) of one request."""
    cmd = ["curl", "-s", "-S", "-m", "10", "-D", "-", "-o", os.path.join(board.dir, "body"),
           *args, board.base + path]
    if data is not None:
        cmd[1:1] = ["--data-binary", "@-"]
    r = subprocess.run(cmd, input=data, capture_output=True, timeout=15)
    headers = r.stdout.decode("latin-1")
    try:
        with open(os.path.join(board.dir, "body"), "rb") as f:
            body = f.read()
        os.unlink(os.path.join(board.dir, "body"))
    except FileNotFoundError:
        body = b""
    # the last status line counts (after a 100 Continue)
    lines = [l for l in headers.split("\r\n") if l.startswith("HTTP/1.1 ")]
    status = int(lines[-1].split()[1]) if lines else None
    return status, headers, body


def raw(board, data, read=True):
    with socket.create_connection(("127.0.0.1", board.port), timeout=10) as s:
        s.sendall(data)
        if not read:
            return b""
        out = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return out
            out += chunk


AUTH = ["-u", ":secret"]


def routes(board):
    cases = [
        ("welcome page", "/", [], None, 200),
        ("settings file outside /fs", "/settings.toml", [], None, 404),
        ("PUT outside /fs", "/code.py", ["-X", "PUT"], b"x", 405),
        ("no password", "/fs/code.py", [], None, 401),
        ("wrong password", "/fs/code.py", ["-u", ":wrong"], None, 401),
        ("user name", "/fs/code.py", ["-u", "me:secret"], None, 401),
        ("read", "/fs/code.py", AUTH, None, 200),
        ("new file", "/fs/new.txt", AUTH + ["-X", "PUT"], b"one", 201),
        ("replace", "/fs/new.txt", AUTH + ["-X", "PUT"], b"two", 204),
        ("expect continue", "/fs/big.bin", AUTH + ["-X", "PUT", "-H", "Expect: 100-continue"], b"b" * 5000, 201),
        ("new folders", "/fs/a/b/", AUTH + ["-X", "PUT"], None, 201),
        ("folders again", "/fs/a/b/", AUTH + ["-X", "PUT"], None, 204),
        ("move onto a file", "/fs/new.txt", AUTH + ["-X", "MOVE", "-H", "X-Destination: /fs/code.py"], None, 412),
        ("move", "/fs/new.txt", AUTH + ["-X", "MOVE", "-H", "X-Destination: /fs/a/moved.txt"], None, 201),
        ("move without destination", "/fs/a/moved.txt", AUTH + ["-X", "MOVE"], None, 400),
        ("read moved", "/fs/a/moved.txt", AUTH, None, 200),
        ("delete tree", "/fs/a/", AUTH + ["-X", "DELETE"], None, 204),
        ("deleted", "/fs/a/moved.txt", AUTH, None, 404),
        ("chunked upload", "/fs/code.py", AUTH + ["-X", "PUT", "-H", "Transfer-Encoding: chunked"], b"x = 1\n", 501),
        ("content length over 2^64", "/fs/x", AUTH + ["-X", "PUT", "-H", "Content-Length: 18446744073709551617"],
         None, 400),
        ("path of 300", "/fs/" + "p" * 296, AUTH, None, 414),
        ("lone percent", "/fs/a%4", AUTH, None, 400),
        ("foreign origin", "/fs/code.py", AUTH + ["-H", "Origin: http://evil.example"], None, 403),
        ("null origin", "/fs/code.py", AUTH + ["-H", "Origin: null"], None, 403),
        ("the board's origin", "/fs/code.py", AUTH + ["-H", "Origin: " + board.base], None, 200),
        ("devices", "/qln/devices.json", [], None, 200),
        ("diskinfo", "/qln/diskinfo.json", [], None, 200),
        ("unknown document", "/qln/nothing", [], None, 404),
        ("editor without password", "/edit/", [], None, 401),
        ("editor", "/edit/", AUTH, None, 200),
        ("console page", "/qln/serial/", AUTH, None, 200),
    ]
    for name, path, args, data, want in cases:
        check(name, curl(board, path, *args, data=data)[0], want)
    check("code.py unchanged", curl(board, "/fs/code.py", *AUTH)[2], CODE.encode())
    check("the 5000 bytes", curl(board, "/fs/big.bin", *AUTH)[2], b"b" * 5000)

    status, headers, body = curl(board, "/fs/", *AUTH, "-H", "Accept: application/json")
    listing = json.loads(body)
    names = {f["name"]: f for f in listing["files"]}
    check("listing has code.py", names.get("code.py", {}).get("file_size"), len(CODE))
    check("listing knows folders", names.get("lib", {}).get("directory"), True)
    check("listing is writable", listing["writable"], True)
    version = json.loads(curl(board, "/qln/version.json")[2])
    check("version's ip", version["ip"], "192.168.4.2")
    check("version's UID", len(version["UID"]), 64)
    disks = json.loads(curl(board, "/qln/diskinfo.json")[2])
    check("diskinfo's root", disks[0]["root"], "/")

    status, headers, _ = curl(board, "/fs/x", "-X", "OPTIONS", "-H", "Origin: http://localhost:8000")
    check("preflight", status, 204)
    check("preflight allows the origin", "Access-Control-Allow-Origin: http://localhost:8000\r\n" in headers, True)
    check("preflight methods", "Access-Control-Allow-Methods: GET, OPTIONS, PUT, DELETE, MOVE\r\n" in headers, True)
    status, headers, body = curl(board, "/", "--compressed")
    check("welcome page unpacks", b"<title>Quillon</title>" in body, True)
    check("HTTP/1.0", raw(board, b"GET / HTTP/1.0\r\n\r\n").split(b"\r\n")[0], b"HTTP/1.1 501 Not Implemented")


def bad_peers(board):
    # A silent connection: the program keeps running, the board drops it after its limit, and
    # the next client is served.
    at = board.mark()
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", board.port), timeout=10) as s:
        board.wait_for(b"tick", at, timeout=3)
        check("silent peer dropped", s.recv(100), b"")
    check("dropped within the limit", time.monotonic() - start < 8, True)
    check("served after a silent peer", curl(board, "/fs/code.py", *AUTH)[0], 200)
    # A peer that goes away mid-request and one that goes away mid-upload.
    raw(board, b"G", read=False)
    raw(board, b"PUT /fs/half.bin HTTP/1.1\r\nAuthorization: Basic OnNlY3JldA==\r\nContent-Length: 1000\r\n\r\n"
        + b"h" * 300, read=False)
    check("served after vanishing peers", curl(board, "/fs/new2.txt", *AUTH, "-X", "PUT", data=b"ok")[0], 201)
    # Over-long and garbage request lines.
    check("garbage", raw(board, bytes(range(256)) * 4)[:12], b"HTTP/1.1 501")
    check("long header", raw(board, b"GET / HTTP/1.1\r\nX: " + b"v" * 400 + b"\r\n\r\n")[:12], b"HTTP/1.1 431")
    # Ctrl-C from the console stops the running program.
    ws = websocket.create_connection("ws://%s/qln/serial/" % board.host,
                                     header=["Authorization: Basic OnNlY3JldA=="], timeout=5)
    board.wait_for(b"tick", board.mark())  # the program runs (after the reload of the writes above)
    at = board.mark()
    ws.send("\x03")
    board.wait_for(b"KeyboardInterrupt", at)
    ws.close()


def console(board):
    url = "ws://%s/qln/serial/" % board.host
    auth = ["Authorization: Basic OnNlY3JldA=="]
    for name, headers in [("no password", []), ("null origin", auth + ["Origin: null"])]:
        try:
            websocket.create_connection(url, header=headers, suppress_origin=True, timeout=5).close()
            failures.append("console with %s was accepted" % name)
        except websocket.WebSocketBadStatusException as e:
            check("console with " + name, e.status_code, 401 if name == "no password" else 403)
    ws = websocket.create_connection(url, header=auth, origin=board.base, timeout=5)

    def read_until(text):
        got = ""
        deadline = time.monotonic() + 10
        while text not in got and time.monotonic() < deadline:
            got += ws.recv()
        if text not in got:
            failures.append("console never showed %r: %r" % (text, got))
        return got

    ws.send("\r")  # from "Press any key" to the prompt
    read_until(">>> ")
    ws.send("print(6 *")  # fragments of one message, a ping between them
    ws.ping(b"pp")
    ws.send_frame(websocket.ABNF.create_frame(" 7)\r", websocket.ABNF.OPCODE_CONT))
    read_until("42")
    ws.send_frame(websocket.ABNF.create_frame(b"bin", websocket.ABNF.OPCODE_BINARY))
    ws.send("'\u00e9' * 3\r")
    read_until("'\u00e9\u00e9\u00e9'")
    # A second client takes over; the first is closed.
    second = websocket.create_connection(url, header=auth, timeout=5)
    second.send("1+1\r")
    got = ""
    deadline = time.monotonic() + 10
    while "2" not in got and time.monotonic() < deadline:
        got += second.recv()
    check("second client", "2" in got, True)
    try:
        while ws.recv():
            pass
    except (websocket.WebSocketConnectionClosedException, ConnectionError):
        pass
    second.close()
    # Garbage after the upgrade, then the board still serves.
    s = socket.create_connection(("127.0.0.1", board.port), timeout=5)
    s.sendall(b"GET /qln/serial/ HTTP/1.1\r\nHost: x\r\nAuthorization: Basic OnNlY3JldA==\r\nUpgrade: websocket\r\n"
              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    check("raw upgrade", s.recv(200).split(b"\r\n")[0], b"HTTP/1.1 101 Switching Protocols")
    s.sendall(b"\x81\xff\x00\x00\x00\x01\x00\x00\x00\x05KEYShello")
    s.settimeout(5)
    closing = b""
    try:
        while True:  # console output may come first
            chunk = s.recv(100)
            if not chunk:
                break
            closing += chunk
    except socket.timeout:
        pass
    check("a 2^32 + 5 frame closes with 1009", closing[-4:], b"\x88\x02\x03\xf1")
    s.close()
    check("served after the console", curl(board, "/qln/devices.json")[0], 200)


def port_setting(exe):
    board = WebBoard(exe, CODE, SETTINGS + "QUILLON_WEB_API_PORT = 70000\n")
    try:
        board.wait_for(b"An error occurred while retrieving 'QUILLON_WEB_API_PORT':\r\nInvalid format")
        board.wait_serving()
        check("port 70000 falls back to 80", curl(board, "/qln/devices.json")[0], 200)
    finally:
        board.close()


def wrong_wifi_password(exe):
    board = WebBoard(exe, CODE, SETTINGS.replace("correct horse", "wrong horse"))
    try:
        board.wait_for(b"Wi-Fi: Authentication failure | code.py")
    finally:
        board.close()


def main():
    exe = sys.argv[1]
    busy = WebBoard(exe, 'import time\nwhile True:\n    print("tick")\n    time.sleep(0.2)\n')
    try:
        busy.wait_serving()
        bad_peers(busy)
    finally:
        busy.close()
    board = WebBoard(exe, CODE)
    try:
        board.wait_for(b"code.py ran")
        board.wait_serving()
        routes(board)
        console(board)
    finally:
        board.close()
    port_setting(exe)
    wrong_wifi_password(exe)
    for f in failures:
        print("FAIL", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
