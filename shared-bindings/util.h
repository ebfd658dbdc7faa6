// Helpers the hardware bindings share: the deinitialised check and buffer slices.
#pragma once

#include "py/argcheck.h"
#include "py/obj.h"

// The byte range of elements start to end of a buffer: a negative end counts from the end and
// an end past the length is the length; a negative start counts from the end and stays >= 0;
// end < start is empty. `flags` are KS_BUFFER_READ or KS_BUFFER_WRITE.
struct buffer_slice_t {
    uint8_t *data;
    size_t len;
};
buffer_slice_t buffer_slice(ks_obj_t buffer, ks_int_t start, ks_int_t end, unsigned flags);
