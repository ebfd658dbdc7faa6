// The web workflow as the supervisor sees it: started from the settings after boot.py and at
// every program start and end, served from a background callback.
#pragma once

#include <stdint.h>

#include "supervisor/shared/web_workflow/connection.h"

bool supervisor_start_web_workflow(void);
void supervisor_web_workflow_background(void *data);

// The network's part: a listening TCP socket on `port` of the board's address, its accepted
// connections served through `out`, and the board's address as text. False while the board
// has no network.
bool web_network_listen(uint16_t port, web_listener_t *out, const char **ip);
