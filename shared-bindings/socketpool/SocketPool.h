// socketpool.SocketPool: the network stack of wifi.radio, and the functions of the port's
// socket layer that the bindings, the TLS sockets and the web workflow call.
#pragma once

#include "py/obj.h"

struct socketpool_socketpool_obj_t {
    ks_obj_base_t base;
};

extern const ks_obj_type_t socketpool_socketpool_type;

// The pool's own constants (Python's numbering; the RTOS numbers families differently).
enum : int {
    SOCKETPOOL_AF_INET = 2,
    SOCKETPOOL_AF_INET6 = 10,
    SOCKETPOOL_SOCK_STREAM = 1,
    SOCKETPOOL_SOCK_DGRAM = 2,
    SOCKETPOOL_SOCK_RAW = 3,
    SOCKETPOOL_SOL_SOCKET = 4095,
    SOCKETPOOL_SO_REUSEADDR = 4,
    SOCKETPOOL_TCP_NODELAY = 1,
    SOCKETPOOL_IPPROTO_IP = 0,
    SOCKETPOOL_IPPROTO_ICMP = 1,
    SOCKETPOOL_IPPROTO_TCP = 6,
    SOCKETPOOL_IPPROTO_UDP = 17,
    SOCKETPOOL_IPPROTO_IPV6 = 41,
    SOCKETPOOL_IPPROTO_RAW = 255,
    SOCKETPOOL_IP_MULTICAST_TTL = 5,
    SOCKETPOOL_EAI_NONAME = -2,
};

// `radio` must be wifi.radio (ValueError otherwise).
void common_hal_socketpool_socketpool_construct(socketpool_socketpool_obj_t *self, ks_obj_t radio);
// A list of (family, type, proto, canonname, (address, port)); gaierror when nothing resolves.
ks_obj_t common_hal_socketpool_getaddrinfo_raise(socketpool_socketpool_obj_t *self, const char *host, int port,
                                                 int family, int type, int proto, int flags);
// Checks a port: ValueError below 0 and above 65535.
int socketpool_validate_port(ks_int_t port);

// A negative RTOS result as OSError with the positive number (0 does nothing); the name goes to
// the debug log.
void raise_zephyr_error(int err);
// Requests a workflow background pass after 10 ms, from an RTOS work item.
void socketpool_socket_poll_resume(void);
