#!/usr/bin/env python3
"""The board's TLS against Debian's openssl on 127.0.0.1, with certificates made here: a chain to
a CA given as cadata, a wrong host name, an expired and a self-signed certificate, verification
switched off explicitly, the board's own server under openssl s_client, and the certificate
bundle (--crt-bundle) with its SHA-1 rules and malformed images.
Usage: tls_test.py QUILLON"""
import os
import socket
import subprocess
import sys
import tempfile
import time

from board import Board, Checks

EXE = sys.argv[1]
TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
checks = Checks()
tmp = tempfile.mkdtemp(prefix="quillon-tls-")


def sh(*args, stdin=None):
    subprocess.run(args, cwd=tmp, check=True, capture_output=True, input=stdin)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---- the certificates ----------------------------------------------------------------------------
EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
with open(os.path.join(tmp, "v3.cnf"), "w") as f:
    f.write("[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
            "[leaf]\nsubjectAltName=DNS:localhost\n")
with open(os.path.join(tmp, "ca.cnf"), "w") as f:
    f.write("[ca]\ndefault_ca=d\n[d]\ndir=.\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
            "policy=p\ndefault_md=sha256\ncopy_extensions=copy\nunique_subject=no\n[p]\ncommonName=supplied\n")
open(os.path.join(tmp, "index.txt"), "w").close()
with open(os.path.join(tmp, "serial"), "w") as f:
    f.write("1000\n")


def make_ca(name, subject, signer=None, md="-sha256"):
    if signer is None:
        sh("openssl", "req", "-x509", *EC, "-keyout", name + ".key", "-out", name + ".pem", "-days", "30",
           "-subj", subject, md, "-addext", "basicConstraints=critical,CA:TRUE")
    else:
        sh("openssl", "req", *EC, "-keyout", name + ".key", "-out", name + ".csr", "-subj", subject)
        sh("openssl", "x509", "-req", "-in", name + ".csr", "-CA", signer + ".pem", "-CAkey", signer + ".key",
           "-CAcreateserial", "-out", name + ".pem", "-days", "30", md, "-extfile", "v3.cnf", "-extensions", "ca")


def make_leaf(name, signer, subject="/CN=localhost"):
    sh("openssl", "req", *EC, "-keyout", name + ".key", "-out", name + ".csr", "-subj", subject)
    sh("openssl", "x509", "-req", "-in", name + ".csr", "-CA", signer + ".pem", "-CAkey", signer + ".key",
       "-CAcreateserial", "-out", name + ".pem", "-days", "30", "-extfile", "v3.cnf", "-extensions", "leaf")


make_ca("root", "/CN=Quillon Test Root")
make_ca("inter", "/CN=Quillon Test Intermediate", "root")
make_leaf("leaf", "inter")
make_ca("sha1inter", "/CN=Quillon SHA-1 Intermediate", "root", md="-sha1")
make_leaf("sha1leaf", "sha1inter")
# A SHA-1 self-signed copy of the root: same name, same key.
sh("openssl", "req", "-x509", "-new", "-key", "root.key", "-out", "rootsha1.pem", "-days", "30",
   "-subj", "/CN=Quillon Test Root", "-sha1", "-addext", "basicConstraints=critical,CA:TRUE")
sh("openssl", "req", "-x509", *EC, "-keyout", "self.key", "-out", "self.pem", "-days", "30", "-subj", "/CN=localhost",
   "-addext", "subjectAltName=DNS:localhost")
sh("openssl", "req", *EC, "-keyout", "old.key", "-out", "old.csr", "-subj", "/CN=localhost")
sh("openssl", "ca", "-batch", "-config", "ca.cnf", "-cert", "inter.pem", "-keyfile", "inter.key", "-in", "old.csr",
   "-out", "old.pem", "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-notext")


def cat(out, *names):
    with open(os.path.join(tmp, out), "w") as f:
        for n in names:
            with open(os.path.join(tmp, n)) as g:
                f.write(g.read())


cat("chain.pem", "leaf.pem", "inter.pem")
cat("rootcopychain.pem", "inter.pem", "rootsha1.pem")
subprocess.run([sys.executable, os.path.join(TOOLS, "make_crt_bundle.py"), os.path.join(tmp, "bundle.bin"),
                os.path.join(tmp, "root.pem")], check=True)


# ---- the board as a client of openssl s_server -------------------------------------------------------
CLIENT = """
import ssl
%s
s = ctx.wrap_socket(pool.socket(), **%r)
try:
    s.connect(("127.0.0.1", %d))
    s.send(b"hello tls\\n")
    buf = bytearray(64)
    got = b""
    while not got.endswith(b"\\n"):
        n = s.recv_into(buf)
        if n == 0:
            break
        got += bytes(buf[:n])
    print("reply", got)
except OSError as e:
    print("refused", e.errno < 0)
s.close()
s.close()
"""
CA_CONTEXT = "ctx = ssl.create_default_context()\nctx.load_verify_locations(cadata=open('root.pem').read())"
NO_VERIFY = "ctx = ssl.create_default_context()\nctx.check_hostname = False\nctx.verify_mode = ssl.CERT_NONE"
BUNDLE = "ctx = ssl.create_default_context()"
HOST = {"server_hostname": "localhost"}


def client_case(name, context, cert, key, wrap, want, options=(), chain="inter.pem", server_options=()):
    port = free_port()
    extra = ["-cert_chain", chain] if chain else []
    server = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", cert, "-key", key,
                               "-rev", "-quiet"] + extra + list(server_options), cwd=tmp, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):  # until it listens; a probe that sends nothing does not stop it
            try:
                socket.create_connection(("127.0.0.1", port)).close()
                break
            except OSError:
                time.sleep(0.01)
        out = Board(EXE, tmp, CLIENT % (context, wrap, port), options).finish()
    finally:
        server.kill()
        server.wait()
    checks.expect(name, out, want)


OK = ["reply b'slt olleh\\n'"]
REFUSED = ["refused True"]
BUNDLE_REFUSED = ["x509-crt-bundle:Failed to verify certificate", "refused True"]
client_case("chain to the CA of cadata", CA_CONTEXT, "leaf.pem", "leaf.key", HOST, OK)
client_case("wrong host name", CA_CONTEXT, "leaf.pem", "leaf.key", {"server_hostname": "wrong.example"}, REFUSED)
client_case("host name not checked", CA_CONTEXT + "\nctx.check_hostname = False", "leaf.pem", "leaf.key",
            {"server_hostname": "wrong.example"}, OK)
client_case("expired certificate", CA_CONTEXT, "old.pem", "old.key", HOST, REFUSED)
client_case("self-signed, default context", BUNDLE, "self.pem", "self.key", HOST, BUNDLE_REFUSED, chain=None)
client_case("self-signed, CERT_NONE", NO_VERIFY, "self.pem", "self.key", {}, OK, chain=None)
bundle = ["--crt-bundle", os.path.join(tmp, "bundle.bin")]
client_case("bundle root", BUNDLE, "leaf.pem", "leaf.key", HOST, OK, bundle)
client_case("bundle, wrong host name", BUNDLE, "leaf.pem", "leaf.key", {"server_hostname": "wrong.example"},
            REFUSED, bundle)
# openssl serves SHA-1 signed chains only at security level 0.
WEAK = ["-cipher", "DEFAULT@SECLEVEL=0"]
client_case("bundle, SHA-1 intermediate", BUNDLE, "sha1leaf.pem", "sha1leaf.key", HOST, REFUSED, bundle,
            "sha1inter.pem", WEAK)
client_case("bundle, SHA-1 copy of its root on top", BUNDLE, "leaf.pem", "leaf.key", HOST, OK, bundle,
            "rootcopychain.pem", WEAK)

# Malformed bundle images: refused, with the console's message where there is one.
for name, image, message in [("5 bytes", b"\x00\x01\x00\x00\x00", True),
                             ("201 entries", b"\x00\xc9" + b"\x00" * 16, False),
                             ("last entry past the end", b"\x00\x01\x00\x04\x00\x04abcdab", True)]:
    path = os.path.join(tmp, "bad.bin")
    with open(path, "wb") as f:
        f.write(image)
    want = (["x509-crt-bundle:Invalid certificate bundle"] if message else []) + \
        ["x509-crt-bundle:No certificates in bundle", "refused True"]
    client_case("bundle of " + name, BUNDLE, "leaf.pem", "leaf.key", HOST, want, ["--crt-bundle", path])

# ---- what contexts refuse before any connection ---------------------------------------------------------
out = Board(EXE, tmp, """
import ssl
def attempt(name, f):
    try:
        f()
        print(name, "ok")
    except Exception as e:
        print(name, type(e).__name__, e)
ctx = ssl.create_default_context()
print(ctx.check_hostname, ctx.verify_mode == ssl.CERT_REQUIRED, ssl.SSLContext().check_hostname)
attempt("no server_hostname", lambda: ctx.wrap_socket(pool.socket()))
attempt("server side with host", lambda: ctx.wrap_socket(pool.socket(), server_side=True, server_hostname="h"))
attempt("datagram", lambda: ctx.wrap_socket(pool.socket(type=pool.SOCK_DGRAM), server_hostname="h"))
attempt("empty cadata", lambda: ctx.load_verify_locations(cadata=""))
attempt("cafile", lambda: ctx.load_verify_locations(cafile="x"))
attempt("capath", lambda: ctx.load_verify_locations(capath="x"))
def no_verify():
    ctx.verify_mode = ssl.CERT_NONE
attempt("CERT_NONE while checking names", no_verify)
ctx.check_hostname = False
no_verify()
print(ctx.verify_mode == ssl.CERT_NONE)
ctx.check_hostname = True
print(ctx.verify_mode == ssl.CERT_REQUIRED)
bad = ssl.create_default_context()
bad.load_cert_chain("leaf.pem", "leaf.csr")
attempt("unusable key", lambda: bad.wrap_socket(pool.socket(), server_side=True))
bad.load_cert_chain("leaf.csr", "leaf.key")
attempt("unusable certificate", lambda: bad.wrap_socket(pool.socket(), server_side=True))
bad.set_default_verify_paths()
s = ctx.wrap_socket(pool.socket(), server_hostname="localhost")
print(s.recv_into(bytearray(0)))
attempt("nbytes past the buffer", lambda: s.recv_into(bytearray(4), 8))
s.close()
attempt("recv after close", lambda: s.recv_into(bytearray(4)))
attempt("send after close", lambda: s.send(b"x"))
""").finish()
checks.expect("context checks", out, [
    "True True True",
    "no server_hostname ValueError check_hostname requires server_hostname",
    "server side with host ValueError Server side context cannot have hostname",
    "datagram RuntimeError Invalid socket for TLS",
    "empty cadata ValueError no certificate found in cadata",
    "cafile NotImplementedError cafile",
    "capath NotImplementedError capath",
    "CERT_NONE while checking names ValueError Cannot set verify_mode to CERT_NONE when check_hostname is enabled.",
    "True",
    "True",
    "unusable key ValueError invalid key",
    "unusable certificate ValueError invalid cert",
    "0",
    "nbytes past the buffer ValueError buffer too small for requested bytes",
    "recv after close OSError [Errno 9] EBADF",
    "send after close OSError [Errno 9] EBADF",
])

# ---- the board's TLS server under openssl s_client ------------------------------------------------------
host_port = free_port()
board = Board(EXE, tmp, """
import ssl
ctx = ssl.create_default_context()
ctx.load_cert_chain("chain.pem", "leaf.key")
srv = ctx.wrap_socket(pool.socket(), server_side=True)
srv.bind(("", 443))
srv.listen(1)
print("listening")
c, addr = srv.accept()
buf = bytearray(64)
n = c.recv_into(buf)
c.send(bytes(buf[:n]).upper())
c.close()
print("served", addr[0])
""", ["--port-map", "443=%d" % host_port])
board.wait_for("listening")
client = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % host_port, "-CAfile", "root.pem",
                         "-verify_return_error", "-servername", "localhost", "-verify_hostname", "localhost",
                         "-quiet"], cwd=tmp, input=b"ping over tls\n", capture_output=True, timeout=20)
checks.expect("board's server", (client.returncode, client.stdout, board.finish()),
              (0, b"PING OVER TLS\n", ["listening", "served 127.0.0.1"]))

# ---- the bundle's index in two program runs at the prompt, the first one's heap gone between ---------
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
from console import Board as Console  # noqa: E402

port = free_port()
server = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", "leaf.pem", "-key",
                           "leaf.key", "-cert_chain", "inter.pem", "-rev", "-quiet"], cwd=tmp,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
console = Console(EXE, "--wiring", os.path.join(os.path.dirname(os.path.abspath(__file__)), "network.toml"),
                  "--crt-bundle", os.path.join(tmp, "bundle.bin"))
replies = []
try:
    time.sleep(0.3)
    for run in range(2):
        console.expect(b"Press any key to enter the REPL")
        console.send(b"\r")
        console.expect(b">>> ")
        for line in [b"import wifi, socketpool, ssl", b"wifi.radio.connect('bench', 'bench password')",
                     b"s = ssl.create_default_context().wrap_socket(socketpool.SocketPool(wifi.radio).socket(), "
                     b"server_hostname='localhost')",
                     b"s.connect(('127.0.0.1', %d)); s.send(b'run\\n'); b = bytearray(8); n = s.recv_into(b)" % port,
                     b"print('reply', bytes(b[:n]))"]:
            console.send(line + b"\r")
            replies.append(console.expect(b">>> ").split(b"\r\n")[-2])
        console.send(b"\x04")  # the end of the run: its heap goes
finally:
    console.close()
    server.kill()
    server.wait()
checks.expect("bundle in two runs", [r for r in replies if r.startswith(b"reply")], [b"reply b'nur\\n'"] * 2)

checks.done()
