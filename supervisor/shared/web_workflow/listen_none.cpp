// The network's side of the web workflow on a build whose socket layer has not joined yet:
// no listening socket, so the workflow does not start and the status line says "Wi-Fi: off".
#include "supervisor/shared/web_workflow/web_workflow.h"

bool web_network_listen(uint16_t, web_listener_t *, const char **) { return false; }
