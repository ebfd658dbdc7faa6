// Repetition, slice walks, ordering comparison and searching for every sequence type.
//
// The object comparisons and searches work through pointers to the storage and length
// so that a list can pass its own fields: Python code run by a comparison may grow,
// shrink or reallocate the list, and every read then goes to the storage the list owns
// at that moment, never past its current length.
#include "py/sequence.h"

#include <string.h>

#include "py/objlist.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// ---- repetition ------------------------------------------------------------------------------

// One copy, then the filled part doubles: log2(times) block copies instead of `times`.
// The caller sized `dest` with ks_seq_multiply_len, so the total does not wrap.
void ks_seq_multiply(const void *items, size_t item_size, size_t len, size_t times, void *dest) {
    size_t block = item_size * len, total = block * times;
    if (total == 0) {
        return;
    }
    uint8_t *out = static_cast<uint8_t *>(dest);
    memcpy(out, items, block);
    for (size_t filled = block; filled < total;) {
        size_t chunk = filled < total - filled ? filled : total - filled;
        memcpy(out + filled, out, chunk);
        filled += chunk;
    }
}

size_t ks_seq_multiply_len(size_t len, size_t times) {
    ks_int_t product;
    if (__builtin_mul_overflow(ks_int_t(len), ks_int_t(times), &product) || ks_int_t(len) < 0 || ks_int_t(times) < 0) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("small int overflow"));
    }
    return size_t(product);
}

// ---- slices ----------------------------------------------------------------------------------

bool ks_seq_get_fast_slice_indexes(size_t len, ks_obj_t slice, ks_bound_slice_t *bound) {
    ks_obj_slice_indices(slice, len, bound);
    if (bound->step < 0) {
        // Walks from start down to stop, inclusive, stay inside the sequence.
        bound->stop = bound->stop + 1 < bound->start + 1 ? bound->stop + 1 : bound->start + 1;
    } else if (bound->stop < bound->start) {
        bound->stop = bound->start;
    }
    return bound->step == 1;
}

// Counted in unsigned arithmetic: start and stop lie in -1 … 2^31 - 1, so their distance
// fits, and a step beyond the distance gives one item instead of a wrapped index.
size_t ks_seq_slice_count(const ks_bound_slice_t *bound) {
    if (bound->step > 0) {
        ks_uint_t span = ks_uint_t(bound->stop) - ks_uint_t(bound->start);
        return bound->stop <= bound->start ? 0 : (span - 1) / ks_uint_t(bound->step) + 1;
    }
    if (bound->stop > bound->start) {
        return 0;
    }
    ks_uint_t span = ks_uint_t(bound->start) - ks_uint_t(bound->stop);
    return span / (0u - ks_uint_t(bound->step)) + 1;
}

ks_obj_t ks_seq_extract_slice(const ks_obj_t *items, const ks_bound_slice_t *bound) {
    size_t n = ks_seq_slice_count(bound);
    ks_obj_t out = ks_obj_new_list(n, nullptr);
    ks_obj_t *dest = KS_OBJ_TO_PTR<ks_obj_list_t>(out)->items;
    // Every position visited is an item, so stepping n - 1 times never overflows.
    ks_int_t at = bound->start;
    for (size_t i = 0; i < n; i++) {
        dest[i] = items[at];
        if (i + 1 < n) {
            at += bound->step;
        }
    }
    return out;
}

// ---- comparison ------------------------------------------------------------------------------

// LESS and LESS_EQUAL become MORE and MORE_EQUAL with the operands swapped; true when the
// caller must swap.
static bool normalise_order(ks_binary_op_t *op) {
    if (*op == KS_BINARY_OP_LESS) {
        *op = KS_BINARY_OP_MORE;
        return true;
    }
    if (*op == KS_BINARY_OP_LESS_EQUAL) {
        *op = KS_BINARY_OP_MORE_EQUAL;
        return true;
    }
    return false;
}

// The answer when the common part compares equal.
static bool cmp_by_length(ks_binary_op_t op, size_t len_a, size_t len_b) {
    if (len_a == len_b) {
        return op == KS_BINARY_OP_EQUAL || op == KS_BINARY_OP_MORE_EQUAL;
    }
    return op != KS_BINARY_OP_EQUAL && len_a > len_b;
}

bool ks_seq_cmp_bytes(ks_binary_op_t op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2) {
    if (op == KS_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    if (normalise_order(&op)) {
        const uint8_t *d = data1;
        data1 = data2;
        data2 = d;
        size_t l = len1;
        len1 = len2;
        len2 = l;
    }
    size_t common = len1 < len2 ? len1 : len2;
    int r = common == 0 ? 0 : memcmp(data1, data2, common);  // an empty array's storage is null
    if (r != 0) {
        return op != KS_BINARY_OP_EQUAL && r > 0;
    }
    return cmp_by_length(op, len1, len2);
}

bool ks_seq_cmp_objs_live(ks_binary_op_t op, ks_obj_t *const *items1, const size_t *len1, ks_obj_t *const *items2,
                          const size_t *len2) {
    ks_cstack_check();
    if (op == KS_BINARY_OP_EQUAL && *len1 != *len2) {
        return false;
    }
    if (normalise_order(&op)) {
        ks_obj_t *const *items = items1;
        items1 = items2;
        items2 = items;
        const size_t *len = len1;
        len1 = len2;
        len2 = len;
    }
    for (size_t i = 0; i < *len1 && i < *len2; i++) {
        ks_obj_t a = (*items1)[i], b = (*items2)[i];
        if (!ks_obj_equal(a, b)) {
            return op != KS_BINARY_OP_EQUAL && ks_binary_op(op, a, b) == ks_const_true;
        }
    }
    return cmp_by_length(op, *len1, *len2);
}

bool ks_seq_cmp_objs(ks_binary_op_t op, const ks_obj_t *items1, size_t len1, const ks_obj_t *items2, size_t len2) {
    // Fixed storage read through the same walk; nothing writes through these pointers.
    ks_obj_t *a = const_cast<ks_obj_t *>(items1), *b = const_cast<ks_obj_t *>(items2);
    return ks_seq_cmp_objs_live(op, &a, &len1, &b, &len2);
}

// ---- index and count -------------------------------------------------------------------------

size_t ks_seq_find_live(ks_obj_t *const *items, const size_t *len, size_t start, size_t end, ks_obj_t value) {
    for (size_t i = start; i < end && i < *len; i++) {
        if (ks_obj_equal((*items)[i], value)) {
            return i;
        }
    }
    ks_raise_ValueError(KS_ERROR_TEXT("object not in sequence"));
}

size_t ks_seq_count_live(ks_obj_t *const *items, const size_t *len, ks_obj_t value) {
    size_t n = 0;
    for (size_t i = 0; i < *len; i++) {
        n += ks_obj_equal((*items)[i], value);
    }
    return n;
}

ks_obj_t ks_seq_index_obj(const ks_obj_t *items, size_t len, size_t n_args, const ks_obj_t *args) {
    const ks_obj_type_t *type = ks_obj_get_type(args[0]);
    size_t start = n_args > 2 ? ks_get_index(type, len, args[2], true) : 0;
    size_t end = n_args > 3 ? ks_get_index(type, len, args[3], true) : len;
    ks_obj_t *storage = const_cast<ks_obj_t *>(items);
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(ks_seq_find_live(&storage, &len, start, end, args[1])));
}

ks_obj_t ks_seq_count_obj(const ks_obj_t *items, size_t len, ks_obj_t value) {
    ks_obj_t *storage = const_cast<ks_obj_t *>(items);
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(ks_seq_count_live(&storage, &len, value)));
}
