// The board's few calls into the outside world that a test harness replaces by its own: the
// idle wait, the delay, the drive's mount and the restart. The normal builds link the real
// ones; on the host they are weak definitions, so that a harness (the fuzz targets) links its
// own under the same names as ordinary definitions, and the linker takes those. On the board
// they are ordinary definitions: nothing replaces them there.
#pragma once

#include <stdint.h>

#if defined(QLN_HOST)
#define QLN_REPLACEABLE __attribute__((weak))
#else
#define QLN_REPLACEABLE
#endif

// Where the board sleeps until an interrupt (console input, a timer) wakes it
// (ports/zephyr-qln/supervisor/port.cpp).
void port_idle_until_interrupt(void);
// Sleeps `ms` milliseconds running background work (supervisor/shared/tick.cpp).
void ks_hal_delay_ms(uint32_t ms);
// Mounts the drive, making it when allowed (supervisor/shared/filesystem.cpp).
bool filesystem_init(bool create_allowed, bool force_create);
// Restarts the board (rtos/host/system.cpp, rtos/bare/system.cpp).
[[noreturn]] void sys_reboot(int type);
