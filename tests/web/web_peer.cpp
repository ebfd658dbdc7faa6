/*
 * Plays the network for the web server: its receive, send and close operations work on strings and
 * flags of a peer that the test owns. The context pointer handed to the server is the peer or
 * listener itself, so whatever the board does shows at once in fields the test can read.
 */
#include "tests/web/web_peer.h"

#include <string.h>

uint64_t web_test_now_ms;

namespace {

web_peer_t *peer(void *ctx) { return static_cast<web_peer_t *>(ctx); }

int peer_recv(void *ctx, uint8_t *buf, size_t len) {
    web_peer_t *p = peer(ctx);
    size_t end = p->input.size() < p->available ? p->input.size() : p->available;
    if (p->read >= end) {
        // The end of the stream is reported only after all the input was read. Bytes held back by
        // `available` look like a stall, even with `peer_closed` set.
        if (p->peer_closed && p->read == p->input.size()) {
            p->connected = false;
            return WEB_CONN_CLOSED;
        }
        return WEB_CONN_AGAIN;
    }
    size_t n = end - p->read < len ? end - p->read : len;
    memcpy(buf, p->input.data() + p->read, n);
    p->read += n;
    if (p->on_read) {
        p->on_read(p->read);
    }
    return int(n);
}

int peer_send(void *ctx, const uint8_t *buf, size_t len) {
    peer(ctx)->output.append(reinterpret_cast<const char *>(buf), len);
    return int(len);
}

bool peer_connected(void *ctx) { return peer(ctx)->connected && !peer(ctx)->board_closed; }
void peer_nodelay(void *, bool) {}
void peer_close(void *ctx) { peer(ctx)->board_closed = true; }

// Declared ahead because the table and this function refer to each other.
web_conn_t peer_adopt(void *ctx);
const web_conn_ops_t PEER_OPS = {peer_recv, peer_send, peer_connected, peer_nodelay, peer_close, peer_adopt};
web_conn_t peer_adopt(void *ctx) { return {&PEER_OPS, ctx}; }

bool listener_accept(void *ctx, web_conn_t *out) {
    auto *l = static_cast<web_test_listener_t *>(ctx);
    if (l->pending.empty()) {
        return false;
    }
    *out = l->pending.front()->conn();
    l->pending.pop_front();
    return true;
}

}  // namespace

web_conn_t web_peer_t::conn() { return {&PEER_OPS, this}; }
web_listener_t web_test_listener_t::listener() { return {listener_accept, this}; }
