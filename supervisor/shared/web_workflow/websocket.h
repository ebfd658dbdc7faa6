// The WebSocket console (RFC 6455): one client, taken over from the HTTP server after the
// upgrade, that reads and writes the console as text frames. The receiver is a resumable
// parser that never blocks: it keeps its place in a frame between calls and stops while its
// 16-byte input window is full, so TCP flow control holds back the rest.
#pragma once

#include "supervisor/shared/web_workflow/connection.h"

void websocket_init(void);
void websocket_handoff(web_conn_t *conn);
void websocket_background(void);
// The console's side (websocket_connected, _available, _read_char, _write) is declared in
// supervisor/shared/serial_consoles.h.
