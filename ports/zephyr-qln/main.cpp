// The RTOS's entry into the firmware, in its main thread.
#include "main.h"
#include "rtos.h"

extern "C" int rtos_app_main(void) { return quillon_main(); }
