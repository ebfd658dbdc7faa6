// The web workflow's connections over the socket pool: one listening socket, the connection
// being served and the console's, all static (no heap is needed to serve). Sockets are
// non-blocking; a receive that finds the end of the stream marks the socket unconnected.
#include "supervisor/shared/web_workflow/sockets.h"

#include "rtos_errno.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/socketpool/SocketPool.h"

namespace {

socketpool_socketpool_obj_t pool;
socketpool_socket_obj_t listening, active, console;
bool ready;


socketpool_socket_obj_t *sock(void *ctx) { return static_cast<socketpool_socket_obj_t *>(ctx); }

int result(ks_int_t n) {
    if (n >= 0) {
        return int(n);
    }
    if (n == -RTOS_EAGAIN) {
        return WEB_CONN_AGAIN;
    }
    return n == -RTOS_ENOTCONN ? WEB_CONN_CLOSED : int(n);
}

int conn_recv(void *ctx, uint8_t *buf, size_t len) { return result(socketpool_socket_recv_into(sock(ctx), buf, len)); }
int conn_send(void *ctx, const uint8_t *buf, size_t len) { return result(socketpool_socket_send(sock(ctx), buf, len)); }
bool conn_connected(void *ctx) {
    return !common_hal_socketpool_socket_get_closed(sock(ctx)) && common_hal_socketpool_socket_get_connected(sock(ctx));
}
void conn_nodelay(void *ctx, bool on) {
    int value = on;
    (void)common_hal_socketpool_socket_setsockopt(sock(ctx), SOCKETPOOL_IPPROTO_TCP, SOCKETPOOL_TCP_NODELAY, &value,
                                                  sizeof value);
}
void conn_close(void *ctx) { socketpool_socket_close(sock(ctx)); }
web_conn_t conn_adopt(void *ctx);

const web_conn_ops_t SOCKET_OPS = {conn_recv, conn_send, conn_connected, conn_nodelay, conn_close, conn_adopt};

web_conn_t conn_adopt(void *ctx) {
    socketpool_socket_close(&console);
    socketpool_socket_move(sock(ctx), &console);
    return {&SOCKET_OPS, &console};
}

bool accept(void *, web_conn_t *out) {
    if (common_hal_socketpool_socket_get_closed(&listening)) {
        return false;
    }
    socketpool_socket_close(&active);
    int rc = socketpool_socket_accept(&listening, nullptr, &active);
    if (rc == -RTOS_EBADF) {
        socketpool_socket_close(&listening);  // reopened at the next start
    }
    if (rc < 0) {
        return false;
    }
    active.timeout_ms = 0;
    *out = {&SOCKET_OPS, &active};
    return true;
}

}  // namespace

bool web_sockets_listen(uint16_t port, web_listener_t *out) {
    if (!ready) {
        pool.base.type = &socketpool_socketpool_type;
        socketpool_socket_reset(&listening, SOCKETPOOL_SOCK_STREAM);
        socketpool_socket_reset(&active, SOCKETPOOL_SOCK_STREAM);
        socketpool_socket_reset(&console, SOCKETPOOL_SOCK_STREAM);
        ready = true;
    }
    *out = {accept, nullptr};
    if (!common_hal_socketpool_socket_get_closed(&listening)) {
        return true;
    }
    if (!socketpool_socket(&pool, SOCKETPOOL_AF_INET, SOCKETPOOL_SOCK_STREAM, 0, &listening)) {
        return false;
    }
    listening.timeout_ms = 0;
    if (common_hal_socketpool_socket_bind(&listening, "", 0, port) != 0 ||
        common_hal_socketpool_socket_listen(&listening, 1) != 0) {
        socketpool_socket_close(&listening);
        return false;
    }
    return true;
}

void web_sockets_close(void) {
    if (ready) {
        socketpool_socket_close(&active);
        socketpool_socket_close(&listening);
    }
}
