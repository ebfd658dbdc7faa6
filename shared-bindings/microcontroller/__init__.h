// The microcontroller module's calls into the port.
#pragma once

// Masks interrupts (and, outside interrupts, holds the RTOS's scheduler) until the matching
// enable; pairs nest, and only the outermost changes anything.
void common_hal_mcu_disable_interrupts(void);
// Ends the innermost disable; without one, the board restarts into safe mode (an interrupt error).
void common_hal_mcu_enable_interrupts(void);
