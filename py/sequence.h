// Helpers shared by every sequence type (list, tuple, str, bytes, the packed arrays and
// display groups): repetition, slice bounds and extraction, ordering comparison, and the
// `index` and `count` searches.
//
// Sizes never wrap: a repetition whose item count leaves 32 bits raises OverflowError,
// and slice walks count their items in unsigned arithmetic so that a huge step ends the
// walk instead of stepping past the sequence. Comparisons and searches may run Python
// code (`__eq__`, `__lt__`); the `_live` forms re-read the item pointer and length after
// every such call, for sequences that code can change under them (lists).
#pragma once

#include <stddef.h>

#include "py/obj.h"
#include "py/objslice.h"

// Writes `times` consecutive copies of the len × item_size bytes at `items` to `dest`.
void ks_seq_multiply(const void *items, size_t item_size, size_t len, size_t times, void *dest);
// len × times; OverflowError "small int overflow" when the product leaves 32 bits signed.
size_t ks_seq_multiply_len(size_t len, size_t times);

// Normalises `slice` against `len` and makes the bounds safe for a forward copy or walk
// (stop never before start, or just past it for a negative step). True when step is 1.
bool ks_seq_get_fast_slice_indexes(size_t len, ks_obj_t slice, ks_bound_slice_t *bound);
// The number of items a bound slice selects.
size_t ks_seq_slice_count(const ks_bound_slice_t *bound);
// A new list of the items that a bound slice from ks_seq_get_fast_slice_indexes selects.
ks_obj_t ks_seq_extract_slice(const ks_obj_t *items, const ks_bound_slice_t *bound);

// `op` is LESS, MORE, EQUAL, LESS_EQUAL or MORE_EQUAL; the result of comparing the two
// sequences item by item. Checks the native stack first (nested sequences recurse).
bool ks_seq_cmp_objs(ks_binary_op_t op, const ks_obj_t *items1, size_t len1, const ks_obj_t *items2, size_t len2);
bool ks_seq_cmp_bytes(ks_binary_op_t op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2);
// The same over storage that the comparison may change: items and lengths are read
// through the pointers at every step.
bool ks_seq_cmp_objs_live(ks_binary_op_t op, ks_obj_t *const *items1, const size_t *len1, ks_obj_t *const *items2,
                          const size_t *len2);

// seq.index(x[, start[, end]]) with args[0] the sequence itself (n_args counts it);
// ValueError "object not in sequence" when nothing matches.
ks_obj_t ks_seq_index_obj(const ks_obj_t *items, size_t len, size_t n_args, const ks_obj_t *args);
ks_obj_t ks_seq_count_obj(const ks_obj_t *items, size_t len, ks_obj_t value);
// The position of the first item in start … end − 1 equal to `value`, with start and end
// already clamped; re-reads the storage after every comparison. ValueError when none.
size_t ks_seq_find_live(ks_obj_t *const *items, const size_t *len, size_t start, size_t end, ks_obj_t value);
size_t ks_seq_count_live(ks_obj_t *const *items, const size_t *len, ks_obj_t value);
