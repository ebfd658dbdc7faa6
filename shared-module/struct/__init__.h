// Packed binary records described by a format string: the format walk, the record size and
// the packing and unpacking cores that the struct bindings call. The element codes and
// their value codecs are the packed arrays' (py/binary.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The record size in bytes; SIZE_MAX stands for every size beyond the address range, which
// fits no buffer.
size_t shared_modules_struct_calcsize(ks_obj_t fmt);
// Writes the record at `p` (RuntimeError "Buffer too small" unless it fits before `end`).
void shared_modules_struct_pack(ks_obj_t fmt, uint8_t *p, const uint8_t *end, size_t n_values,
                                const ks_obj_t *values);
// A tuple of the record's values read at `p`; with `exact` the data must end where the
// record does.
ks_obj_t shared_modules_struct_unpack(ks_obj_t fmt, const uint8_t *p, const uint8_t *end, bool exact);
