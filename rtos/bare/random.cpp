// Random numbers on bare metal: no entropy source is driven yet (the RP2040's ring-oscillator
// bit needs whitening before it may serve), so the secure source reports that it has none.
#include "rtos.h"

int sys_csrand_get(void *, size_t) { return -RTOS_ENOTSUP; }
