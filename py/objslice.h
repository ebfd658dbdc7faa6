// The slice object and its normalisation against a sequence length.
//
// A slice keeps its three parts exactly as given (None where a part was left out); only
// normalising turns them into machine integers, against one length at a time. Subscripts
// of types with KS_TYPE_FLAG_STACK_SLICE_OK may receive a slice that lives in the
// interpreter's frame, so no subscr slot may keep a slice it is given.
#pragma once

#include "py/obj.h"

struct ks_obj_slice_t {
    ks_obj_base_t base;  // ks_type_slice
    ks_obj_t start;
    ks_obj_t stop;
    ks_obj_t step;
};

// A slice normalised against a length: every bound lies in -1 … length and step is not 0.
struct ks_bound_slice_t {
    ks_int_t start;
    ks_int_t stop;
    ks_int_t step;
};

extern const ks_obj_type_t ks_type_slice;

ks_obj_t ks_obj_new_slice(ks_obj_t start, ks_obj_t stop, ks_obj_t step);

// The bounds of `slice` for a sequence of `length` items (at most 2^31 - 1), as
// slice.indices(length) gives them: ValueError for a zero step, TypeError for a part that
// is not an integer, OverflowError for one beyond 32 bits.
void ks_obj_slice_indices(ks_obj_t slice, size_t length, ks_bound_slice_t *bound);
