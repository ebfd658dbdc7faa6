// The consoles beside the USB one that the console layer fans out to and reads from (the
// WebSocket client of the web workflow, the console terminal on a display, a board's own
// console) and the web workflow's part of the status line. Each is asked through these calls
// only, so a layer joins by filling them.
#pragma once

#include <stdint.h>

// The WebSocket client (web workflow).
bool websocket_connected(void);
uint32_t websocket_available(void);
char websocket_read_char(void);
void websocket_write(const char *text, uint32_t len);

// The console terminal on the primary display.
bool supervisor_terminal_started(void);
// Returns the bytes the terminal consumed; with no display it drops them all.
uint32_t supervisor_terminal_write(const char *text, uint32_t len);
// Blanks the terminal's one-line status area.
void supervisor_terminal_clear_status_bar(void);

// Whether boot.py left the USB console on (shared-module/usb_cdc).
bool usb_cdc_console_enabled(void);

// A board's own console (none on this board).
void board_serial_early_init(void);
void board_serial_init(void);
bool board_serial_connected(void);
uint32_t board_serial_bytes_available(void);
char board_serial_read(void);
void board_serial_write_substring(const char *text, uint32_t len);

// The web workflow's part of the status line: printed to the console; dirty when it would
// print something other than last time.
void supervisor_web_workflow_status(void);
bool supervisor_web_workflow_status_dirty(void);
