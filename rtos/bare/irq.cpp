// Interrupt masking, for the firmware and the rest of this layer: PRIMASK saved, interrupts
// off, and the saved state put back, so nested pairs restore what their caller had.
#include "rtos/bare/bare.h"

unsigned int irq_lock(void) {
    unsigned int key;
    __asm__ volatile("mrs %0, primask\n\tcpsid i" : "=r"(key)::"memory");
    return key;
}

void irq_unlock(unsigned int key) { __asm__ volatile("msr primask, %0" ::"r"(key) : "memory"); }
