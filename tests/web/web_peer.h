// An in-memory peer for the web workflow: what the client sends waits in `input` (handed out
// only up to `available`, so a test can make the peer stall), what the board sends collects
// in `output`. The clock is the test's.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>

#include "supervisor/shared/web_workflow/connection.h"

struct web_peer_t {
    std::string input;
    size_t read = 0;               // bytes of input the board has taken
    size_t available = SIZE_MAX;   // bytes of input sent so far
    bool peer_closed = false;      // after the input: the end of the stream
    bool connected = true;
    bool board_closed = false;
    std::string output;
    std::function<void(size_t)> on_read;  // after each recv, with `read`

    web_conn_t conn();
};

extern uint64_t web_test_now_ms;

// A listener that hands out the queued peers one at a time.
struct web_test_listener_t {
    std::deque<web_peer_t *> pending;
    web_listener_t listener();
};
