// The network services on bare metal: the radio's two interfaces, their management and the
// sockets, forwarded to the radio chip's driver (the CYW43439's, with its IP stack) through the
// table below. The image reserves the chip's firmware (249 066 bytes) and regulatory data
// (4 752 bytes) in flash beside the program (tools/check_budget.py); the driver that loads them
// and runs the chip is not part of this image, so until one registers, every interface is down,
// requests fail with -ENODEV and sockets with ENETDOWN. The host name, the interfaces' records
// and the address text work without it.
#include "rtos.h"
#include "rtos/bare/radio.h"

#include <stdio.h>
#include <string.h>

// The two static records below are the only instances here, and callers hold pointers to them. The
// driver never sees a net_if: it gets `ap` to tell the interfaces apart, and `mac` holds a default
// address until the driver writes another.
struct net_if {
    uint8_t mac[WIFI_MAC_ADDR_LEN];
    bool ap;
};
static net_if sta_iface = {{0x28, 0xcd, 0xc1, 0, 0, 1}, false};
static net_if sap_iface = {{0x28, 0xcd, 0xc1, 0, 0, 2}, true};
static char hostname[NET_HOSTNAME_MAX_LEN + 1] = "zephyr";
static int thread_errno;  // one thread
static const net_radio_driver_api *driver;

// Only the pointer is kept, so the table must outlive its use. Its entries are called with no null
// check of their own; a null `api` puts every service back to its no-radio answer.
void net_radio_register(const net_radio_driver_api *api) { driver = api; }

int *rtos_errno(void) { return &thread_errno; }

static int no_radio(void) {
    thread_errno = RTOS_ENETDOWN;
    return -1;
}

net_if *net_if_get_wifi_sta(void) { return &sta_iface; }
net_if *net_if_get_wifi_sap(void) { return &sap_iface; }
int net_if_up(net_if *iface) { return driver ? driver->if_up(iface->ap, true) : -RTOS_ENODEV; }
// With no driver the interface counts as already down, hence -EALREADY where bringing it up gives
// -ENODEV.
int net_if_down(net_if *iface) { return driver ? driver->if_up(iface->ap, false) : -RTOS_EALREADY; }
bool net_if_is_up(net_if *iface) { return driver && driver->if_state(iface->ap, NET_RADIO_STATE_UP); }
bool net_if_is_carrier_ok(net_if *iface) { return driver && driver->if_state(iface->ap, NET_RADIO_STATE_CARRIER); }
bool net_if_is_dormant(net_if *iface) { return !net_if_is_carrier_ok(iface); }

size_t net_if_get_link_addr(net_if *iface, const uint8_t **addr) {
    // The driver writes straight into the record, and the caller gets a pointer to that same
    // storage, so a later call can change the bytes behind a pointer handed out earlier.
    if (driver) driver->link_addr(iface->ap, iface->mac);
    *addr = iface->mac;
    return WIFI_MAC_ADDR_LEN;
}

int net_if_ipv4_config_get(net_if *iface, net_if_ipv4_config *config) {
    // Cleared first so that, with no driver, the caller gets success and an all-zero
    // configuration.
    memset(config, 0, sizeof(*config));
    return driver ? driver->ipv4_config(iface->ap, config) : 0;
}

int net_mgmt(uint32_t request, net_if *iface, void *data, size_t len) {
    // The one request answered without a driver. A null `data` or a length other than the exact
    // struct size falls through to -ENODEV.
    if (request == NET_REQUEST_WIFI_IFACE_STATUS && !driver && data && len == sizeof(wifi_iface_status)) {
        memset(data, 0, len);  // no radio: disconnected
        return 0;
    }
    return driver ? driver->mgmt(request, iface->ap, data, len) : -RTOS_ENODEV;
}

// Events come from the driver, which calls net_radio_event.
static net_mgmt_event_callback *callbacks;

void net_radio_event(uint32_t event, bool ap, const void *info, size_t len) {
    net_if *iface = ap ? &sap_iface : &sta_iface;
    // A callback runs when its mask shares at least one bit with the event. `next` is read after
    // the handler returns, so a handler may delete its own callback, but the record must still
    // exist at that point.
    for (net_mgmt_event_callback *cb = callbacks; cb; cb = cb->next) {
        if (cb->event_mask & event) {
            cb->info = info;
            cb->info_length = len;
            cb->handler(cb, event, iface);
        }
    }
}

void net_mgmt_init_event_callback(net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler, uint32_t mask) {
    cb->next = nullptr;
    cb->handler = handler;
    cb->event_mask = mask;
    cb->info = nullptr;
    cb->info_length = 0;
}

void net_mgmt_add_event_callback(net_mgmt_event_callback *cb) {
    // `p` walks the links rather than the records, so an empty list and the tail are handled
    // alike. The walk also stops at `cb` itself, which makes a second add do nothing. `cb->next`
    // is not written here: the list ends properly because the init call left it null.
    net_mgmt_event_callback **p = &callbacks;
    while (*p && *p != cb) p = &(*p)->next;
    if (!*p) *p = cb;
}

void net_mgmt_del_event_callback(net_mgmt_event_callback *cb) {
    // Rewriting the link that leads to `cb` removes the head with no special case; a callback that
    // is not listed changes nothing.
    for (net_mgmt_event_callback **p = &callbacks; *p; p = &(*p)->next) {
        if (*p == cb) {
            *p = cb->next;
            return;
        }
    }
}

const char *net_hostname_get(void) { return hostname; }

int net_hostname_set(const char *host, size_t len) {
    // `len` leaves out the terminator, so a name of exactly NET_HOSTNAME_MAX_LEN still fits, and
    // `host` need not be terminated. A refused name leaves the old one in place.
    if (len > NET_HOSTNAME_MAX_LEN) return -RTOS_ENOMEM;
    memcpy(hostname, host, len);
    hostname[len] = '\0';
    return 0;
}

int net_icmp_ping(net_if *iface, const uint8_t address[4], int32_t timeout_ms) {
    // Without a driver the timeout is reported at once, not after `timeout_ms`.
    return driver ? driver->ping(iface->ap, address, timeout_ms) : -RTOS_ETIMEDOUT;
}

int net_time_get(int64_t *unix_seconds) {
    *unix_seconds = 0;
    return driver ? driver->time(unix_seconds) : -RTOS_EAGAIN;
}

// ---- sockets -----------------------------------------------------------------------------------

#define FORWARD(call) return driver ? driver->call : no_radio()

// FORWARD expands to the whole return statement. Without a driver the arguments are not used and
// no_radio sets errno and gives -1.
int zsock_socket(int family, int type, int proto) { FORWARD(socket(family, type, proto)); }
int zsock_bind(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen) { FORWARD(bind(sock, addr, addrlen)); }
int zsock_listen(int sock, int backlog) { FORWARD(listen(sock, backlog)); }
int zsock_accept(int sock, net_sockaddr *addr, socklen_t_rtos *addrlen) { FORWARD(accept(sock, addr, addrlen)); }
int zsock_connect(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen) {
    FORWARD(connect(sock, addr, addrlen));
}
ssize_t zsock_sendto(int sock, const void *buf, size_t len, int flags, const net_sockaddr *dest_addr,
                     socklen_t_rtos addrlen) {
    FORWARD(sendto(sock, buf, len, flags, dest_addr, addrlen));
}
ssize_t zsock_recvfrom(int sock, void *buf, size_t max_len, int flags, net_sockaddr *src_addr,
                       socklen_t_rtos *addrlen) {
    FORWARD(recvfrom(sock, buf, max_len, flags, src_addr, addrlen));
}
int zsock_setsockopt(int sock, int level, int optname, const void *optval, socklen_t_rtos optlen) {
    FORWARD(setsockopt(sock, level, optname, optval, optlen));
}
int zsock_getsockopt(int sock, int level, int optname, void *optval, socklen_t_rtos *optlen) {
    FORWARD(getsockopt(sock, level, optname, optval, optlen));
}
int zsock_fcntl(int sock, int cmd, int flags) { FORWARD(fcntl(sock, cmd, flags)); }
int zsock_shutdown(int sock, int how) { FORWARD(shutdown(sock, how)); }
int zsock_close(int sock) { FORWARD(close(sock)); }
int zsock_poll(zsock_pollfd *fds, int nfds, int timeout) {
    if (driver) return driver->poll(fds, nfds, timeout);
    // Sleeping out the timeout before reporting no ready sockets keeps a caller that polls in a
    // loop from spinning. A negative timeout is taken as 0.
    k_sleep(K_MSEC(timeout < 0 ? 0 : timeout));
    return 0;
}
int zsock_getaddrinfo(const char *host, const char *service, const zsock_addrinfo *hints, zsock_addrinfo **res) {
    *res = nullptr;
    // Failure here is a resolver code as the return value, not -1 with errno. `*res` is already
    // null by then, which zsock_freeaddrinfo accepts.
    return driver ? driver->getaddrinfo(host, service, hints, res) : DNS_EAI_AGAIN;
}
void zsock_freeaddrinfo(zsock_addrinfo *ai) {
    if (driver && ai) driver->freeaddrinfo(ai);
}

char *net_addr_ntop(int family, const void *src, char *dst, size_t size) {
    if (family != NET_AF_INET) return nullptr;
    const uint8_t *a = static_cast<const uint8_t *>(src);
    int n = snprintf(dst, size, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return n > 0 && size_t(n) < size ? dst : nullptr;
}
