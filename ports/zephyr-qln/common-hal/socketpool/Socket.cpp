// Sockets over the RTOS socket layer. Every descriptor is non-blocking; a wait is a loop of
// passes, each running background work, trying the call once and, when nothing came, waiting
// for the descriptor for at most one slice, so that USB, the display and the web workflow keep
// running and Ctrl-C ends the wait within a slice.
#include "shared-bindings/socketpool/Socket.h"

#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "rtos.h"
#include "supervisor/shared/tick.h"

#include <string.h>

constexpr int WAIT_SLICE_MS = 10;  // longest sleep of one pass of a wait

// ---- waiting ---------------------------------------------------------------------------------

// The time-out bookkeeping of the waiting loops: `last` is set on the pass that reaches the
// limit (never for 0 or the unlimited wait).
struct socket_wait_t {
    uint64_t start_ms;
    uint32_t timeout_ms;
    bool last;
};

// Copies the socket's limit, so the deadline of a wait already begun does not move when the
// time-out is changed.
static socket_wait_t wait_start(const socketpool_socket_obj_t *self) {
    return {supervisor_ticks_ms64(), self->timeout_ms, false};
}

// `last` is worked out before the caller tries its socket call, so data that arrives during the
// final sleep is still taken before a time-out is reported. With a limit of 25 ms and nothing
// arriving, the sleeps are about 10, 10 and 5 ms, and the next pass sets `last`.
static void wait_pass(socket_wait_t *w) {
    if (w->timeout_ms != 0 && w->timeout_ms != SOCKETPOOL_WAIT_FOREVER) {
        w->last = supervisor_ticks_ms64() - w->start_ms >= w->timeout_ms;
    }
    background_callback_run_all();
}

// Sleeps until `events` on the descriptor, for at most a slice (less when the limit is nearer).
static void wait_for(const socketpool_socket_obj_t *self, const socket_wait_t *w, short events) {
    int ms = WAIT_SLICE_MS;
    // With a limit of 25 ms and 20 ms gone, `left` is 5 and cuts the slice short. Past the limit
    // it is 0, which also keeps the unsigned subtraction from wrapping. The result of the poll is
    // dropped, since the caller's loop repeats its own call in any case.
    if (w->timeout_ms != SOCKETPOOL_WAIT_FOREVER) {
        uint64_t elapsed = supervisor_ticks_ms64() - w->start_ms;
        uint64_t left = elapsed >= w->timeout_ms ? 0 : w->timeout_ms - elapsed;
        if (left < uint64_t(ms)) ms = int(left);
    }
    zsock_pollfd fd = {self->num, events, 0};
    (void)zsock_poll(&fd, 1, ms);
}

// Turns errno into the negative return code used here. Call it straight after the failed call,
// before another socket call can overwrite errno.
static int last_error(void) { return -*rtos_errno(); }

// ---- addresses --------------------------------------------------------------------------------

int socketpool_validate_port(ks_int_t port) {
    if (port < 0) ks_raise_ValueError(KS_ERROR_TEXT("port must be >= 0"));
    if (port > 65535) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_port), 0, 65535);
    return int(port);
}

[[noreturn]] static void raise_gaierror(void) {
    ks_obj_t args[2] = {KS_OBJ_NEW_SMALL_INT(SOCKETPOOL_EAI_NONAME),
                        ks_obj_new_str("Name or service not known", 25)};
    ks_raise_o(ks_obj_new_exception_args(&ks_type_gaierror, 2, args));
}

// The RTOS address of (host, port) for this socket: "" is any address, "<broadcast>" all ones,
// anything else goes to the resolver with the socket's family and type.
static void resolve(const socketpool_socket_obj_t *self, const char *host, size_t hostlen, int port,
                    net_sockaddr_in *out) {
    memset(out, 0, sizeof(*out));
    out->sin_family = uint16_t(NET_AF_INET);
    // The port goes in network byte order, high byte first: 8080 is 0x1F90 and is stored as 0x1F,
    // 0x90.
    out->sin_port[0] = uint8_t(port >> 8);
    out->sin_port[1] = uint8_t(port);
    if (hostlen == 0) return;
    if (hostlen == 11 && memcmp(host, "<broadcast>", 11) == 0) {
        memset(out->sin_addr, 0xFF, 4);
        return;
    }
    char name[254];
    // The host comes with a length and the resolver wants a terminated string, hence the copy. A
    // NUL inside the host would silently shorten the name, and 253 characters is the longest that
    // fits with the terminator; both cases are reported as an unknown name.
    if (hostlen >= sizeof(name) || memchr(host, '\0', hostlen)) raise_gaierror();
    memcpy(name, host, hostlen);
    name[hostlen] = '\0';
    char service[6];
    service[5] = '\0';
    // Fills the five digits from the right, so port 80 becomes "00080". A validated port is at
    // most 65535 and fits.
    for (int i = 4, p = port; i >= 0; i--, p /= 10) service[i] = char('0' + p % 10);
    zsock_addrinfo hints = {};
    hints.ai_family = self->family;
    hints.ai_socktype = self->type == SOCKETPOOL_SOCK_DGRAM ? NET_SOCK_DGRAM : NET_SOCK_STREAM;
    zsock_addrinfo *res = nullptr;
    if (zsock_getaddrinfo(name, service, &hints, &res) != 0 || !res) {
        if (res) zsock_freeaddrinfo(res);
        raise_gaierror();
    }
    // Takes the address of the first record and keeps the port stored above. The list belongs to
    // the resolver and is freed on both the success and the failure path.
    memcpy(out->sin_addr, reinterpret_cast<const net_sockaddr_in *>(res->ai_addr)->sin_addr, 4);
    zsock_freeaddrinfo(res);
}

// (address text, port) of an RTOS address.
static ks_obj_t peer_tuple(const net_sockaddr_in &addr) {
    char text[16];
    net_addr_ntop(NET_AF_INET, addr.sin_addr, text, sizeof(text));
    ks_obj_t items[2] = {ks_obj_new_str(text, strlen(text)),
                         KS_OBJ_NEW_SMALL_INT(addr.sin_port[0] << 8 | addr.sin_port[1])};
    return ks_obj_new_tuple(2, items);
}

// ---- opening and closing ------------------------------------------------------------------------

static bool open_descriptor(socketpool_socket_obj_t *sock, int num) {
    // Failing to set address reuse is tolerated. Non-blocking mode is required, because the wait
    // loops count on EAGAIN instead of a call that blocks. When it can't be set the descriptor is
    // closed here and sock->num stays as it was, so the caller has nothing to clean up.
    int one = 1;
    (void)zsock_setsockopt(num, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &one, sizeof(one));
    if (zsock_fcntl(num, ZSOCK_F_SETFL, ZSOCK_O_NONBLOCK) != 0) {
        zsock_close(num);
        return false;
    }
    sock->num = num;
    return true;
}

// Fills in the object and opens its descriptor. An unsupported family raises, while a failure of
// the RTOS returns false with num at -1. Stream and datagram sockets drop the caller's proto; any
// other type becomes a raw socket and keeps it.
bool socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type, int proto,
                       socketpool_socket_obj_t *sock) {
    if (family != SOCKETPOOL_AF_INET) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Unsupported socket type"));
    }
    if (type == SOCKETPOOL_SOCK_STREAM || type == SOCKETPOOL_SOCK_DGRAM) {
        proto = 0;
    } else {
        type = SOCKETPOOL_SOCK_RAW;
    }
    sock->type = type;
    sock->family = NET_AF_INET;
    sock->ipproto = proto;
    sock->pool = pool;
    sock->connected = false;
    sock->timeout_ms = SOCKETPOOL_WAIT_FOREVER;
    sock->num = -1;
    int rtos_type = type == SOCKETPOOL_SOCK_STREAM ? NET_SOCK_STREAM
                    : type == SOCKETPOOL_SOCK_DGRAM ? NET_SOCK_DGRAM
                                                    : NET_SOCK_RAW;
    int num = zsock_socket(NET_AF_INET, rtos_type, proto);
    return num >= 0 && open_descriptor(sock, num);
}

socketpool_socket_obj_t *common_hal_socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type,
                                                      int proto) {
    socketpool_socket_obj_t *sock = static_cast<socketpool_socket_obj_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(socketpool_socket_obj_t), &socketpool_socket_type));
    // Marks the object as having no descriptor before a call that may raise on the family. 0 would
    // count as an open descriptor in socketpool_socket_close.
    sock->num = -1;
    if (!socketpool_socket(pool, family, type, proto, sock)) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Out of sockets"));
    }
    return sock;
}

// May be called again on a closed socket: num is -1 after the first call, so the same number is
// not closed twice when the RTOS has already given it to another socket.
void socketpool_socket_close(socketpool_socket_obj_t *self) {
    self->connected = false;
    if (self->num >= 0) {
        (void)zsock_shutdown(self->num, ZSOCK_SHUT_RDWR);
        (void)zsock_close(self->num);
        self->num = -1;
    }
}

// Prepares raw or emptied storage as a closed socket. It overwrites num without closing it, so an
// open socket must be closed or moved away first or its descriptor is lost.
void socketpool_socket_reset(socketpool_socket_obj_t *self, int type) {
    self->base.type = &socketpool_socket_type;
    self->num = -1;
    self->type = type;
    self->family = NET_AF_INET;
    self->ipproto = 0;
    self->connected = false;
    self->pool = nullptr;
    self->timeout_ms = SOCKETPOOL_WAIT_FOREVER;
}

// Hands the descriptor over: `to` owns it afterwards and `from` reads as closed, so closing `from`
// later leaves the connection alone. A descriptor that `to` still holds is not closed here, and
// `to` must already have its base type, which is not copied.
void socketpool_socket_move(socketpool_socket_obj_t *from, socketpool_socket_obj_t *to) {
    to->num = from->num;
    to->type = from->type;
    to->family = from->family;
    to->ipproto = from->ipproto;
    to->connected = from->connected;
    to->pool = from->pool;
    to->timeout_ms = from->timeout_ms;
    from->num = -1;
    from->connected = false;
}

bool common_hal_socketpool_socket_get_closed(socketpool_socket_obj_t *self) { return self->num < 0; }
bool common_hal_socketpool_socket_get_connected(socketpool_socket_obj_t *self) { return self->connected; }

// ---- servers -----------------------------------------------------------------------------------

int common_hal_socketpool_socket_bind(socketpool_socket_obj_t *self, const char *host, size_t hostlen, int port) {
    net_sockaddr_in addr;
    // An unknown host raises gaierror here, while a failed bind comes back as a negative error
    // code.
    resolve(self, host, hostlen, port, &addr);
    if (zsock_bind(self->num, reinterpret_cast<net_sockaddr *>(&addr), sizeof(addr)) != 0) return last_error();
    return 0;
}

int common_hal_socketpool_socket_listen(socketpool_socket_obj_t *self, int backlog) {
    return zsock_listen(self->num, backlog) == 0 ? 0 : last_error();
}

// Waits for a connection and returns its descriptor, or a negative error code. Both outputs are
// optional. When `accepted` is null the caller owns the returned number; otherwise the object
// holds it as well and it must be closed through one of them.
int socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out, socketpool_socket_obj_t *accepted) {
    net_sockaddr_in peer;
    socket_wait_t w = wait_start(self);
    int num;
    for (;;) {
        wait_pass(&w);
        socklen_t_rtos len = sizeof(peer);
        num = zsock_accept(self->num, reinterpret_cast<net_sockaddr *>(&peer), &len);
        if (num >= 0) break;
        int err = *rtos_errno();
        if (err != RTOS_EAGAIN) return -err;
        // A pending exception ends the wait with the same code as a non-blocking socket with
        // nothing to accept. The exception itself stays pending.
        if (self->timeout_ms == 0 || ks_exception_pending()) return -RTOS_EAGAIN;
        if (w.last) return -RTOS_ETIMEDOUT;
        wait_for(self, &w, ZSOCK_POLLIN);
    }
    // The mode is set on the new descriptor explicitly instead of relying on it being inherited
    // from the listener. On failure the connection is closed, since nobody else knows its number
    // yet.
    if (zsock_fcntl(num, ZSOCK_F_SETFL, ZSOCK_O_NONBLOCK) != 0) {
        zsock_close(num);
        return -RTOS_EBADF;
    }
    // The object takes the descriptor before peer_tuple allocates. If that allocation raises, the
    // connection is already owned by `accepted` and can still be closed through it.
    if (accepted) {
        accepted->num = num;
        accepted->pool = self->pool;
        accepted->type = self->type;
        accepted->family = self->family;
        accepted->ipproto = self->ipproto;
        // The listener's own limit is not passed on: a new connection starts with the unlimited
        // wait.
        accepted->timeout_ms = SOCKETPOOL_WAIT_FOREVER;
        accepted->connected = true;
    }
    if (peer_out) *peer_out = peer_tuple(peer);
    return num;
}

socketpool_socket_obj_t *common_hal_socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out) {
    socketpool_socket_obj_t *sock = static_cast<socketpool_socket_obj_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(socketpool_socket_obj_t), &socketpool_socket_type));
    // The object is allocated and reset before waiting, so running out of memory for it can't
    // strand a connection that was already accepted.
    socketpool_socket_reset(sock, self->type);
    int rc = socketpool_socket_accept(self, peer_out, sock);
    if (rc < 0) ks_raise_OSError(-rc);
    return sock;
}

// ---- clients -----------------------------------------------------------------------------------

void common_hal_socketpool_socket_connect(socketpool_socket_obj_t *self, const char *host, size_t hostlen, int port) {
    net_sockaddr_in addr;
    resolve(self, host, hostlen, port, &addr);
    if (zsock_connect(self->num, reinterpret_cast<net_sockaddr *>(&addr), sizeof(addr)) == 0) {
        self->connected = true;
        return;
    }
    int err = *rtos_errno();
    // On a non-blocking socket EINPROGRESS means that the connection attempt goes on in the
    // background; the loop below waits for its outcome. Other errors are final.
    if (err != RTOS_EINPROGRESS) ks_raise_OSError(err);
    bool forever = self->timeout_ms == SOCKETPOOL_WAIT_FOREVER;
    uint32_t t = self->timeout_ms;
    // The limit is counted down in slices of up to 100 ms: 250 ms gives polls of 100, 100 and 50,
    // then ETIMEDOUT. The time spent in background work is not counted, so the real wait may be
    // longer. With the unlimited wait `t` keeps its value and the loop goes on until an event, an
    // error or a pending exception.
    while (t > 0) {
        background_callback_run_all();
        // Returns with `connected` still false and leaves the exception pending, so a return from
        // this method alone does not prove a connection.
        if (ks_exception_pending()) return;
        zsock_pollfd fd = {self->num, ZSOCK_POLLOUT, 0};
        int n = zsock_poll(&fd, 1, int(t < 100 ? t : 100));
        if (n < 0) ks_raise_OSError(*rtos_errno());
        if (n == 0) {
            if (!forever) t = t > 100 ? t - 100 : 0;
            continue;
        }
        // Writable means that the attempt has finished, not that it succeeded. SO_ERROR holds the
        // result: 0 for a connection, otherwise the error to raise.
        int pending = 0;
        socklen_t_rtos len = sizeof(pending);
        if (zsock_getsockopt(self->num, ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR, &pending, &len) != 0) {
            ks_raise_OSError(*rtos_errno());
        }
        if (pending) ks_raise_OSError(pending);
        self->connected = true;
        return;
    }
    ks_raise_OSError(RTOS_ETIMEDOUT);
}

// ---- data ----------------------------------------------------------------------------------------

ks_int_t socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, size_t len) {
    if (self->num < 0) return -RTOS_EBADF;
    bool nonblocking = self->timeout_ms == 0;
    socket_wait_t w = wait_start(self);
    for (;;) {
        wait_pass(&w);
        ssize_t n = zsock_recvfrom(self->num, buf, len, 0, nullptr, nullptr);
        if (n > 0) return n;
        // A stream that the peer has closed reads as 0 bytes. A waiting socket passes that 0 on as
        // the end of data. A non-blocking one gets -ENOTCONN and loses its `connected` mark, so
        // that it can be told apart from "nothing yet", which is -EAGAIN.
        if (n == 0) {
            if (!nonblocking) return 0;
            self->connected = false;
            return -RTOS_ENOTCONN;
        }
        int err = *rtos_errno();
        if (err != RTOS_EAGAIN) {
            if (nonblocking && err == RTOS_ENOTCONN) self->connected = false;
            return -err;
        }
        if (nonblocking || ks_exception_pending()) return -RTOS_EAGAIN;
        // Checked after the receive attempt, so bytes that came in by the deadline win over the
        // time-out.
        if (w.last) return -RTOS_ETIMEDOUT;
        wait_for(self, &w, ZSOCK_POLLIN);
    }
}

ks_int_t common_hal_socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, size_t len) {
    ks_int_t n = socketpool_socket_recv_into(self, buf, len);
    if (n < 0) ks_raise_OSError(int(-n));
    return n;
}

// Makes a single attempt without waiting and may accept only part of the buffer; the caller has to
// send the rest. A reset or missing connection clears `connected`, which makes later checked sends
// fail in check_sendable. A full buffer gives -EAGAIN and leaves the mark set.
ks_int_t socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, size_t len) {
    if (self->num < 0) return -RTOS_EBADF;
    ssize_t n = zsock_sendto(self->num, buf, len, 0, nullptr, 0);
    if (n >= 0) return n;
    int err = *rtos_errno();
    if (err == RTOS_ECONNRESET || err == RTOS_ENOTCONN) self->connected = false;
    return -err;
}

// A closed socket also has `connected` false, so the descriptor is tested first to report EBADF
// instead of a broken pipe.
static void check_sendable(socketpool_socket_obj_t *self) {
    if (self->num < 0) ks_raise_OSError(RTOS_EBADF);
    if (!self->connected) ks_raise_BrokenPipeError();
}

ks_int_t common_hal_socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, size_t len) {
    check_sendable(self);
    ks_int_t n = socketpool_socket_send(self, buf, len);
    if (n < 0) ks_raise_OSError(int(-n));
    return n;
}

// Repeats partial sends until the buffer is used up. A pending exception makes it return early
// with no count of what went out, so the caller can't resume from the right byte.
void common_hal_socketpool_socket_sendall(socketpool_socket_obj_t *self, const uint8_t *buf, size_t len) {
    check_sendable(self);
    socket_wait_t w = wait_start(self);
    while (len > 0) {
        if (ks_exception_pending()) return;
        ks_int_t n = socketpool_socket_send(self, buf, len);
        if (n == -RTOS_EAGAIN) {
            // The send buffer is full: wait for room within the socket's limit.
            wait_pass(&w);
            if (self->timeout_ms == 0) ks_raise_OSError(RTOS_EAGAIN);
            if (w.last) ks_raise_OSError(RTOS_ETIMEDOUT);
            wait_for(self, &w, ZSOCK_POLLOUT);
            continue;
        }
        if (n < 0) ks_raise_OSError(int(-n));
        buf += n;
        len -= size_t(n);
        // Progress restarts the clock: the time-out limits each stretch without room, not the
        // whole transfer. With a 1 s limit, a slow peer that takes some bytes every 500 ms does
        // not cause a time-out.
        w = wait_start(self);
        background_callback_run_all();
    }
}

ks_int_t common_hal_socketpool_socket_recvfrom_into(socketpool_socket_obj_t *self, uint8_t *buf, size_t len,
                                                    ks_obj_t *peer_out) {
    if (self->num < 0) ks_raise_OSError(RTOS_EBADF);
    socket_wait_t w = wait_start(self);
    for (;;) {
        if (ks_exception_pending()) ks_raise_BrokenPipeError();
        wait_pass(&w);
        net_sockaddr_in peer;
        socklen_t_rtos plen = sizeof(peer);
        ssize_t n = zsock_recvfrom(self->num, buf, len, 0, reinterpret_cast<net_sockaddr *>(&peer), &plen);
        // 0 is a valid result here, since a datagram may be empty; it still has a sender to
        // report.
        if (n >= 0) {
            *peer_out = peer_tuple(peer);
            return n;
        }
        int err = *rtos_errno();
        if (err != RTOS_EAGAIN) ks_raise_OSError(err);
        if (self->timeout_ms == 0) ks_raise_OSError(RTOS_EAGAIN);
        if (w.last) ks_raise_OSError(RTOS_ETIMEDOUT);
        wait_for(self, &w, ZSOCK_POLLIN);
    }
}

ks_int_t common_hal_socketpool_socket_sendto(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                             int port, const uint8_t *buf, size_t len) {
    if (self->num < 0) ks_raise_OSError(RTOS_EBADF);
    net_sockaddr_in addr;
    // Runs on every call, so sending repeatedly to a host name asks the resolver each time.
    resolve(self, host, hostlen, port, &addr);
    ssize_t n = zsock_sendto(self->num, buf, len, 0, reinterpret_cast<net_sockaddr *>(&addr), sizeof(addr));
    if (n < 0) ks_raise_BrokenPipeError();
    return n;
}

// ---- options and readiness ----------------------------------------------------------------------

void common_hal_socketpool_socket_settimeout(socketpool_socket_obj_t *self, uint32_t timeout_ms) {
    // 0 means a single try without waiting, and SOCKETPOOL_WAIT_FOREVER no limit. The descriptor
    // itself is non-blocking in every case; the value just steers the wait loops.
    self->timeout_ms = timeout_ms;
}

int common_hal_socketpool_socket_setsockopt(socketpool_socket_obj_t *self, int level, int optname,
                                            const void *value, size_t optlen) {
    // Accepts both the pool's and the RTOS's number for the socket level, and translates the reuse
    // option within it. Other levels and options go through unchanged.
    if (level == SOCKETPOOL_SOL_SOCKET || level == ZSOCK_SOL_SOCKET) {
        level = ZSOCK_SOL_SOCKET;
        if (optname == SOCKETPOOL_SO_REUSEADDR) optname = ZSOCK_SO_REUSEADDR;
    }
    return zsock_setsockopt(self->num, level, optname, value, socklen_t_rtos(optlen)) == 0 ? 0 : last_error();
}

static bool ready(socketpool_socket_obj_t *self, short events) {
    if (self->num < 0) return false;
    zsock_pollfd fd = {self->num, events, 0};
    // A zero time-out makes this a check without sleeping. poll also sets revents for errors and
    // hang-ups that were not asked for, so a failed socket counts as ready and the next call on it
    // reports the error.
    return zsock_poll(&fd, 1, 0) > 0 && fd.revents != 0;
}

bool common_hal_socketpool_readable(socketpool_socket_obj_t *self) { return ready(self, ZSOCK_POLLIN); }
bool common_hal_socketpool_writable(socketpool_socket_obj_t *self) { return ready(self, ZSOCK_POLLOUT); }
