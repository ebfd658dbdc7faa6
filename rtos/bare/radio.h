// The radio chip's driver as the bare-metal network services see it: one table of functions
// that the driver registers once it has loaded the chip's firmware. `ap` picks the
// access-point interface, else the station. Results are those of the RTOS calls they serve
// (0 or a negative error; the socket calls -1 with errno set).
#pragma once

#include "rtos.h"

enum net_radio_state : uint8_t { NET_RADIO_STATE_UP, NET_RADIO_STATE_CARRIER };

struct net_radio_driver_api {
    int (*if_up)(bool ap, bool up);
    bool (*if_state)(bool ap, net_radio_state state);
    void (*link_addr)(bool ap, uint8_t mac[WIFI_MAC_ADDR_LEN]);
    int (*ipv4_config)(bool ap, net_if_ipv4_config *config);
    int (*mgmt)(uint32_t request, bool ap, void *data, size_t len);
    int (*ping)(bool ap, const uint8_t address[4], int32_t timeout_ms);
    int (*time)(int64_t *unix_seconds);
    int (*socket)(int family, int type, int proto);
    int (*bind)(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen);
    int (*listen)(int sock, int backlog);
    int (*accept)(int sock, net_sockaddr *addr, socklen_t_rtos *addrlen);
    int (*connect)(int sock, const net_sockaddr *addr, socklen_t_rtos addrlen);
    ssize_t (*sendto)(int sock, const void *buf, size_t len, int flags, const net_sockaddr *dest_addr,
                      socklen_t_rtos addrlen);
    ssize_t (*recvfrom)(int sock, void *buf, size_t max_len, int flags, net_sockaddr *src_addr,
                        socklen_t_rtos *addrlen);
    int (*setsockopt)(int sock, int level, int optname, const void *optval, socklen_t_rtos optlen);
    int (*getsockopt)(int sock, int level, int optname, void *optval, socklen_t_rtos *optlen);
    int (*fcntl)(int sock, int cmd, int flags);
    int (*shutdown)(int sock, int how);
    int (*close)(int sock);
    int (*poll)(zsock_pollfd *fds, int nfds, int timeout);
    int (*getaddrinfo)(const char *host, const char *service, const zsock_addrinfo *hints, zsock_addrinfo **res);
    void (*freeaddrinfo)(zsock_addrinfo *ai);
};

// The driver's table; from then on the services forward to it.
void net_radio_register(const net_radio_driver_api *api);
// The driver's events, delivered to the registered management callbacks.
void net_radio_event(uint32_t event, bool ap, const void *info, size_t len);
