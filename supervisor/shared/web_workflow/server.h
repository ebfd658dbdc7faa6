// The HTTP server of the web workflow: one connection at a time, served a little at every
// background pass, never waiting for a peer. A request's bytes, and an upload's body, are read
// as they arrive; a peer that makes no progress for a while is dropped.
#pragma once

#include <stdint.h>

#include "supervisor/shared/web_workflow/connection.h"

struct web_server_config_t {
    web_listener_t listener;
    uint16_t port;
    const char *ip;  // dotted IPv4 address
};

// Starts serving on `config` (copied) with the API password (required).
bool web_server_start(const web_server_config_t *config, const char *password);
// Takes a new listener (after the network came back): drops the connection being served.
void web_server_restart(const web_server_config_t *config);
void web_server_stop(void);
bool web_server_running(void);
// One background pass: accept, read, answer; then the WebSocket client's input.
void web_server_poll(void);

// Time limits without progress: before and between request bytes, and for bodies.
constexpr uint32_t WEB_REQUEST_IDLE_MS = 5000;
constexpr uint32_t WEB_BODY_IDLE_MS = 10000;
