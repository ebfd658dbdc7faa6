// The console: every output the firmware writes to, and the inputs it reads from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/misc.h"

void serial_early_init(void);
void serial_init(void);
bool serial_connected(void);
uint32_t serial_bytes_available(void);
char serial_read(void);
void serial_write(const char *text);
uint32_t serial_write_substring(const char *text, uint32_t len);
void serial_write_compressed(ks_rom_error_text_t msg);

// The interpreter's console writes: raw, and with lone "\n" sent as "\r\n".
uint32_t ks_hal_stdout_tx_strn(const char *text, size_t len);
void ks_hal_stdout_tx_strn_cooked(const char *text, size_t len);

// While boot.py runs, console output is also kept for boot_out.txt.
void boot_output_start(void);
const char *boot_output_stop(size_t *len);
void boot_output_free(void);
