// Safe mode: why the firmware refuses to run the user's code, and its report.
#pragma once

#include <stdint.h>

typedef enum : uint8_t {
    SAFE_MODE_NONE = 0,
    SAFE_MODE_BROWNOUT,
    SAFE_MODE_FLASH_WRITE_FAIL,
    SAFE_MODE_GC_ALLOC_OUTSIDE_VM,
    SAFE_MODE_HARD_FAULT,
    SAFE_MODE_INTERRUPT_ERROR,
    SAFE_MODE_MANUAL,
    SAFE_MODE_NLR_JUMP_FAIL,
    SAFE_MODE_NO_QUILLON,
    SAFE_MODE_NO_HEAP,
    SAFE_MODE_PROGRAMMATIC,
    SAFE_MODE_SAFEMODE_PY_ERROR,
    SAFE_MODE_SDK_FATAL_ERROR,
    SAFE_MODE_STACK_OVERFLOW,
    SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO,
    SAFE_MODE_USB_TOO_MANY_ENDPOINTS,
    SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES,
    SAFE_MODE_USER,
    SAFE_MODE_WATCHDOG,
} safe_mode_t;

// The saved word carries a reason across a warm reset: 0xAD in bits 31..24, 0xAF in 7..0.
constexpr uint32_t SAFE_MODE_GUARD = 0xAD0000AF;
constexpr uint32_t SAFE_MODE_GUARD_MASK = 0xFF0000FF;

safe_mode_t get_safe_mode(void);
void set_safe_mode(safe_mode_t reason);
safe_mode_t wait_for_safe_mode_reset(void);
void safe_mode_on_next_reset(safe_mode_t reason);
[[noreturn]] void reset_into_safe_mode(safe_mode_t reason);
void print_safe_mode_message(safe_mode_t reason);
// The report as print_safe_mode_message writes it to the console.
struct ks_print_t;
void safe_mode_print_report(const ks_print_t *print, safe_mode_t reason);
