// range: the lazy sequence of integers start, start + step, … short of stop, and its
// iterator.
//
// The three numbers are 32-bit machine integers and step is never 0. Lengths, items and
// slices are worked out in 64 bits, so ranges near the 32-bit limits give exact answers
// (or OverflowError where a length cannot be a small integer), and the iterator stops
// instead of wrapping past the end.
#pragma once

#include "py/obj.h"

struct ks_obj_range_t {
    ks_obj_base_t base;  // ks_type_range
    ks_int_t start;
    ks_int_t stop;
    ks_int_t step;
};

// Built in the caller's iterator buffer.
struct ks_obj_range_it_t {
    ks_obj_base_t base;  // ks_type_range_it
    ks_int_t cur;
    ks_int_t stop;
    ks_int_t step;
};
static_assert(sizeof(ks_obj_range_it_t) <= sizeof(ks_obj_iter_buf_t));

extern const ks_obj_type_t ks_type_range;
extern const ks_obj_type_t ks_type_range_it;
