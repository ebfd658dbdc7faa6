// The other consoles as they are until their layers land: no WebSocket client (the display
// terminal is supervisor/shared/display.cpp), no console of the board's own, and no radio.
#include "supervisor/shared/serial_consoles.h"

#include "supervisor/shared/serial.h"

bool websocket_connected(void) { return false; }
uint32_t websocket_available(void) { return 0; }
char websocket_read_char(void) { return char(0xFF); }
void websocket_write(const char *, uint32_t) {}


void board_serial_early_init(void) {}
void board_serial_init(void) {}
bool board_serial_connected(void) { return false; }
uint32_t board_serial_bytes_available(void) { return 0; }
char board_serial_read(void) { return char(0xFF); }
void board_serial_write_substring(const char *, uint32_t) {}

// No radio yet: the status line says so, and that never changes.
void supervisor_web_workflow_status(void) { serial_write_compressed(KS_ERROR_TEXT("Wi-Fi: off")); }
bool supervisor_web_workflow_status_dirty(void) { return false; }
