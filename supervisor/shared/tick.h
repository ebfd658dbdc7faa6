// The supervisor's time in ticks of 1/1024 s, and the 1 ms background tick.
#pragma once

#include <stdint.h>

uint64_t supervisor_ticks_ms64(void);
uint32_t supervisor_ticks_ms32(void);
// Called every millisecond by the port's tick timer while the tick is enabled.
void supervisor_tick(void);
// Counted requests for the 1 ms tick: the first starts the port's timer, the last stops it.
void supervisor_enable_tick(void);
void supervisor_disable_tick(void);
int supervisor_tick_enable_count(void);
// Waits `ms` milliseconds, running background work meanwhile; ends early when an exception
// becomes pending (the caller's next check raises it).
void ks_hal_delay_ms(uint32_t ms);
// The sub-tick (1/32 768 s) at which a delay of `ms` from `now_subticks` ends.
uint64_t supervisor_delay_end_subticks(uint64_t now_subticks, uint32_t ms);
