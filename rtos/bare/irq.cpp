// Interrupt masking for the firmware: PRIMASK saved, interrupts off, and the saved state put
// back, so nested pairs restore what their caller had.
#include "rtos/bare/bare.h"

unsigned int irq_lock(void) { return bare::irq_lock(); }

void irq_unlock(unsigned int key) { bare::irq_unlock(key); }
