// The WebSocket console. Frames from the client: byte 0's low four bits the opcode (FIN and
// the reserved bits are not looked at), byte 1 the mask bit and a 7-bit length (126: a 16-bit
// length follows, 127: a 64-bit one), then the 4-byte key of a masked frame, then the payload.
// Text and continuation frames feed the console; ping gets a pong and close a close reply
// with the same payload; pong, binary and reserved frames are read and dropped. A length
// above 2^31 - 1 closes with 1009, a control frame over 125 bytes with 1002.
//
// Frames to the client are final text frames without a mask. Console output is sent as
// UTF-8 always: a write that ends inside a character holds its first bytes back until the
// next write completes it, and bytes that cannot start or continue a character go as U+FFFD.
#include "supervisor/shared/web_workflow/websocket.h"

#include <string.h>

#include "py/runtime.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/status_bar.h"

namespace {

enum : uint8_t { OP_CONTINUATION = 0, OP_TEXT = 1, OP_CLOSE = 8, OP_PING = 9 };
constexpr uint16_t CLOSE_PROTOCOL_ERROR = 1002, CLOSE_TOO_BIG = 1009;
constexpr uint32_t MAX_PAYLOAD = 0x7FFFFFFF;
constexpr uint32_t INPUT_WINDOW = 16;

struct websocket_client_t {
    web_conn_t conn;
    uint8_t opcode;
    uint8_t frame_len;          // header bytes: 2 + extended length + 4 when masked
    uint8_t payload_len_size;   // 0, 2 or 8
    bool masked;
    bool reply_sent;            // the pong or close header of this control frame went out
    uint8_t mask[4];
    uint32_t frame_index;       // header bytes read, then frame_len + payload bytes read
    uint32_t payload_remaining;
    uint32_t length_high;       // the upper half of an 8-byte length, which must be 0
};

websocket_client_t client;
bool in_web_background;

// The input window: decoded bytes the console has not read.
struct {
    uint8_t buf[INPUT_WINDOW];
    uint32_t used, next_read;
} input;

void input_put(uint8_t b) {
    input.buf[(input.next_read + input.used) % INPUT_WINDOW] = b;
    input.used++;
}

int input_get() {
    if (input.used == 0) {
        return -1;
    }
    uint8_t b = input.buf[input.next_read];
    input.next_read = (input.next_read + 1) % INPUT_WINDOW;
    input.used--;
    return b;
}

// The bytes of an incomplete character at the end of the last write.
uint8_t held[3];
uint8_t held_len;

bool read_byte(uint8_t *b) { return client.conn.ops->recv(client.conn.ctx, b, 1) == 1; }

void send(bool flush, const void *buf, size_t len) { web_workflow_send_raw(&client.conn, flush, buf, len); }

void close_with(uint16_t status) {
    uint8_t frame[4] = {0x88, 2, uint8_t(status >> 8), uint8_t(status)};
    send(true, frame, sizeof frame);
    web_conn_close(&client.conn);
    supervisor_status_bar_request_update(true);
}

void start_frame() {
    client.frame_index = 0;
    client.reply_sent = false;
}

bool header_complete() { return client.frame_index >= client.frame_len; }

uint8_t unmask(uint8_t b) {
    return client.masked ? uint8_t(b ^ client.mask[(client.frame_index - client.frame_len) % 4]) : b;
}

// Reads as much of the header as has arrived; false when it stopped for want of bytes or
// closed the connection.
bool read_header() {
    uint8_t b;
    if (client.frame_index == 0) {
        if (!read_byte(&b)) {
            return false;
        }
        client.opcode = b & 0x0F;
        client.frame_index = 1;
    }
    if (client.frame_index == 1) {
        if (!read_byte(&b)) {
            return false;
        }
        client.masked = (b & 0x80) != 0;
        uint8_t len = b & 0x7F;
        client.payload_len_size = len == 126 ? 2 : len == 127 ? 8 : 0;
        client.payload_remaining = len < 126 ? len : 0;
        client.length_high = 0;
        client.frame_len = uint8_t(client.payload_len_size + (client.masked ? 6 : 2));
        client.frame_index = 2;
    }
    while (client.frame_index < uint32_t(client.payload_len_size) + 2) {
        if (!read_byte(&b)) {
            return false;
        }
        client.length_high = (client.length_high << 8) | (client.payload_remaining >> 24);
        client.payload_remaining = (client.payload_remaining << 8) | b;
        client.frame_index++;
    }
    while (client.frame_index < client.frame_len) {
        if (!read_byte(&b)) {
            return false;
        }
        client.mask[client.frame_index - (client.payload_len_size + 2)] = b;
        client.frame_index++;
    }
    if (client.length_high != 0 || client.payload_remaining > MAX_PAYLOAD) {
        close_with(CLOSE_TOO_BIG);
        return false;
    }
    if ((client.opcode & 0x8) && client.payload_remaining > 125) {
        close_with(CLOSE_PROTOCOL_ERROR);
        return false;
    }
    return true;
}

// Ping and close: the reply header once, then the payload echoed as it arrives.
bool control_frame() {
    if (!client.reply_sent) {
        uint8_t header[2] = {uint8_t(client.opcode == OP_CLOSE ? 0x88 : 0x8A), uint8_t(client.payload_remaining)};
        send(client.opcode == OP_CLOSE, header, 2);
        client.reply_sent = true;
    }
    uint8_t b;
    while (client.payload_remaining > 0 && read_byte(&b)) {
        b = unmask(b);
        send(false, &b, 1);
        client.frame_index++;
        client.payload_remaining--;
    }
    if (client.payload_remaining > 0) {
        return false;
    }
    bool closing = client.opcode == OP_CLOSE;
    start_frame();
    if (closing) {
        web_conn_close(&client.conn);
        supervisor_status_bar_request_update(true);
    }
    return !closing;
}

// Pong, binary and reserved frames: their payload is read and dropped.
bool skip_frame() {
    uint8_t b;
    while (client.payload_remaining > 0 && read_byte(&b)) {
        client.payload_remaining--;
    }
    if (client.payload_remaining > 0) {
        return false;
    }
    start_frame();
    return true;
}

// One byte of a text message into the input window; false when none waits.
bool text_byte() {
    if (client.payload_remaining == 0) {
        start_frame();
        return true;
    }
    uint8_t b;
    if (!read_byte(&b)) {
        return false;
    }
    b = unmask(b);
    client.frame_index++;
    if (--client.payload_remaining == 0) {
        start_frame();
    }
    if (b == ks_interrupt_char) {
        input.used = 0;
        ks_sched_keyboard_interrupt();
    } else {
        input_put(b);
    }
    return true;
}

bool step() {
    if (!header_complete() || client.frame_index < 2) {
        if (!read_header()) {
            return false;
        }
    }
    switch (client.opcode) {
        case OP_TEXT:
        case OP_CONTINUATION:
            return text_byte();
        case OP_CLOSE:
        case OP_PING:
            return control_frame();
        default:
            return skip_frame();
    }
}

// ---- output ----------------------------------------------------------------------------

// Length of the UTF-8 sequence a lead byte starts (0: not a lead byte).
uint32_t sequence_length(uint8_t b) {
    return b < 0x80 ? 1 : (b & 0xE0) == 0xC0 && b >= 0xC2 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 && b <= 0xF4 ? 4 : 0;
}

bool valid_sequence(const uint8_t *s, uint32_t n) {
    for (uint32_t i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80) {
            return false;
        }
    }
    if (n == 3) {  // no overlong forms, no surrogates
        return !(s[0] == 0xE0 && s[1] < 0xA0) && !(s[0] == 0xED && s[1] >= 0xA0);
    }
    if (n == 4) {
        return !(s[0] == 0xF0 && s[1] < 0x90) && !(s[0] == 0xF4 && s[1] >= 0x90);
    }
    return true;
}

const uint8_t REPLACEMENT[3] = {0xEF, 0xBF, 0xBD};

// Walks `held` followed by `text`, either counting the frame's payload bytes or sending them;
// the bytes of an incomplete last character are left for the next write, in *tail_len.
struct utf8_walk_t {
    const uint8_t *text;
    uint32_t len;
    uint8_t prefix[3];
    uint32_t prefix_len;
    uint32_t tail_start;  // index in the joined input where the held-back tail starts

    uint8_t at(uint32_t i) const { return i < prefix_len ? prefix[i] : text[i - prefix_len]; }
    uint32_t total() const { return prefix_len + len; }
};

uint32_t walk(utf8_walk_t *w, bool emit) {
    uint32_t out = 0, i = 0, run_start = 0, n = w->total();
    auto flush_run = [&](uint32_t end) {
        if (emit) {
            for (uint32_t k = run_start; k < end && k < w->prefix_len; k++) {
                uint8_t b = w->at(k);
                send(false, &b, 1);
            }
            uint32_t from = run_start > w->prefix_len ? run_start : w->prefix_len;
            if (end > from) {
                send(false, w->text + (from - w->prefix_len), end - from);
            }
        }
    };
    while (i < n) {
        uint8_t seq[4];
        seq[0] = w->at(i);
        uint32_t len = sequence_length(seq[0]);
        if (len > 1 && i + len > n) {
            // An incomplete character at the end: hold it back if what came so far fits.
            bool prefix_ok = true;
            for (uint32_t k = 1; k < n - i; k++) {
                prefix_ok = prefix_ok && (w->at(i + k) & 0xC0) == 0x80;
            }
            if (prefix_ok) {
                break;
            }
        }
        for (uint32_t k = 1; k < len && i + k < n; k++) {
            seq[k] = w->at(i + k);
        }
        if (len == 0 || i + len > n || !valid_sequence(seq, len)) {
            flush_run(i);
            if (emit) {
                send(false, REPLACEMENT, 3);
            }
            out += 3;
            i++;
            run_start = i;
            continue;
        }
        out += len;
        i += len;
    }
    flush_run(i);
    w->tail_start = i;
    return out;
}

}  // namespace

void web_websocket_reset_for_test(void);
void web_websocket_reset_for_test(void) {
    client = {};
    input.used = 0;
    held_len = 0;
    in_web_background = false;
}

void websocket_init(void) {
    client.conn = {};
    input.used = 0;
    input.next_read = 0;
}

void websocket_handoff(web_conn_t *conn) {
    web_conn_close(&client.conn);
    client.conn = conn->ops->adopt(conn->ctx);
    conn->ops = nullptr;
    client.opcode = 0;
    client.frame_len = 2;
    start_frame();
    held_len = 0;
    supervisor_status_bar_request_update(true);
}

bool websocket_connected(void) { return web_conn_open(&client.conn); }

void websocket_background(void) {
    if (!websocket_connected() || in_web_background) {
        return;
    }
    in_web_background = true;
    while (input.used < INPUT_WINDOW && client.conn.ops != nullptr && step()) {
    }
    in_web_background = false;
}

uint32_t websocket_available(void) {
    if (!websocket_connected()) {
        return 0;
    }
    websocket_background();
    return input.used;
}

char websocket_read_char(void) {
    websocket_background();
    int b = input_get();
    return b < 0 ? char(0xFF) : char(b);
}

void websocket_write(const char *text, uint32_t len) {
    if (!websocket_connected()) {
        return;
    }
    utf8_walk_t w = {reinterpret_cast<const uint8_t *>(text), len, {}, held_len, 0};
    memcpy(w.prefix, held, held_len);
    uint32_t payload = walk(&w, false);
    uint32_t tail_start = w.tail_start;
    if (payload > 0) {
        uint8_t header[10] = {0x81};
        size_t header_len = 2;
        if (payload < 126) {
            header[1] = uint8_t(payload);
        } else if (payload <= 0xFFFF) {
            header[1] = 126;
            header[2] = uint8_t(payload >> 8);
            header[3] = uint8_t(payload);
            header_len = 4;
        } else {
            header[1] = 127;
            for (int k = 0; k < 4; k++) {
                header[6 + k] = uint8_t(payload >> (24 - 8 * k));
            }
            header_len = 10;
        }
        send(false, header, header_len);
        walk(&w, true);
    }
    held_len = uint8_t(w.total() - tail_start);
    for (uint32_t k = 0; k < held_len; k++) {
        held[k] = w.at(tail_start + k);
    }
}
