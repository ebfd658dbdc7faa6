// The chip's reset reason: the RTOS does not tell it on this board.
#include "shared-bindings/microcontroller/Processor.h"

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void) { return RESET_REASON_UNKNOWN; }
