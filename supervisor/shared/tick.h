// The supervisor's time in ticks of 1/1024 s, and the 1 ms background tick.
#pragma once

#include <stdint.h>

uint64_t supervisor_ticks_ms64(void);
uint32_t supervisor_ticks_ms32(void);
// Called every millisecond by the port's tick timer while the tick is enabled.
void supervisor_tick(void);
void supervisor_enable_tick(void);
void supervisor_disable_tick(void);
// Waits `ms` milliseconds, running background work meanwhile.
void ks_hal_delay_ms(uint32_t ms);
