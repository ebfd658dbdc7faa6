// list: storage growth and shrinking, construction, printing, operators, subscripts with
// slices, iteration, the methods and the sort.
//
// Python code may run inside most operations here (a key function, __eq__, __lt__,
// __int__ of an index, __repr__ of an item) and may change the very list being worked
// on. So indexes are converted before the length is read, loops read `items` and `len`
// afresh after every call that can run such code, and the sort checks before every
// access that the list still holds the items it is sorting.
#include "py/objlist.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stackctrl.h"

static inline ks_obj_list_t *list_of(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_list_t>(o); }

// ---- storage ------------------------------------------------------------------------------------

constexpr size_t LIST_MIN_ALLOC = 4;

static void clear_slots(ks_obj_t *items, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        items[i] = KS_OBJ_NULL;
    }
}

// Resizes the slot array to n slots; on MemoryError the list is left as it was. Slots
// beyond the length are the caller's to clear.
static void list_resize(ks_obj_list_t *self, size_t n) {
    self->items = m_renew<ks_obj_t>(self->items, n);
    self->alloc = n;
}

void ks_obj_list_init(ks_obj_list_t *list, size_t n) {
    list->base.type = &ks_type_list;
    list->alloc = n < LIST_MIN_ALLOC ? LIST_MIN_ALLOC : n;
    list->len = n;
    list->items = m_new<ks_obj_t>(list->alloc);  // zeroed: every slot null
}

ks_obj_t ks_obj_new_list(size_t n, const ks_obj_t *items) {
    ks_obj_list_t *list = ks_obj_malloc<ks_obj_list_t>(&ks_type_list);
    ks_obj_list_init(list, n);
    if (items != nullptr) {
        memcpy(list->items, items, n * sizeof(ks_obj_t));
    }
    return KS_OBJ_FROM_PTR(list);
}

void ks_obj_list_get(ks_obj_t self_in, size_t *len, ks_obj_t **items) {
    ks_obj_list_t *self = list_of(self_in);
    *len = self->len;
    *items = self->items;
}

void ks_obj_list_set_len(ks_obj_t self_in, size_t len) { list_of(self_in)->len = len; }

ks_obj_t ks_obj_list_append(ks_obj_t self_in, ks_obj_t item) {
    ks_obj_list_t *self = list_of(self_in);
    if (self->len >= self->alloc) {
        list_resize(self, self->alloc ? self->alloc * 2 : LIST_MIN_ALLOC);
        clear_slots(self->items, self->len + 1, self->alloc);
    }
    self->items[self->len++] = item;
    return ks_const_none;
}

// The m words of a list source in one step; 4 spare slots when the storage must grow. A
// list extended by itself copies its items as they were before the call.
static void list_extend_from_list(ks_obj_list_t *self, const ks_obj_list_t *src) {
    size_t m = src->len;
    if (self->len + m > self->alloc) {
        list_resize(self, self->len + m + LIST_MIN_ALLOC);
        clear_slots(self->items, self->len + m, self->alloc);
    }
    memmove(self->items + self->len, src->items, m * sizeof(ks_obj_t));
    self->len += m;
}

static void list_extend(ks_obj_t self_in, ks_obj_t iterable) {
    if (ks_obj_is_exact_type(iterable, &ks_type_list)) {
        list_extend_from_list(list_of(self_in), list_of(iterable));
        return;
    }
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        ks_obj_list_append(self_in, item);
    }
}

ks_obj_t ks_obj_list_pop(ks_obj_t self_in, size_t index) {
    ks_obj_list_t *self = list_of(self_in);
    if (self->len == 0) {
        ks_raise_msg_varg(&ks_type_IndexError, KS_ERROR_TEXT("pop from empty %q"), unsigned(KS_QSTR_list));
    }
    if (index >= self->len) {
        ks_raise_msg_varg(&ks_type_IndexError, KS_ERROR_TEXT("%q out of range"), unsigned(KS_QSTR_index));
    }
    ks_obj_t item = self->items[index];
    self->len--;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(ks_obj_t));
    self->items[self->len] = KS_OBJ_NULL;
    if (self->alloc > LIST_MIN_ALLOC && 2 * self->len < self->alloc) {
        // Shrinking is an economy, not a need: when it cannot be done the storage stays.
        ks_obj_t *smaller = m_renew_maybe<ks_obj_t>(self->items, self->alloc / 2, true);
        if (smaller != nullptr) {
            self->items = smaller;
            self->alloc /= 2;
        }
    }
    return item;
}

ks_obj_t ks_obj_list_clear(ks_obj_t self_in) {
    ks_obj_list_t *self = list_of(self_in);
    self->len = 0;
    ks_obj_t *fresh = m_renew_maybe<ks_obj_t>(self->items, LIST_MIN_ALLOC, true);
    if (fresh != nullptr) {
        self->items = fresh;
        self->alloc = LIST_MIN_ALLOC;
    }
    clear_slots(self->items, 0, self->alloc);
    return ks_const_none;
}

// ---- indexes ------------------------------------------------------------------------------------

// An item index normalised against the length. A non-integer index is converted before
// the length is read: its __int__ may change the list.
static size_t list_index(const ks_obj_list_t *self, ks_obj_t index) {
    if (!ks_obj_is_small_int(index)) {
        ks_int_t i;
        if (!ks_obj_get_int_maybe(index, &i)) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("%q indices must be integers, not %s"), unsigned(KS_QSTR_list),
                                    ks_obj_get_type_str(index));
        }
        index = ks_obj_new_int(i);
    }
    return ks_get_index(&ks_type_list, self->len, index, false);
}

// A slice part as an integer word, or None: after this no Python code can run.
static ks_obj_t settled_part(ks_obj_t part) {
    if (part == ks_const_none || ks_obj_is_small_int(part)) {
        return part;
    }
    return ks_obj_new_int(ks_obj_get_int(part));
}

// The bounds of a slice of the list as it is once the parts are converted; true for step 1.
static bool list_bounds(const ks_obj_list_t *self, ks_obj_t slice_in, ks_bound_slice_t *bound) {
    const ks_obj_slice_t *slice = KS_OBJ_TO_PTR<ks_obj_slice_t>(slice_in);
    ks_obj_slice_t settled = {{&ks_type_slice}, settled_part(slice->start), settled_part(slice->stop),
                              settled_part(slice->step)};
    return ks_seq_get_fast_slice_indexes(self->len, KS_OBJ_FROM_PTR(&settled), bound);
}

// The index first, the storage after: converting the index may have moved the storage.
void ks_obj_list_store(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    ks_obj_list_t *self = list_of(self_in);
    size_t i = list_index(self, index);
    self->items[i] = value;
}

static ks_obj_t list_load(const ks_obj_list_t *self, ks_obj_t index) {
    size_t i = list_index(self, index);
    return self->items[i];
}

// ---- printing, length and truth -------------------------------------------------------------------

// `[a, b]`; JSON uses the separator of the JSON printer's context. An item's __repr__ may
// change the list, so the length is read at every step.
static void list_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const ks_obj_list_t *self = list_of(self_in);
    const char *separator = ", ";
    if (kind == PRINT_JSON) {
        separator = reinterpret_cast<const ks_print_ext_t *>(print)->item_separator;
    } else {
        kind = PRINT_REPR;
    }
    ks_print_str(print, "[");
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ks_print_str(print, separator);
        }
        ks_obj_print_helper(print, self->items[i], kind);
    }
    ks_print_str(print, "]");
}

// Lists are unhashable: HASH has no answer.
static ks_obj_t list_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    const ks_obj_list_t *self = list_of(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(self->len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->len));
        default: return KS_OBJ_NULL;
    }
}

// ---- operators -------------------------------------------------------------------------------------

static ks_obj_t list_concat(const ks_obj_list_t *a, const ks_obj_list_t *b) {
    ks_obj_t out = ks_obj_new_list(a->len + b->len, nullptr);
    ks_obj_list_t *o = list_of(out);
    memcpy(o->items, a->items, a->len * sizeof(ks_obj_t));
    memcpy(o->items + a->len, b->items, b->len * sizeof(ks_obj_t));
    return out;
}

// The count is converted first; a negative count gives the empty list.
static ks_obj_t list_repeat(const ks_obj_list_t *self, ks_int_t times) {
    size_t n = times < 0 ? 0 : size_t(times);
    ks_obj_t out = ks_obj_new_list(ks_seq_multiply_len(self->len, n), nullptr);
    ks_seq_multiply(self->items, sizeof(ks_obj_t), self->len, n, list_of(out)->items);
    return out;
}

static ks_obj_t list_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_obj_list_t *self = list_of(lhs);
    switch (op) {
        case KS_BINARY_OP_ADD:
            return ks_obj_is_exact_type(rhs, &ks_type_list) ? list_concat(self, list_of(rhs)) : KS_OBJ_NULL;
        case KS_BINARY_OP_INPLACE_ADD:
            list_extend(lhs, rhs);
            return lhs;
        case KS_BINARY_OP_MULTIPLY:
        case KS_BINARY_OP_REVERSE_MULTIPLY: {
            // `*=` is not answered: the runtime falls back to `*` and rebinds the name.
            ks_int_t times;
            return ks_obj_get_int_maybe(rhs, &times) ? list_repeat(self, times) : KS_OBJ_NULL;
        }
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_MORE_EQUAL: {
            if (!ks_obj_is_exact_type(rhs, &ks_type_list)) {
                return op == KS_BINARY_OP_EQUAL ? ks_const_false : KS_OBJ_NULL;
            }
            ks_obj_list_t *other = list_of(rhs);
            return ks_obj_new_bool(ks_seq_cmp_objs_live(op, &self->items, &self->len, &other->items, &other->len));
        }
        default: return KS_OBJ_NULL;
    }
}

// ---- subscripts --------------------------------------------------------------------------------------

static ks_obj_t list_load_slice(const ks_obj_list_t *self, ks_obj_t slice) {
    ks_bound_slice_t b;
    if (list_bounds(self, slice, &b)) {
        return ks_obj_new_list(size_t(b.stop - b.start), self->items + b.start);
    }
    return ks_seq_extract_slice(self->items, &b);
}

// self[slice] = value for step 1; the value's items replace the slice, the rest moves.
static void list_store_slice(ks_obj_list_t *self, ks_obj_t slice, ks_obj_t value) {
    ks_bound_slice_t b;
    if (!list_bounds(self, slice, &b)) {
        ks_raise_NotImplementedError(nullptr);
    }
    size_t m;
    ks_obj_t *src;
    ks_obj_get_array(value, &m, &src);
    size_t s = size_t(b.start), t = size_t(b.stop);
    if (m > t - s) {
        size_t new_len = self->len + (m - (t - s));
        if (new_len > self->alloc) {
            list_resize(self, new_len);
            if (value == KS_OBJ_FROM_PTR(self)) {
                src = self->items;  // the list's own items, as they stand after the move below
            }
        }
        memmove(self->items + s + m, self->items + t, (self->len - t) * sizeof(ks_obj_t));
        memmove(self->items + s, src, m * sizeof(ks_obj_t));
        self->len = new_len;
    } else {
        size_t new_len = self->len - ((t - s) - m);
        memmove(self->items + s, src, m * sizeof(ks_obj_t));
        memmove(self->items + s + m, self->items + t, (self->len - t) * sizeof(ks_obj_t));
        clear_slots(self->items, new_len, self->len);
        self->len = new_len;
    }
}

static ks_obj_t list_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    ks_obj_list_t *self = list_of(self_in);
    bool is_slice = ks_obj_is_exact_type(index, &ks_type_slice);
    if (value == KS_OBJ_SENTINEL) {
        return is_slice ? list_load_slice(self, index) : list_load(self, index);
    }
    if (value == KS_OBJ_NULL) {
        if (is_slice) {
            list_store_slice(self, index, ks_const_empty_tuple);
        } else {
            ks_obj_list_pop(self_in, list_index(self, index));
        }
    } else if (is_slice) {
        list_store_slice(self, index, value);
    } else {
        ks_obj_list_store(self_in, index, value);
    }
    return ks_const_none;
}

// ---- iteration ------------------------------------------------------------------------------------

static ks_obj_t list_it_iternext(ks_obj_t self_in) {
    ks_obj_list_it_t *it = KS_OBJ_TO_PTR<ks_obj_list_it_t>(self_in);
    const ks_obj_list_t *list = list_of(it->list);
    if (it->cur < list->len) {
        return list->items[it->cur++];
    }
    return KS_OBJ_STOP_ITERATION;
}

static ks_obj_t list_getiter(ks_obj_t self_in, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_list_it_t *it = iter_buf ? reinterpret_cast<ks_obj_list_it_t *>(iter_buf)
                                    : reinterpret_cast<ks_obj_list_it_t *>(m_new<ks_obj_iter_buf_t>(1));
    it->base.type = &ks_type_polymorph_iter;
    it->iternext = list_it_iternext;
    it->list = self_in;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

// ---- the sort -------------------------------------------------------------------------------------
// The in-place quicksort: the pivot is the last item of the range, the smaller part is
// sorted by recursion and the larger by the loop, so the native stack holds at most
// log2(n) levels. It is not stable, and the key is computed afresh at every comparison.

struct sort_state_t {
    ks_obj_list_t *list;
    size_t n;           // the length when the sort began: every index stays below it
    ks_obj_t key;       // null: the items are their own keys
    ks_obj_t expected;  // the answer of `<` that keeps a cursor moving: False when reversed
};

// The item at i, once it is sure that Python code has not shrunk the list under the sort.
static ks_obj_t sort_item(const sort_state_t *s, ks_int_t i) {
    if (s->list->len != s->n) {
        ks_raise_ValueError(KS_ERROR_TEXT("list modified during sort"));
    }
    return s->list->items[i];
}

static ks_obj_t sort_key(const sort_state_t *s, ks_int_t i) {
    ks_obj_t item = sort_item(s, i);
    return s->key == KS_OBJ_NULL ? item : ks_call_function_1(s->key, item);
}

// `a < b`: small integers compare in place; two items of one built-in type go straight to
// that type's operator slot, which is what the runtime's operation ends in for them (a
// user class is left to the runtime, whose __lt__ must be asked only once).
static bool sort_less(const sort_state_t *s, ks_obj_t a, ks_obj_t b) {
    if (ks_obj_is_small_int(a) && ks_obj_is_small_int(b)) {
        return ks_obj_new_bool(KS_OBJ_SMALL_INT_VALUE(a) < KS_OBJ_SMALL_INT_VALUE(b)) == s->expected;
    }
    const ks_obj_type_t *type = ks_obj_type_of(a);
    if (type == ks_obj_type_of(b) && !(type->flags & KS_TYPE_FLAG_USER_CLASS) && KS_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, binary_op)(KS_BINARY_OP_LESS, a, b);
        if (r != KS_OBJ_NULL) {
            return r == s->expected;
        }
    }
    return ks_binary_op(KS_BINARY_OP_LESS, a, b) == s->expected;
}

static void sort_swap(const sort_state_t *s, ks_int_t i, ks_int_t j) {
    ks_obj_t x = sort_item(s, i);
    s->list->items[i] = s->list->items[j];
    s->list->items[j] = x;
}

static void sort_range(const sort_state_t *s, ks_int_t head, ks_int_t tail) {
    while (head < tail) {
        ks_cstack_check();
        ks_obj_t pivot = sort_key(s, tail);
        ks_int_t h = head - 1, t = tail;
        for (;;) {
            do {
                ++h;
            } while (h < t && sort_less(s, sort_key(s, h), pivot));
            do {
                --t;
            } while (h < t && sort_less(s, pivot, sort_key(s, t)));
            if (h >= t) {
                break;
            }
            sort_swap(s, h, t);
        }
        sort_swap(s, h, tail);
        if (t - head < tail - h - 1) {
            sort_range(s, head, t);
            head = h + 1;
        } else {
            sort_range(s, h + 1, tail);
            tail = t;
        }
    }
}

ks_obj_t ks_obj_list_sort(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_key, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = ks_const_none}},
        {KS_QSTR_reverse, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_list_t *self = list_of(args[0]);
    if (self->len > 1) {
        sort_state_t s = {self, self->len, vals[0].u_obj == ks_const_none ? KS_OBJ_NULL : vals[0].u_obj,
                          vals[1].u_bool ? ks_const_false : ks_const_true};
        sort_range(&s, 0, ks_int_t(self->len) - 1);
    }
    return ks_const_none;
}

// ---- the methods ------------------------------------------------------------------------------------

// A position for insert: converted before the length is read, then clamped into 0 … len.
static size_t insert_position(const ks_obj_list_t *self, ks_obj_t index) {
    ks_int_t i;
    if (ks_obj_is_small_int(index)) {
        i = KS_OBJ_SMALL_INT_VALUE(index);
    } else if (ks_obj_is_exact_type(index, &ks_type_int)) {
        return ks_obj_int_sign(index) < 0 ? 0 : self->len;  // beyond 32 bits: one end or the other
    } else {
        i = ks_obj_get_int(index);
    }
    ks_int_t len = ks_int_t(self->len);
    if (i < 0) {
        i = i + len < 0 ? 0 : i + len;
    }
    return size_t(i > len ? len : i);
}

ks_obj_t ks_obj_list_insert(ks_obj_t self_in, ks_obj_t index, ks_obj_t item) {
    ks_obj_list_t *self = list_of(self_in);
    size_t at = insert_position(self, index);
    ks_obj_list_append(self_in, ks_const_none);  // may grow the storage
    memmove(self->items + at + 1, self->items + at, (self->len - 1 - at) * sizeof(ks_obj_t));
    self->items[at] = item;
    return ks_const_none;
}

ks_obj_t ks_obj_list_remove(ks_obj_t self_in, ks_obj_t value) {
    ks_obj_list_t *self = list_of(self_in);
    ks_obj_list_pop(self_in, ks_seq_find_live(&self->items, &self->len, 0, self->len, value));
    return ks_const_none;
}

static ks_obj_t list_copy(ks_obj_t self_in) {
    const ks_obj_list_t *self = list_of(self_in);
    return ks_obj_new_list(self->len, self->items);
}

static ks_obj_t list_count(ks_obj_t self_in, ks_obj_t value) {
    ks_obj_list_t *self = list_of(self_in);
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(ks_seq_count_live(&self->items, &self->len, value)));
}

static ks_obj_t list_extend_method(ks_obj_t self_in, ks_obj_t iterable) {
    list_extend(self_in, iterable);
    return ks_const_none;
}

// index(x[, start[, end]]): the bounds are slice bounds, the search re-reads the list.
static ks_obj_t list_index_method(size_t n_args, const ks_obj_t *args) {
    ks_obj_list_t *self = list_of(args[0]);
    size_t start = n_args > 2 ? ks_get_index(&ks_type_list, self->len, args[2], true) : 0;
    size_t end = n_args > 3 ? ks_get_index(&ks_type_list, self->len, args[3], true) : self->len;
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(ks_seq_find_live(&self->items, &self->len, start, end, args[1])));
}

static ks_obj_t list_pop_method(size_t n_args, const ks_obj_t *args) {
    ks_obj_list_t *self = list_of(args[0]);
    return ks_obj_list_pop(args[0], list_index(self, n_args > 1 ? args[1] : KS_OBJ_NEW_SMALL_INT(-1)));
}

static ks_obj_t list_reverse(ks_obj_t self_in) {
    ks_obj_list_t *self = list_of(self_in);
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        ks_obj_t x = self->items[i];
        self->items[i] = self->items[j - 1];
        self->items[j - 1] = x;
    }
    return ks_const_none;
}

static ks_obj_t list_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    ks_obj_t list = ks_obj_new_list(0, nullptr);
    if (n_args == 1) {
        list_extend(list, args[0]);
    }
    return list;
}

static KS_DEFINE_CONST_FUN_OBJ_2(list_append_obj, ks_obj_list_append);
static KS_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, ks_obj_list_clear);
static KS_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);
static KS_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);
static KS_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend_method);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index_method);
static KS_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, ks_obj_list_insert);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop_method);
static KS_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, ks_obj_list_remove);
static KS_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);
static KS_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, ks_obj_list_sort);

static const ks_rom_map_elem_t list_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&list_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_clear), KS_ROM_PTR(&list_clear_obj)},
    {KS_ROM_QSTR(KS_QSTR_copy), KS_ROM_PTR(&list_copy_obj)},
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&list_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_extend), KS_ROM_PTR(&list_extend_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&list_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_insert), KS_ROM_PTR(&list_insert_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&list_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&list_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_reverse), KS_ROM_PTR(&list_reverse_obj)},
    {KS_ROM_QSTR(KS_QSTR_sort), KS_ROM_PTR(&list_sort_obj)},
};
static KS_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_list, KS_QSTR_list, KS_TYPE_FLAG_JSON_PRINTABLE | KS_TYPE_FLAG_STACK_SLICE_OK, ks_slot::make_new(list_make_new),
                         ks_slot::print(list_print), ks_slot::unary_op(list_unary_op),
                         ks_slot::binary_op(list_binary_op), ks_slot::subscr(list_subscr),
                         ks_slot::iter(list_getiter), ks_slot::locals_dict(&list_locals_dict));
