// The connection the web workflow serves: a non-blocking byte stream behind a table of
// functions, so the HTTP server and the WebSocket console run the same over the socket pool
// on the board and over an in-memory peer in the tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

// recv and send give the bytes moved (> 0), WEB_CONN_CLOSED when the peer ended the stream
// (recv only), WEB_CONN_AGAIN when nothing can move now, or another negative error.
constexpr int WEB_CONN_CLOSED = 0;
constexpr int WEB_CONN_AGAIN = -11;

struct web_conn_t;

struct web_conn_ops_t {
    int (*recv)(void *ctx, uint8_t *buf, size_t len);
    int (*send)(void *ctx, const uint8_t *buf, size_t len);
    bool (*connected)(void *ctx);
    void (*set_nodelay)(void *ctx, bool on);
    void (*close)(void *ctx);
    // Moves the connection out of the server's hands into a record of its own (the console
    // keeps it while the server accepts the next one).
    web_conn_t (*adopt)(void *ctx);
};

// A null `ops` is a closed connection. Moving the record moves the connection.
struct web_conn_t {
    const web_conn_ops_t *ops;
    void *ctx;
};

inline bool web_conn_open(const web_conn_t *c) { return c->ops != nullptr && c->ops->connected(c->ctx); }
inline void web_conn_close(web_conn_t *c) {
    if (c->ops != nullptr) {
        c->ops->close(c->ctx);
        c->ops = nullptr;
    }
}

// Where new connections come from: fills `out` and returns true for each accepted peer.
struct web_listener_t {
    bool (*accept)(void *ctx, web_conn_t *out);
    void *ctx;
};

// Sends all of `buf` while the peer stays connected: would-block retries (waiting a little
// between tries), another error or ten seconds without progress gives up. With `flush` the
// bytes leave at once (TCP_NODELAY for this send). Returns whether everything went.
bool web_workflow_send_raw(web_conn_t *conn, bool flush, const void *buf, size_t len);

// The clock and the pause of the send loop; tests replace them.
extern uint64_t (*web_clock_ms)(void);
extern void (*web_pause_ms)(uint32_t ms);
