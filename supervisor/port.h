// The port layer: what the supervisor and the core need of the board, implemented over
// the RTOS services by ports/zephyr-qln/supervisor/port.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/seam.h"
#include "supervisor/shared/safe_mode.h"

safe_mode_t port_init(void);
void port_heap_init(void);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
// Bytes of the general allocator's pools in use (block sizes as the pool manager counts them).
size_t port_heap_get_used(void);
uint32_t port_get_saved_word(void);
void port_set_saved_word(uint32_t value);
bool port_boot_button_pressed(void);
[[noreturn]] void reset_cpu(void);
void port_wake_main_task(void);
// Supervisor ticks are 1/1024 s.
void port_interrupt_after_ticks(uint32_t ticks);
void port_idle_until_interrupt(void);
void port_task_sleep_ms(int ms);
uint64_t port_get_raw_ticks(uint8_t *subticks);
void port_enable_tick(void);
void port_disable_tick(void);

// Empty on this board.
void reset_port(void);
void reset_board(void);
void board_init(void);
void stack_init(void);
bool stack_ok(void);
void assert_heap_ok(void);
void reset_all_pins(void);
void init_rxtx_leds(void);
void port_boot_info(void);
void port_gc_collect(void);

// The chip's console (the first serial port).
void port_serial_early_init(void);
void port_serial_init(void);
bool port_serial_connected(void);
uint32_t port_serial_bytes_available(void);
char port_serial_read(void);
uint32_t port_serial_write_substring(const char *text, uint32_t len);
