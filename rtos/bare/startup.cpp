// Start-up: the vector table, the reset handler and the fault handlers.
//
// This file is compiled into the image itself, not into the RTOS library, so the vector table is
// always linked and it pulls in the handlers it names. Device interrupts are IRQn_Handler by number;
// all default to a handler that reports the stray interrupt and stops. A board defines its own in
// its board.cpp, which the reset handler always links (board_init), so the strong one wins.
//
// Reset order: mask interrupts, copy .data, zero .bss, point VTOR here, guard the stack, bring up
// the board (clocks, console), run the static constructors, start the 10 kHz tick, unmask, call the
// firmware.
//
// The stack guard is one MPU region without access rights right below the main stack (the M0+ and
// the M3 both have the MPU). Running over the stack's end faults on the first store into it; the
// HardFault still has room to stack its frame because the MPU is off at HardFault priority.
#include "rtos/bare/bare.h"

#include <string.h>

using namespace bare;

extern "C" {

// From the linker script (ports/zephyr-qln/boards/common/sections.ld).
extern char __stack_guard_start[], __main_stack_start[], __main_stack_end[];
extern char __data_start[], __data_end[], __data_load[];
extern char __bss_start[], __bss_end[];
extern void (*__preinit_array_start[])(void), (*__preinit_array_end[])(void);
extern void (*__init_array_start[])(void), (*__init_array_end[])(void);

[[noreturn]] void Reset_Handler(void);
void Default_Handler(void);
void HardFault_Handler(void);
void SysTick_Handler(void);
void PendSV_Handler(void);

#define QLN_WEAK_DEFAULT __attribute__((weak, alias("Default_Handler")))
void NMI_Handler(void) QLN_WEAK_DEFAULT;
void MemManage_Handler(void) QLN_WEAK_DEFAULT;
void BusFault_Handler(void) QLN_WEAK_DEFAULT;
void UsageFault_Handler(void) QLN_WEAK_DEFAULT;
void SVC_Handler(void) QLN_WEAK_DEFAULT;
void DebugMon_Handler(void) QLN_WEAK_DEFAULT;

// 32 interrupt lines: the board's 26 and the emulator's 32.
#define QLN_IRQ_LINES(X)                                                                                 \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17)  \
    X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31)
#define QLN_DECLARE_IRQ(n) void IRQ##n##_Handler(void) QLN_WEAK_DEFAULT;
QLN_IRQ_LINES(QLN_DECLARE_IRQ)

struct VectorTable {
    void *initial_sp;
    void (*exceptions[15])(void);  // exception numbers 1 to 15
    void (*irqs[32])(void);
};

#define QLN_IRQ_ENTRY(n) IRQ##n##_Handler,
__attribute__((section(".vectors"), used)) const VectorTable vector_table = {
    __main_stack_end,
    {
        Reset_Handler, NMI_Handler, HardFault_Handler, MemManage_Handler, BusFault_Handler,
        UsageFault_Handler, nullptr, nullptr, nullptr, nullptr, SVC_Handler, DebugMon_Handler, nullptr,
        PendSV_Handler, SysTick_Handler,
    },
    {QLN_IRQ_LINES(QLN_IRQ_ENTRY)},
};

static void guard_stack() {
    constexpr uintptr_t MPU_TYPE = 0xE000ED90, MPU_CTRL = 0xE000ED94, MPU_RNR = 0xE000ED98,
                        MPU_RBAR = 0xE000ED9C, MPU_RASR = 0xE000EDA0;
    if (((reg(MPU_TYPE) >> 8) & 0xFF) == 0) return;  // no MPU regions
    reg(MPU_RNR) = 0;
    reg(MPU_RBAR) = reinterpret_cast<uintptr_t>(__stack_guard_start);
    reg(MPU_RASR) = (1u << 28) | (7u << 1) | 1u;  // never execute, no access, 2^(7+1) bytes, enabled
    reg(MPU_CTRL) = (1u << 2) | 1u;               // the default map elsewhere; off for HardFault
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}

[[noreturn]] void Reset_Handler(void) {
    __asm__ volatile("cpsid i" ::: "memory");
    // Sizes through integers: the linker's symbols are distinct objects to the compiler.
    memcpy(__data_start, __data_load, uintptr_t(__data_end) - uintptr_t(__data_start));
    memset(__bss_start, 0, uintptr_t(__bss_end) - uintptr_t(__bss_start));
    reg(SCB_VTOR) = reinterpret_cast<uintptr_t>(&vector_table);
    guard_stack();

    board_init();
    for (auto **f = __preinit_array_start; f != __preinit_array_end; ++f) (**f)();
    for (auto **f = __init_array_start; f != __init_array_end; ++f) (**f)();

    tick_start();
    __asm__ volatile("cpsie i" ::: "memory");
    rtos_app_main();
    fatal("rtos_app_main returned");
}

void Default_Handler(void) {
    bare::irq_lock();
    printk("unexpected exception %u\n", unsigned(ipsr()));
    board_halt(1);
}

// The registers the processor stacked on entry to the fault.
struct FaultFrame {
    uint32_t r0, r1, r2, r3, r12, lr, pc, xpsr;
};

[[noreturn]] __attribute__((used)) void hard_fault_report(const FaultFrame *frame) {
    uintptr_t sp = reinterpret_cast<uintptr_t>(frame);
    if (sp < uintptr_t(__main_stack_start)) {
        printk("HardFault: the main stack ran over its end (sp 0x%08x)\n", unsigned(sp));
    } else if (sp > uintptr_t(__main_stack_end) - sizeof(FaultFrame)) {
        printk("HardFault: stack pointer 0x%08x is outside the main stack\n", unsigned(sp));
    } else {
        printk("HardFault: pc 0x%08x lr 0x%08x xpsr 0x%08x sp 0x%08x\n", unsigned(frame->pc),
               unsigned(frame->lr), unsigned(frame->xpsr), unsigned(sp));
    }
#if defined(QLN_BOARD_MPS2)
    // The emulator's ARMv7-M core says why (unaligned access is bit 24); the M0+ has no such register.
    printk("HardFault: cfsr 0x%08x hfsr 0x%08x\n", unsigned(reg(0xE000ED28)), unsigned(reg(0xE000ED2C)));
#endif
    board_halt(1);
}

// Finds the stacked frame and reports it. A stack pointer below the main stack means the stack ran
// over into the guard: the report then runs from the top of the stack, since the firmware's frames
// are of no use any more.
__attribute__((naked)) void HardFault_Handler(void) {
    __asm__ volatile(
        "movs r0, #4\n\t"
        "mov r1, lr\n\t"
        "tst r0, r1\n\t"
        "beq 1f\n\t"
        "mrs r0, psp\n\t"
        "b 2f\n"
        "1:\n\t"
        "mrs r0, msp\n"
        "2:\n\t"
        "ldr r1, =__main_stack_start\n\t"
        "cmp r0, r1\n\t"
        "bhs 3f\n\t"
        "ldr r1, =__main_stack_end\n\t"
        "mov sp, r1\n"
        "3:\n\t"
        "ldr r2, =hard_fault_report\n\t"
        "bx r2\n\t"
        ".ltorg\n");
}

}  // extern "C"
