# What the pool and its sockets refuse, and the resolver's families in the pool's numbering.
import wifi, socketpool

made = []

def attempt(name, f):
    try:
        print(name, "->", f())
    except Exception as e:
        print(name, type(e).__name__, e.args)
    while made:
        made.pop().close()

def sock(*args, **kw):
    made.append(pool.socket(*args, **kw))
    return made[-1]

attempt("pool of a str", lambda: socketpool.SocketPool("radio"))
pool = socketpool.SocketPool(wifi.radio)
s = pool.socket(pool.AF_INET, pool.SOCK_DGRAM)
attempt("no network", lambda: s.sendto(b"x", ("127.0.0.1", 9)))
wifi.radio.connect("workshop", "correct horse")

print(pool.AF_INET, pool.AF_INET6, pool.SOCK_STREAM, pool.SOCK_DGRAM, pool.SOL_SOCKET, pool.SO_REUSEADDR,
      pool.IPPROTO_TCP, pool.TCP_NODELAY, pool.EAI_NONAME, issubclass(pool.gaierror, OSError))
attempt("AF_INET6", lambda: sock(pool.AF_INET6))
info = pool.getaddrinfo("localhost", 80, pool.AF_INET)
print(info[0][0] == pool.AF_INET, info[0][4])
t = pool.socket(info[0][0])
print(t.type, sock(type=pool.SOCK_DGRAM).type)
t.close()
attempt("raw socket", lambda: sock(type=pool.SOCK_RAW))  # the simulator's stack has none

for port in [-1, 65536, 70000, 123456]:
    attempt("getaddrinfo port %d" % port, lambda: pool.getaddrinfo("localhost", port))
    attempt("connect port %d" % port, lambda: sock().connect(("localhost", port)))
    attempt("bind port %d" % port, lambda: sock().bind(("", port)))
attempt("unknown name", lambda: pool.getaddrinfo("no-such-host.invalid", 80))
attempt("unknown name connect", lambda: sock().connect(("no-such-host.invalid", 80)))
attempt("address of three", lambda: sock().connect(("localhost", 80, 0)))

for value in [-1, -0.001, float("nan"), float("inf")]:
    attempt("settimeout %r" % value, lambda: sock().settimeout(value))
u = pool.socket()
u.settimeout(5e9)
u.settimeout(0.25)
u.settimeout(None)

attempt("recv_into bufsize", lambda: sock().recv_into(bytearray(4), 8))
attempt("recv_into empty", lambda: sock().recv_into(bytearray(0)))
attempt("send unconnected", lambda: sock().send(b"x"))
closed = pool.socket()
closed.close()
closed.close()
attempt("recv_into closed", lambda: closed.recv_into(bytearray(4)))
attempt("send closed", lambda: closed.send(b"x"))

# listen() reports the stack's refusal: a connected socket cannot listen.
srv = pool.socket()
srv.bind(("", 47913))
srv.listen(1)
c = pool.socket()
c.connect(("127.0.0.1", 47913))
attempt("listen connected", lambda: c.listen(1))
attempt("listen datagram", lambda: s.listen(1))
peer, addr = srv.accept()
print("accepted from", addr[0], peer.type)
peer.close()
c.close()
srv.settimeout(0)
attempt("accept nothing pending", srv.accept)
srv.settimeout(0.1)
attempt("accept time-out", srv.accept)
with pool.socket() as d:
    d.setsockopt(pool.SOL_SOCKET, pool.SO_REUSEADDR, 1)
    d.setsockopt(pool.IPPROTO_TCP, pool.TCP_NODELAY, True)

# The stack runs out after six sockets.
held = []
try:
    while True:
        held.append(pool.socket())
except RuntimeError as e:
    print(len(held) <= 6, e)
