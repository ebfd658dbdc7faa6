// Fuzz target of the web workflow's two parsers of outside input. The first byte picks one:
// even, the bytes are an HTTP request served on the drive (password "secret"); odd, they are
// WebSocket frames from an attached console client. Oracles besides the sanitizers: every
// reply starts with a status line, the request record's fields stay terminated, and the
// console never holds more than its 16-byte window.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "extmod/vfs.h"
#include "supervisor/flash.h"
#include "supervisor/port.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/serial_consoles.h"
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/server.h"
#include "supervisor/shared/web_workflow/websocket.h"
#include "tests/web/web_peer.h"

void web_websocket_reset_for_test(void);

namespace {

uint64_t fuzz_clock() { return web_test_now_ms; }
void fuzz_pause(uint32_t ms) { web_test_now_ms += ms; }
web_test_listener_t listener;

void start_once() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    port_init();
    supervisor_flash_init();
    if (!filesystem_init(true, true)) {
        __builtin_trap();
    }
    web_clock_ms = fuzz_clock;
    web_pause_ms = fuzz_pause;
    web_server_config_t config = {listener.listener(), 80, "192.168.4.2"};
    if (!web_server_start(&config, "secret")) {
        __builtin_trap();
    }
}

void check_terminated(const char *field, size_t size) {
    if (memchr(field, '\0', size) == nullptr) {
        __builtin_trap();
    }
}

void fuzz_request(const uint8_t *data, size_t size) {
    web_request_t r = {};
    for (size_t i = 0; i < size; i++) {
        web_request_feed(&r, data[i]);
    }
    check_terminated(r.method, sizeof r.method);
    check_terminated(r.path, sizeof r.path);
    check_terminated(r.destination, sizeof r.destination);
    check_terminated(r.header_value, sizeof r.header_value);
    check_terminated(r.origin, sizeof r.origin);
    check_terminated(r.host, sizeof r.host);

    web_peer_t peer;
    peer.input.assign(reinterpret_cast<const char *>(data), size);
    peer.peer_closed = true;
    listener.pending.push_back(&peer);
    for (int i = 0; i < 200 && !peer.board_closed; i++) {
        web_server_poll();
        web_test_now_ms += 100;
    }
    if (!peer.board_closed && peer.output.find("101 Switching") == std::string::npos) {
        web_test_now_ms += WEB_BODY_IDLE_MS + 1;
        web_server_poll();
    }
    if (!peer.output.empty() && peer.output.compare(0, 9, "HTTP/1.1 ") != 0) {
        __builtin_trap();
    }
    web_websocket_reset_for_test();
}

void fuzz_frames(const uint8_t *data, size_t size) {
    web_peer_t peer;
    peer.input.assign(reinterpret_cast<const char *>(data), size);
    peer.peer_closed = true;
    web_conn_t conn = peer.conn();
    websocket_handoff(&conn);
    for (int i = 0; i < 10000 && websocket_connected(); i++) {
        uint32_t n = websocket_available();
        if (n > 16) {
            __builtin_trap();
        }
        for (uint32_t k = 0; k < n; k++) {
            (void)websocket_read_char();
        }
        websocket_write(reinterpret_cast<const char *>(data), uint32_t(size < 40 ? size : 40));
    }
    web_websocket_reset_for_test();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    start_once();
    if (data[0] % 2 == 0) {
        fuzz_request(data + 1, size - 1);
    } else {
        fuzz_frames(data + 1, size - 1);
    }
    return 0;
}
