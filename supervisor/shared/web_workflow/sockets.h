// The socket pool's side of the web workflow.
#pragma once

#include <stdint.h>

#include "supervisor/shared/web_workflow/connection.h"

// Opens (or keeps) the listening socket on `port` of every address; false when it cannot.
bool web_sockets_listen(uint16_t port, web_listener_t *out);
void web_sockets_close(void);
