// Safe mode: the start-up check for a requested reason, going into safe mode through a
// warm reset, and the report printed in the wait after a program.
#include "supervisor/shared/safe_mode.h"

#include "rtos.h"
#include "py/misc.h"
#include "py/print.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "supervisor/port.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

// Carries a safe mode reason across a warm reset in the port's saved word, and holds the current
// reason here in RAM. reset_into_safe_mode packs the reason into the word and resets; at the next
// start wait_for_safe_mode_reset unpacks it, cancels the request and records it here. Until that
// call or set_safe_mode, get_safe_mode answers SAFE_MODE_NONE. The report functions work only from
// the reason passed to them.
static safe_mode_t current_safe_mode = SAFE_MODE_NONE;

static const char ISSUE_TRACKER[] = "https://wrenfield.org/quillon/issues";

safe_mode_t get_safe_mode(void) { return current_safe_mode; }
// Changes the RAM copy only; the saved word, and so the next start, is unaffected.
void set_safe_mode(safe_mode_t reason) { current_safe_mode = reason; }

// The reason goes in bits 15..8, between the guard bytes: SAFE_MODE_USER is 17 (0x11), which gives
// 0xAD0011AF.
static uint32_t guarded(safe_mode_t reason) { return SAFE_MODE_GUARD | (uint32_t(reason) << 8); }

safe_mode_t wait_for_safe_mode_reset(void) {
    uint32_t saved = port_get_saved_word();
    safe_mode_t reason = safe_mode_t((saved >> 8) & 0xFF);
    // Both guard bytes must match, because the word may hold anything when no reason was stored.
    if ((saved & SAFE_MODE_GUARD_MASK) == SAFE_MODE_GUARD && reason != SAFE_MODE_NONE) {
        // The bare guard decodes as SAFE_MODE_NONE, so the request is used up and the following
        // reset starts normally.
        port_set_saved_word(SAFE_MODE_GUARD);
        current_safe_mode = reason;
        return reason;
    }
    current_safe_mode = SAFE_MODE_NONE;

    // A reset during the first second after these starts asks for safe mode next time.
    mcu_reset_reason_t why = common_hal_mcu_processor_get_reset_reason();
    // After any other reset cause there is no one-second wait and the saved word stays as it was.
    if (why != RESET_REASON_POWER_ON && why != RESET_REASON_SOFTWARE && why != RESET_REASON_RESET_PIN &&
        why != RESET_REASON_UNKNOWN) {
        return SAFE_MODE_NONE;
    }
    // Stored before the wait begins, since a reset inside the window leaves no chance to store it
    // afterwards.
    port_set_saved_word(guarded(SAFE_MODE_USER));
    uint64_t start = supervisor_ticks_ms64();
    while (supervisor_ticks_ms64() - start < 1000) {
        if (port_boot_button_pressed()) {
            return SAFE_MODE_USER;
        }
        port_task_sleep_ms(10);
    }
    // The window passed without a reset, so the request is withdrawn; the old word held no valid
    // reason, or the first branch would have returned.
    port_set_saved_word(saved);
    return SAFE_MODE_NONE;
}

void safe_mode_on_next_reset(safe_mode_t reason) { port_set_saved_word(guarded(reason)); }

void reset_into_safe_mode(safe_mode_t reason) {
    // Stops a reset loop: a second failure while already in safe mode halts here instead of
    // resetting again. SAFE_MODE_NONE and SAFE_MODE_BROWNOUT, on either side, still take the reset
    // path.
    if (current_safe_mode > SAFE_MODE_BROWNOUT && reason > SAFE_MODE_BROWNOUT) {
        printk("Already in safe mode\n");
        printk("Reason: %d\n", int(reason));
        printk("Current safe mode: %d\n", int(current_safe_mode));
        for (;;) {
            k_sleep(K_FOREVER);  // idle until a hardware reset
        }
    }
    safe_mode_on_next_reset(reason);
    reset_cpu();
}

// Every cause other than the failed NLR jump is reported as a heap allocation outside the VM.
void ks_fatal_reset(ks_fatal_t why) {
    reset_into_safe_mode(why == KS_FATAL_NLR_JUMP_FAIL ? SAFE_MODE_NLR_JUMP_FAIL : SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
}

// The reason texts; a crash reason's text follows the crash header.
struct safe_mode_text_t {
    // Also selects the closing request to file an issue.
    bool crash;
    ks_rom_error_text_t text;
};

static safe_mode_text_t safe_mode_text(safe_mode_t reason) {
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            return {false, KS_ERROR_TEXT("Power dipped. Make sure you are providing enough power.")};
        case SAFE_MODE_FLASH_WRITE_FAIL: return {true, KS_ERROR_TEXT("Failed to write internal flash.")};
        case SAFE_MODE_GC_ALLOC_OUTSIDE_VM: return {true, KS_ERROR_TEXT("Heap allocation when VM not running.")};
        case SAFE_MODE_HARD_FAULT: return {true, KS_ERROR_TEXT("Hard fault: memory access or instruction error.")};
        case SAFE_MODE_INTERRUPT_ERROR: return {true, KS_ERROR_TEXT("Interrupt error.")};
        case SAFE_MODE_NLR_JUMP_FAIL: return {true, KS_ERROR_TEXT("NLR jump failed. Likely memory corruption.")};
        case SAFE_MODE_NO_QUILLON: return {false, KS_ERROR_TEXT("QUILLON drive could not be found or created.")};
        case SAFE_MODE_NO_HEAP: return {true, KS_ERROR_TEXT("Unable to allocate to the heap.")};
        case SAFE_MODE_PROGRAMMATIC:
            return {false, KS_ERROR_TEXT("The `microcontroller` module was used to boot into safe mode.")};
        case SAFE_MODE_SDK_FATAL_ERROR: return {true, KS_ERROR_TEXT("Third-party firmware fatal error.")};
        case SAFE_MODE_STACK_OVERFLOW: return {false, KS_ERROR_TEXT("Stack overflow. Increase stack size.")};
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            return {false, KS_ERROR_TEXT("Boot device must be first (interface #0).")};
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            return {false, KS_ERROR_TEXT("USB devices need more endpoints than are available.")};
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            return {false, KS_ERROR_TEXT("USB devices specify too many interface names.")};
        case SAFE_MODE_USER: return {false, KS_ERROR_TEXT("You pressed the reset button during boot.")};
        case SAFE_MODE_WATCHDOG: return {false, KS_ERROR_TEXT("Internal watchdog timer expired.")};
        default: return {true, KS_ERROR_TEXT("Unknown reason.")};  // MANUAL, SAFEMODE_PY_ERROR, above 18
    }
}

void safe_mode_print_report(const ks_print_t *print, safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    ks_cprintf(print, KS_ERROR_TEXT("\r\nYou are in safe mode because:\r\n"));
    safe_mode_text_t t = safe_mode_text(reason);
    if (t.crash) {
        ks_cprintf(print, KS_ERROR_TEXT("Quillon core code crashed hard. Whoops!\r\n"));
    }
    // %S expands the compressed message text, as in serial_write_compressed.
    ks_printf(print, "%S", t.text);
    if (t.crash) {
        ks_cprintf(print, KS_ERROR_TEXT("\r\nPlease file an issue with your program at "));
        ks_print_str(print, ISSUE_TRACKER);
    }
    ks_cprintf(print, KS_ERROR_TEXT("\r\nPress reset to exit safe mode.\r\n"));
}

void print_safe_mode_message(safe_mode_t reason) { safe_mode_print_report(&ks_sys_stdout_print, reason); }
