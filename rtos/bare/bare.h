// Internals of the bare-metal RTOS stand-in: Cortex-M system registers, interrupt masking, the
// wait loop every blocking call shares, and the few hooks each board folder (rp2040/, mps2/) provides.
//
// The stand-in is single-threaded. The firmware runs in thread mode on the one stack (MSP); device
// interrupts and the 10 kHz tick run at priority 0x80 and 0x40, and queued work runs in PendSV at the
// lowest priority, so it preempts the firmware as the RTOS's work-queue thread would. Blocking calls
// spin on WFI with PRIMASK set between the test and the sleep, so a wake-up cannot slip in between;
// the tick interrupt wakes them at least every tick to look at their deadline.
// Only ARMv6-M instructions are used: the same code runs on the board and on the emulated Cortex-M3.
#pragma once

#include "rtos.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace bare {

// ---- system control space (the same on ARMv6-M and ARMv7-M) ------------------------------------
inline volatile uint32_t &reg(uintptr_t address) { return *reinterpret_cast<volatile uint32_t *>(address); }

constexpr uintptr_t SYST_CSR = 0xE000E010, SYST_RVR = 0xE000E014, SYST_CVR = 0xE000E018;
constexpr uintptr_t NVIC_ISER = 0xE000E100, NVIC_ICER = 0xE000E180, NVIC_ICPR = 0xE000E280;
constexpr uintptr_t NVIC_IPR = 0xE000E400;
constexpr uintptr_t SCB_ICSR = 0xE000ED04, SCB_VTOR = 0xE000ED08, SCB_AIRCR = 0xE000ED0C;
constexpr uintptr_t SCB_CCR = 0xE000ED14, SCB_SHPR2 = 0xE000ED1C, SCB_SHPR3 = 0xE000ED20;

constexpr uint32_t ICSR_PENDSVSET = 1u << 28;
constexpr uint32_t AIRCR_SYSRESETREQ = (0x05FAu << 16) | (1u << 2);
constexpr uint32_t CCR_UNALIGN_TRP = 1u << 3;  // ARMv7-M only: fault unaligned accesses like the M0+

// Priorities: only the top two bits exist on the M0+, so these four are the whole range.
constexpr uint8_t PRIO_TICK = 0x40, PRIO_DEVICE = 0x80, PRIO_WORK = 0xC0;

// Exception number of PendSV in IPSR, which is where queued work runs.
constexpr uint32_t EXC_PENDSV = 14;

inline uint32_t ipsr() {
    uint32_t v;
    __asm__ volatile("mrs %0, ipsr" : "=r"(v));
    return v;
}

// PRIMASK save-and-disable; the key restores the previous state, so locks nest (irq.cpp: the
// RTOS's own irq_lock and irq_unlock, which the firmware calls too).
using ::irq_lock;
using ::irq_unlock;

struct IrqLock {
    uint32_t key = irq_lock();
    IrqLock() = default;
    IrqLock(const IrqLock &) = delete;
    ~IrqLock() { irq_unlock(key); }
};

inline void nvic_enable(unsigned irq, uint8_t priority) {
    // IPR is word-accessible only on ARMv6-M: read-modify-write the byte lane.
    volatile uint32_t &ipr = reg(NVIC_IPR + 4 * (irq / 4));
    unsigned shift = 8 * (irq % 4);
    ipr = (ipr & ~(0xFFu << shift)) | (uint32_t(priority) << shift);
    reg(NVIC_ICPR + 4 * (irq / 32)) = 1u << (irq % 32);
    reg(NVIC_ISER + 4 * (irq / 32)) = 1u << (irq % 32);
}
inline void nvic_disable(unsigned irq) { reg(NVIC_ICER + 4 * (irq / 32)) = 1u << (irq % 32); }

// ---- board hooks (rp2040/board.cpp, mps2/board.cpp) ---------------------------------------------
extern const uint32_t cpu_hz;
// A free-running 32-bit up-counter that keeps time, and its counts per kernel tick.
uint32_t board_counter();
extern const uint32_t counts_per_tick;
// Clocks, the console's pins and peripheral, alignment checking. Runs before static constructors.
void board_init();
// Console output, one byte; may buffer. Callable from interrupts.
void console_write(uint8_t byte);
// Pushes buffered console output out; called before every sleep and before the debug log writes.
void console_flush();
// Console input without blocking: a byte, or -1.
int console_read();
bool console_rx_ready();
void console_rx_irq(bool enable);
// Called by the board's console interrupt; runs the callback set through the UART API.
void console_isr();
// The debug log (printk).
void debug_write(const char *text, size_t length);
// A warm reset, or the emulator's end when it is configured to exit on reboot.
[[noreturn]] void board_reboot();
// Ends the emulated run with the given status, or halts the board.
[[noreturn]] void board_halt(int status);

// The unit's identity, the same 8 bytes at every start: on the board the flash chip's unique id.
constexpr size_t device_id_size = 8;
void board_device_id(uint8_t id[device_id_size]);

// The board's raw random bit for the secure source (entropy.h), or null where it has none (the
// emulator): random numbers are then refused, never made up.
struct entropy_bit_source;
const entropy_bit_source *board_entropy_source();

// The board's pin and bus devices (beside the console), in its folder; the emulator has none.
extern const device *const board_devices[];
extern const size_t board_device_count;

// The external flash chip, by offset from its start (the flash map in flash.cpp checks ranges
// and alignment first). Erase takes whole 4096-byte pages. 0 or a negative error number.
constexpr uint32_t flash_chip_size = 2 * 1024 * 1024;
constexpr uint32_t flash_page_size = 4096;
int board_flash_read(uint32_t offset, void *dst, size_t len);
int board_flash_write(uint32_t offset, const void *src, size_t len);
int board_flash_erase(uint32_t offset, size_t len);

// ---- kernel internals (kernel.cpp, timer_work.cpp) ---------------------------------------------
// Kernel ticks since tick_start(), brought up to date from the board's counter. Interrupts masked.
int64_t clock_now();

// Starts the SysTick interrupt at the kernel's tick rate.
void tick_start();
// Called from the tick interrupt when the earliest timer or delayed work item is due.
void timers_due(int64_t now);
// Earliest tick at which timers_due must run; INT64_MAX when nothing is armed.
extern volatile int64_t next_due;
void recompute_next_due();

// True while queued work runs in PendSV: the work item is thread code of the work queue.
extern volatile bool in_work;

// Absolute deadline of a relative timeout, INT64_MAX for ever. Call with interrupts masked.
inline int64_t deadline_of(k_timeout_t t) {
    return t.ticks == K_FOREVER_TICKS ? INT64_MAX : clock_now() + (t.ticks < 0 ? 0 : t.ticks);
}

// Runs `take` with interrupts masked until it returns true or the timeout passes; true when it
// succeeded. Interrupt code, and callers that already masked interrupts, get one attempt only,
// since nothing could change while they wait.
template <typename Take>
bool wait_until(Take take, k_timeout_t timeout) {
    uint32_t key = irq_lock();
    int64_t deadline = deadline_of(timeout);
    uint32_t exc = ipsr();
    bool can_wait = key == 0 && (exc == 0 || (in_work && exc == EXC_PENDSV));
    for (;;) {
        if (take()) break;
        if (!can_wait || clock_now() >= deadline) {
            irq_unlock(key);
            return false;
        }
        console_flush();
        // WFI wakes on a pending interrupt even with PRIMASK set; unmasking then runs it.
        __asm__ volatile("wfi" ::: "memory");
        irq_unlock(key);
        key = irq_lock();
    }
    irq_unlock(key);
    return true;
}

// Stops everything; on the emulator it ends the run with a failure status.
[[noreturn]] void fatal(const char *what);
// printk's formatter, also used for fault reports.
void vprintk(const char *fmt, va_list args);

}  // namespace bare
