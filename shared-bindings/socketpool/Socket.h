// socketpool.Socket: a TCP or UDP socket of the RTOS, always non-blocking underneath; blocking
// and time-outs are waits in the firmware that keep background work and Ctrl-C alive.
//
// The internal functions (socketpool_socket_*) return negative RTOS error numbers and never
// raise, for the web workflow's static sockets; common_hal_* raise.
#pragma once

#include "py/obj.h"
#include "shared-bindings/socketpool/SocketPool.h"

constexpr uint32_t SOCKETPOOL_WAIT_FOREVER = 0xFFFFFFFFu;

struct socketpool_socket_obj_t {
    ks_obj_base_t base;
    int num;          // RTOS descriptor; -1 when closed
    int type;         // SOCKETPOOL_SOCK_*
    int family;       // the RTOS's IPv4 family
    int ipproto;
    bool connected;   // a stream connection is established
    socketpool_socketpool_obj_t *pool;
    uint32_t timeout_ms;  // SOCKETPOOL_WAIT_FOREVER, 0 (do not wait) or a limit
};

extern const ks_obj_type_t socketpool_socket_type;

// Opens an RTOS socket into a caller-owned object; false when out of sockets. Raises
// NotImplementedError for a family other than AF_INET.
bool socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type, int proto,
                       socketpool_socket_obj_t *sock);
// The same on the collected heap with a finaliser; RuntimeError "Out of sockets".
socketpool_socket_obj_t *common_hal_socketpool_socket(socketpool_socketpool_obj_t *pool, int family, int type,
                                                      int proto);

// A descriptor, or a negative error. `peer_out` (may be null) gets (address, port); `accepted`
// (may be null) receives the connection, and must then be closed by the caller.
int socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out, socketpool_socket_obj_t *accepted);
socketpool_socket_obj_t *common_hal_socketpool_socket_accept(socketpool_socket_obj_t *self, ks_obj_t *peer_out);
// Binding and listening: 0 or a negative error.
int common_hal_socketpool_socket_bind(socketpool_socket_obj_t *self, const char *host, size_t hostlen, int port);
int common_hal_socketpool_socket_listen(socketpool_socket_obj_t *self, int backlog);
void common_hal_socketpool_socket_connect(socketpool_socket_obj_t *self, const char *host, size_t hostlen, int port);
// Counts, or negative errors.
ks_int_t socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, size_t len);
ks_int_t socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, size_t len);
// Raising versions for Python.
ks_int_t common_hal_socketpool_socket_recv_into(socketpool_socket_obj_t *self, uint8_t *buf, size_t len);
ks_int_t common_hal_socketpool_socket_send(socketpool_socket_obj_t *self, const uint8_t *buf, size_t len);
void common_hal_socketpool_socket_sendall(socketpool_socket_obj_t *self, const uint8_t *buf, size_t len);
ks_int_t common_hal_socketpool_socket_recvfrom_into(socketpool_socket_obj_t *self, uint8_t *buf, size_t len,
                                                    ks_obj_t *peer_out);
ks_int_t common_hal_socketpool_socket_sendto(socketpool_socket_obj_t *self, const char *host, size_t hostlen,
                                             int port, const uint8_t *buf, size_t len);
void common_hal_socketpool_socket_settimeout(socketpool_socket_obj_t *self, uint32_t timeout_ms);
// 0 or a negative error; `value` of `optlen` bytes.
int common_hal_socketpool_socket_setsockopt(socketpool_socket_obj_t *self, int level, int optname,
                                            const void *value, size_t optlen);
bool common_hal_socketpool_readable(socketpool_socket_obj_t *self);
bool common_hal_socketpool_writable(socketpool_socket_obj_t *self);

void socketpool_socket_close(socketpool_socket_obj_t *self);
inline void common_hal_socketpool_socket_close(socketpool_socket_obj_t *self) { socketpool_socket_close(self); }
// Makes a static object a closed, unconnected socket of `type`.
void socketpool_socket_reset(socketpool_socket_obj_t *self, int type);
// Hands descriptor and state from `from` to `to`; `from` becomes closed and unconnected.
void socketpool_socket_move(socketpool_socket_obj_t *from, socketpool_socket_obj_t *to);
bool common_hal_socketpool_socket_get_closed(socketpool_socket_obj_t *self);
bool common_hal_socketpool_socket_get_connected(socketpool_socket_obj_t *self);
