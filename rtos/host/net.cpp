// The RTOS socket services over the computer's own sockets.
//
// A board socket is one of CONFIG_NET_MAX_CONTEXTS slots, each holding a socket of the
// computer; addresses and numbers are translated between the RTOS's numbering and the
// computer's. The board's own address is the simulated one its network gave it: a listening
// socket bound to it (or to any address) is bound on the computer at --listen ADDR instead,
// its port moved by --port-map, and a connection the board makes to its own address goes
// there too, so the board reaches its own servers as the computer does. Without a network
// (no joined station, no access point) sockets cannot bind, connect or send: ENETUNREACH.
#include "rtos.h"
#include "rtos/host/host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

// ---- errors --------------------------------------------------------------------------------

static thread_local int thread_errno;
// Each thread has its own error number, so one thread's failure cannot overwrite what another is
// about to read. Success leaves the old value in place, so it means something only after a call
// returned -1.
int *rtos_errno(void) { return &thread_errno; }

// The computer's error number in the RTOS's numbering: the same names, other numbers.
static int rtos_errno_of(int host_errno) {
// Each listed error becomes one row: the bare name expands to the computer's value from errno.h,
// the second argument is the RTOS's number, and the third is dropped.
#define HOST_ERRNO_ROW(name, number, listed) {name, number},
    static const struct {
        int host, rtos;
    } rows[] = {RTOS_FOR_EACH_ERRNO(HOST_ERRNO_ROW)};
#undef HOST_ERRNO_ROW
    // Tested ahead of the table so that "would block" gives RTOS_EAGAIN whether or not the
    // computer uses one number for EWOULDBLOCK and EAGAIN.
    if (host_errno == EWOULDBLOCK) return RTOS_EAGAIN;
    for (const auto &row : rows) {
        if (row.host == host_errno) return row.rtos;
    }
    // An error without a row still has to reach the caller as a failure, so it becomes a general
    // I/O error.
    return RTOS_EIO;
}

// Returns -1 so that a service can record its error and leave in one statement, `return
// fail(...)`.
static int fail(int rtos_error) {
    thread_errno = rtos_error;
    return -1;
}
// Reads errno, so it has to come straight after the failed call, before another library call can
// change it.
static int fail_host(void) { return fail(rtos_errno_of(errno)); }

// ---- the link and the board's own address -----------------------------------------------

static pthread_mutex_t net_lock = PTHREAD_MUTEX_INITIALIZER;
// Both this flag and the address below are read and written under net_lock.
static bool link_up;
static uint8_t own_address[4];

// The address is read only when `up` is true. After the link goes down the old bytes stay in
// own_address, but host_net_is_own_address no longer matches them.
void host_net_set_link(bool up, const uint8_t address[4]) {
    pthread_mutex_lock(&net_lock);
    link_up = up;
    if (up) memcpy(own_address, address, 4);
    pthread_mutex_unlock(&net_lock);
}

bool host_net_link_up(void) {
    pthread_mutex_lock(&net_lock);
    bool up = link_up;
    pthread_mutex_unlock(&net_lock);
    return up;
}

// Flag and address are compared under one lock, so they come from the same update. While the link
// is down no address counts as the board's own.
bool host_net_is_own_address(const uint8_t address[4]) {
    pthread_mutex_lock(&net_lock);
    bool own = link_up && memcmp(address, own_address, 4) == 0;
    pthread_mutex_unlock(&net_lock);
    return own;
}

// ---- port map ------------------------------------------------------------------------------

struct port_map_entry {
    // Both ports are plain numbers in the computer's byte order; htons is applied only when a
    // socket address is built.
    uint16_t board, host;
};
static port_map_entry port_map[16];
static int port_map_count;

// Takes one BOARD=HOST pair in decimal. For "80=8080" the first strtoul stops at '=', the second
// reads 8080 up to the end of the string, and the entry {80, 8080} is appended.
bool host_net_add_port_map(const char *entry) {
    char *end;
    unsigned long board = strtoul(entry, &end, 10);
    // `end == entry` means there were no digits before the '='. A full table is refused here too,
    // before anything is written.
    if (end == entry || *end != '=' || board > 65535 || port_map_count == int(sizeof(port_map) / sizeof(port_map[0]))) {
        return false;
    }
    const char *rest = end + 1;
    unsigned long host = strtoul(rest, &end, 10);
    // Text after the second number is refused, so "80=8080x" fails and leaves the table as it was.
    if (end == rest || *end || host > 65535) return false;
    port_map[port_map_count++] = {uint16_t(board), uint16_t(host)};
    return true;
}

// The first match wins: after "80=8080", a later "80=9090" has no effect. A port without an entry
// keeps its number.
static uint16_t host_port_of(uint16_t board_port) {
    for (int i = 0; i < port_map_count; i++) {
        if (port_map[i].board == board_port) return port_map[i].host;
    }
    return board_port;
}

// ---- addresses -----------------------------------------------------------------------------

static uint16_t port_of(const net_sockaddr_in &in) { return uint16_t(in.sin_port[0] << 8 | in.sin_port[1]); }

// The computer's address for a board address; `local` for a bind, else for a connection.
static bool host_sockaddr_of(const net_sockaddr *addr, socklen_t_rtos len, sockaddr_in *out, bool local) {
    // The length is checked before the family is read, so a short buffer is not read past its end.
    // bind, connect and sendto report a false result as RTOS_EINVAL.
    if (!addr || len < sizeof(net_sockaddr_in) || addr->sa_family != NET_AF_INET) return false;
    const net_sockaddr_in &in = *reinterpret_cast<const net_sockaddr_in *>(addr);
    static const uint8_t any[4] = {0, 0, 0, 0};
    memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    uint16_t port = port_of(in);
    // Port 0 asks the computer to pick a free port, so it bypasses the port map and stays 0.
    if (memcmp(in.sin_addr, any, 4) == 0 && local) {
        inet_pton(AF_INET, host_opts.listen_addr, &out->sin_addr);
        out->sin_port = htons(port ? host_port_of(port) : 0);
    } else if (host_net_is_own_address(in.sin_addr)) {
        // Bind and connect share this branch, which is what lets them meet. With the entry
        // 80=8080, a server bound to the board's address at port 80 and a client connecting there
        // both end up at listen_addr port 8080.
        inet_pton(AF_INET, host_opts.listen_addr, &out->sin_addr);
        out->sin_port = htons(host_port_of(port));
    } else {
        // The four bytes are already in network order and are copied as they are. The port map
        // covers only the board's own ports, so a remote port goes through unchanged.
        memcpy(&out->sin_addr, in.sin_addr, 4);
        out->sin_port = htons(port);
    }
    return true;
}

static void board_sockaddr_of(const sockaddr_in &in, net_sockaddr *addr, socklen_t_rtos *len) {
    // Callers who don't want the address may pass null. A buffer that is too short is left
    // untouched, along with its length, and no error is raised.
    if (!addr || !len || *len < sizeof(net_sockaddr_in)) return;
    net_sockaddr_in *out = reinterpret_cast<net_sockaddr_in *>(addr);
    memset(out, 0, sizeof(*out));
    out->sin_family = NET_AF_INET;
    uint16_t port = ntohs(in.sin_port);
    // High byte first, the order port_of reads back: 8080 is 0x1F90 and is stored as 0x1F, 0x90.
    out->sin_port[0] = uint8_t(port >> 8);
    out->sin_port[1] = uint8_t(port);
    memcpy(out->sin_addr, &in.sin_addr, 4);
    *len = sizeof(net_sockaddr_in);
}

// ---- the socket table ------------------------------------------------------------------------

static int host_fds[CONFIG_NET_MAX_CONTEXTS] = {-1, -1, -1, -1, -1, -1};

static int host_fd(int sock) {
    // A number out of range and an empty slot both give -1, so callers need one test for either.
    if (sock < 0 || sock >= CONFIG_NET_MAX_CONTEXTS) return -1;
    pthread_mutex_lock(&net_lock);
    int fd = host_fds[sock];
    pthread_mutex_unlock(&net_lock);
    return fd;
}

// A free slot for `fd`, or -1 (the fd is closed then).
static int take_slot(int fd) {
    pthread_mutex_lock(&net_lock);
    for (int i = 0; i < CONFIG_NET_MAX_CONTEXTS; i++) {
        // The search and the store happen under one lock, so two threads cannot claim the same
        // slot. The lowest free number is taken.
        if (host_fds[i] < 0) {
            host_fds[i] = fd;
            pthread_mutex_unlock(&net_lock);
            return i;
        }
    }
    pthread_mutex_unlock(&net_lock);
    // The caller has handed over `fd` in either case and must not close it again after a -1.
    close(fd);
    return -1;
}

// Declares `fd` in the calling function and may return from it, so it belongs at the top level of
// the body. net_lock is already released when it finishes, so a call that then blocks on `fd`
// doesn't hold up the other sockets.
#define HOST_FD_OR_EBADF(sock)                  \
    int fd = host_fd(sock);                     \
    if (fd < 0) return fail(RTOS_EBADF)

int zsock_socket(int family, int type, int proto) {
    if (family != NET_AF_INET) return fail(RTOS_EAFNOSUPPORT);
    int host_type = type == NET_SOCK_STREAM ? SOCK_STREAM : type == NET_SOCK_DGRAM ? SOCK_DGRAM : -1;
    if (host_type < 0) return fail(RTOS_EPROTONOSUPPORT);
    // SOCK_CLOEXEC keeps the board's sockets from being inherited by programs this process may
    // execute.
    int fd = socket(AF_INET, host_type | SOCK_CLOEXEC, proto);
    if (fd < 0) return fail_host();
    int slot = take_slot(fd);
    return slot < 0 ? fail(RTOS_ENOMEM) : slot;
}

int zsock_bind(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen) {
    HOST_FD_OR_EBADF(sock);
    if (!host_net_link_up()) return fail(RTOS_ENETUNREACH);
    sockaddr_in in;
    if (!host_sockaddr_of(addr, addrlen, &in, true)) return fail(RTOS_EINVAL);
    return bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof(in)) == 0 ? 0 : fail_host();
}

int zsock_listen(int sock, int backlog) {
    HOST_FD_OR_EBADF(sock);
    return listen(fd, backlog) == 0 ? 0 : fail_host();
}

int zsock_accept(int sock, net_sockaddr *addr, socklen_t_rtos *addrlen) {
    HOST_FD_OR_EBADF(sock);
    sockaddr_in peer;
    socklen_t len = sizeof(peer);
    // The new socket starts out blocking even if the listening one is not, because only
    // SOCK_CLOEXEC is asked for here.
    int nfd = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    if (nfd < 0) return fail_host();
    int slot = take_slot(nfd);
    // With no slot free, take_slot has already closed the accepted connection, so the peer sees it
    // end.
    if (slot < 0) return fail(RTOS_ENOMEM);
    board_sockaddr_of(peer, addr, addrlen);
    return slot;
}

int zsock_connect(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen) {
    HOST_FD_OR_EBADF(sock);
    if (!host_net_link_up()) return fail(RTOS_ENETUNREACH);
    sockaddr_in in;
    if (!host_sockaddr_of(addr, addrlen, &in, false)) return fail(RTOS_EINVAL);
    // On a non-blocking socket this can return -1 while the connection is still being made; the
    // caller then polls for ZSOCK_POLLOUT and reads ZSOCK_SO_ERROR for the outcome.
    return connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof(in)) == 0 ? 0 : fail_host();
}

ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const net_sockaddr *dest_addr,
                     socklen_t_rtos addrlen) {
    HOST_FD_OR_EBADF(sock);
    (void)flags;
    ssize_t n;
    if (dest_addr) {
        if (!host_net_link_up()) return fail(RTOS_ENETUNREACH);
        sockaddr_in in;
        if (!host_sockaddr_of(dest_addr, addrlen, &in, false)) return fail(RTOS_EINVAL);
        // Without MSG_NOSIGNAL, sending on a stream whose peer has gone would raise SIGPIPE and by
        // default end the whole process; with it the call fails with an error.
        n = sendto(fd, buf, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&in), sizeof(in));
    } else {
        n = send(fd, buf, len, MSG_NOSIGNAL);
    }
    // The count may be smaller than `len` on a stream, and the caller has to send the rest.
    return n >= 0 ? n : fail_host();
}

ssize_t zsock_recvfrom(int sock, void *buf, size_t max_len, int flags, net_sockaddr *src_addr,
                       socklen_t_rtos *addrlen) {
    HOST_FD_OR_EBADF(sock);
    (void)flags;
    sockaddr_in peer;
    socklen_t len = sizeof(peer);
    ssize_t n = recvfrom(fd, buf, max_len, 0, reinterpret_cast<sockaddr *>(&peer), &len);
    if (n < 0) return fail_host();
    if (src_addr) board_sockaddr_of(peer, src_addr, addrlen);
    // On a stream, 0 for a non-empty buffer means the peer has finished sending.
    return n;
}

// Options in the RTOS's numbering: socket level 1 (SO_REUSEADDR 2, SO_ERROR 4), TCP, IP.
static bool host_option_of(int level, int optname, int *host_level, int *host_name) {
    if (level == ZSOCK_SOL_SOCKET) {
        *host_level = SOL_SOCKET;
        if (optname == ZSOCK_SO_REUSEADDR) *host_name = SO_REUSEADDR;
        else if (optname == ZSOCK_SO_ERROR) *host_name = SO_ERROR;
        else return false;
        return true;
    }
    if (level == NET_IPPROTO_TCP && optname == ZSOCK_TCP_NODELAY) {
        *host_level = IPPROTO_TCP;
        *host_name = TCP_NODELAY;
        return true;
    }
    // Every IP-level option is passed on, so an unknown one is refused by the computer's own call
    // and not by this function.
    if (level == NET_IPPROTO_IP) {
        *host_level = IPPROTO_IP;
        *host_name = optname;  // the IP options share the computer's numbers
        return true;
    }
    return false;
}

int zsock_setsockopt(int sock, int level, int optname, const void *optval, socklen_t_rtos optlen) {
    HOST_FD_OR_EBADF(sock);
    int host_level, host_name;
    if (!host_option_of(level, optname, &host_level, &host_name)) return fail(RTOS_ENOPROTOOPT);
    return setsockopt(fd, host_level, host_name, optval, optlen) == 0 ? 0 : fail_host();
}

int zsock_getsockopt(int sock, int level, int optname, void *optval, socklen_t_rtos *optlen) {
    HOST_FD_OR_EBADF(sock);
    int host_level, host_name;
    if (!host_option_of(level, optname, &host_level, &host_name)) return fail(RTOS_ENOPROTOOPT);
    socklen_t len = *optlen;
    if (getsockopt(fd, host_level, host_name, optval, &len) != 0) return fail_host();
    *optlen = len;
    // The value of SO_ERROR is itself an error number of the computer and needs translating like
    // errno. 0 means no error and has to skip the table, whose fallback is RTOS_EIO.
    if (host_level == SOL_SOCKET && host_name == SO_ERROR && len == sizeof(int)) {
        int *err = static_cast<int *>(optval);
        if (*err) *err = rtos_errno_of(*err);
    }
    return 0;
}

int zsock_fcntl(int sock, int cmd, int flags) {
    HOST_FD_OR_EBADF(sock);
    // Read for both commands: F_SETFL replaces the whole set of flags, so the computer's other
    // flags must be carried over while O_NONBLOCK alone changes.
    int host_flags = fcntl(fd, F_GETFL);
    if (host_flags < 0) return fail_host();
    if (cmd == ZSOCK_F_GETFL) return (host_flags & O_NONBLOCK) ? ZSOCK_O_NONBLOCK : 0;
    if (cmd != ZSOCK_F_SETFL) return fail(RTOS_EINVAL);
    host_flags = (flags & ZSOCK_O_NONBLOCK) ? host_flags | O_NONBLOCK : host_flags & ~O_NONBLOCK;
    return fcntl(fd, F_SETFL, host_flags) == 0 ? 0 : fail_host();
}

int zsock_shutdown(int sock, int how) {
    HOST_FD_OR_EBADF(sock);
    // A value other than the two one-way constants shuts down both directions.
    int host_how = how == ZSOCK_SHUT_RD ? SHUT_RD : how == ZSOCK_SHUT_WR ? SHUT_WR : SHUT_RDWR;
    return shutdown(fd, host_how) == 0 ? 0 : fail_host();
}

int zsock_close(int sock) {
    HOST_FD_OR_EBADF(sock);
    // The slot is emptied before the close. Once closed, the same descriptor number may be given
    // to another thread's new socket, and a slot still holding it would refer to that one.
    pthread_mutex_lock(&net_lock);
    host_fds[sock] = -1;
    pthread_mutex_unlock(&net_lock);
    return close(fd) == 0 ? 0 : fail_host();
}

int zsock_poll(zsock_pollfd *fds, int nfds, int timeout) {
    pollfd host[CONFIG_NET_MAX_CONTEXTS];
    // The local array has one entry per possible socket, so this bound must hold before the loop
    // fills it.
    if (nfds < 0 || nfds > CONFIG_NET_MAX_CONTEXTS) return fail(RTOS_EINVAL);
    for (int i = 0; i < nfds; i++) {
        host[i].fd = host_fd(fds[i].fd);  // a closed slot is -1, which poll skips
        // Only readiness to read and write is requested; poll reports errors and hang-ups unasked.
        host[i].events = short(((fds[i].events & ZSOCK_POLLIN) ? POLLIN : 0) |
                               ((fds[i].events & ZSOCK_POLLOUT) ? POLLOUT : 0));
        host[i].revents = 0;
    }
    int n = poll(host, nfds_t(nfds), timeout);
    if (n < 0) return fail_host();
    for (int i = 0; i < nfds; i++) {
        short r = host[i].revents;
        fds[i].revents = short(((r & POLLIN) ? ZSOCK_POLLIN : 0) | ((r & POLLOUT) ? ZSOCK_POLLOUT : 0) |
                               ((r & POLLERR) ? ZSOCK_POLLERR : 0) | ((r & POLLHUP) ? ZSOCK_POLLHUP : 0) |
                               (host[i].fd < 0 ? ZSOCK_POLLNVAL : 0));
        // poll doesn't count the entries it skips, so closed slots are added here. With one ready
        // socket and one closed slot, poll gives 1 and the caller gets 2.
        if (host[i].fd < 0 && fds[i].fd >= 0) n++;
    }
    return n;
}

// ---- name resolution -------------------------------------------------------------------------

int zsock_getaddrinfo(const char *host, const char *service, const zsock_addrinfo *hints, zsock_addrinfo **res) {
    *res = nullptr;
    addrinfo host_hints = {};
    host_hints.ai_family = AF_INET;  // the board's stack has IPv4 only
    if (hints) {
        if (hints->ai_family != NET_AF_UNSPEC && hints->ai_family != NET_AF_INET) return DNS_EAI_FAMILY;
        host_hints.ai_socktype = hints->ai_socktype == NET_SOCK_STREAM  ? SOCK_STREAM
                                 : hints->ai_socktype == NET_SOCK_DGRAM ? SOCK_DGRAM
                                                                        : 0;
        host_hints.ai_protocol = hints->ai_protocol;
        host_hints.ai_flags = hints->ai_flags & AI_CANONNAME;
    }
    addrinfo *found = nullptr;
    int rc = getaddrinfo(host, service, &host_hints, &found);
    if (rc != 0) {
        // Resolver failures without a counterpart here are reported as DNS_EAI_FAIL. *res is still
        // null at this point, so there is nothing to free.
        return rc == EAI_NONAME ? DNS_EAI_NONAME : rc == EAI_AGAIN ? DNS_EAI_AGAIN : DNS_EAI_FAIL;
    }
    // `tail` points at the link to fill next, first *res and then each node's ai_next. This keeps
    // the resolver's order without a special case for the first node, and calloc leaves the last
    // ai_next null.
    zsock_addrinfo **tail = res;
    for (addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        zsock_addrinfo *z = static_cast<zsock_addrinfo *>(calloc(1, sizeof(zsock_addrinfo)));
        // Running out of memory ends the list early: the nodes built so far are still returned,
        // and with none the result is DNS_EAI_NONAME.
        if (!z) break;
        z->ai_family = NET_AF_INET;
        // Without a socket type in the hints the resolver may list an address once per type, raw
        // sockets included.
        z->ai_socktype = a->ai_socktype == SOCK_STREAM ? NET_SOCK_STREAM : a->ai_socktype == SOCK_DGRAM ? NET_SOCK_DGRAM : NET_SOCK_RAW;
        z->ai_protocol = a->ai_protocol;
        z->ai_addrlen = sizeof(net_sockaddr_in);
        // Must hold the full size beforehand, as board_sockaddr_of writes nothing when the length
        // is too small.
        socklen_t_rtos len = sizeof(net_sockaddr_in);
        board_sockaddr_of(*reinterpret_cast<sockaddr_in *>(a->ai_addr), reinterpret_cast<net_sockaddr *>(&z->ai_storage), &len);
        // Address and name are stored inside the node, so one free releases them all. The pointers
        // refer to the node itself, so a copy of the struct would still point into the original.
        z->ai_addr = reinterpret_cast<net_sockaddr *>(&z->ai_storage);
        if (a->ai_canonname) {
            // Copied because freeaddrinfo below releases the resolver's string; a name too long
            // for ai_name is cut.
            snprintf(z->ai_name, sizeof(z->ai_name), "%s", a->ai_canonname);
            z->ai_canonname = z->ai_name;
        }
        *tail = z;
        tail = &z->ai_next;
    }
    freeaddrinfo(found);
    return *res ? 0 : DNS_EAI_NONAME;
}

void zsock_freeaddrinfo(zsock_addrinfo *ai) {
    while (ai) {
        // The link is read before its node is freed. A null list is accepted and does nothing.
        zsock_addrinfo *next = ai->ai_next;
        free(ai);
        ai = next;
    }
}

char *net_addr_ntop(int family, const void *src, char *dst, size_t size) {
    if (family != NET_AF_INET) return nullptr;
    const uint8_t *a = static_cast<const uint8_t *>(src);
    int n = snprintf(dst, size, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return n > 0 && size_t(n) < size ? dst : nullptr;
}

// The simulated network's clock is the computer's.
int net_time_get(int64_t *unix_seconds) {
    *unix_seconds = int64_t(time(nullptr));
    return 0;
}
