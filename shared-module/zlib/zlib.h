// Inflating a whole buffer into a new bytearray, over the decoder of lib/inflate.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// wbits picks the framing: 16 or more gzip, negative raw DEFLATE, otherwise zlib. Raises
// ValueError(status) for bad or truncated data (-3) and a checksum mismatch (-4).
ks_obj_t common_hal_zlib_decompress(const uint8_t *data, size_t len, ks_int_t wbits);
