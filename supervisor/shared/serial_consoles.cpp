// The other consoles as they are until their layers land: no console of the board's own. The
// display terminal is supervisor/shared/display.cpp; the WebSocket client and the Wi-Fi status
// are the web workflow's (supervisor/shared/web_workflow/).
#include "supervisor/shared/serial_consoles.h"

#include "supervisor/shared/serial.h"


void board_serial_early_init(void) {}
void board_serial_init(void) {}
bool board_serial_connected(void) { return false; }
uint32_t board_serial_bytes_available(void) { return 0; }
char board_serial_read(void) { return char(0xFF); }
void board_serial_write_substring(const char *, uint32_t) {}
