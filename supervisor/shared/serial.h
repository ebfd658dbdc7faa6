// The console: one logical text channel that goes to every place a user may be looking
// (the console terminal on a display, a WebSocket client, the USB serial console) and
// takes input from the first of them that has some. This layer never changes line
// endings: texts written with serial_write carry "\r\n" themselves, and the printers turn
// lone line feeds into "\r\n" before they get here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/misc.h"

void serial_early_init(void);
void serial_init(void);
// Somebody can see the console: a WebSocket client, a display showing it, the board's own
// console or the USB console, asked in that order.
bool serial_connected(void);
uint32_t serial_bytes_available(void);
// One input byte, or 0xFF when none waits (callers ask serial_bytes_available first).
char serial_read(void);
void serial_write(const char *text);
// Writes to every enabled output; returns the count the display terminal consumed (all of
// it when the terminal output is off).
uint32_t serial_write_substring(const char *text, uint32_t len);
// Switch the WebSocket and USB outputs, or the display terminal output, off (true) or on;
// each returns the previous setting. Only the status line turns them off, for one line.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);
// A message text, expanded and written with line-feed translation.
void serial_write_compressed(ks_rom_error_text_t msg);

// The interpreter's raw console write: the boot capture, then every output.
uint32_t ks_hal_stdout_tx_strn(const char *text, size_t len);
void ks_hal_stdout_tx_str(const char *text);
// The same with each line feed that is not preceded by a carriage return in this call
// sent as "\r\n".
void ks_hal_stdout_tx_strn_cooked(const char *text, size_t len);

// While boot.py runs, console output is also kept for boot_out.txt: at most 486 bytes, then
// "[truncated due to length]" and a line feed, 512 bytes in all.
void boot_output_start(void);
const char *boot_output_stop(size_t *len);
void boot_output_free(void);
