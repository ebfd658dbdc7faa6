// The colour wheel of LED animations: red, green and blue fade into each other around 256 steps.
#pragma once

#include <stdint.h>

#include "py/obj.h"

// 0xRRGGBB for a position on the wheel, taken modulo 256 (negative positions count back from
// 256); a position that is not a finite number is position 0.
uint32_t common_hal_rainbowio_colorwheel(ks_float_t pos);
