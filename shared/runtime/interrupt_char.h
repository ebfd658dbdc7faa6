// The interrupt character: the console byte that stops running code with a
// KeyboardInterrupt. The executor arms it (Ctrl-C) only while code runs; at the prompt the
// same byte is an ordinary key.
#pragma once

// The armed byte, or -1 when none is armed. Read by the console's receive path, which runs
// outside the main thread: a plain int, written only by the main thread.
extern volatile int ks_interrupt_char;

void ks_hal_set_interrupt_char(int c);
// Whether an exception (the keyboard interrupt, a reload) is waiting to be raised.
bool ks_hal_is_interrupted(void);
