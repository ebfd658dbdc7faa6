// tuple: construction, printing, length, truth, hash, operators, indexing and slicing,
// iteration and the count/index methods. The tuple keeps its items inline, so a tuple is
// one allocation and never changes after it is built; Python code run by a comparison
// cannot disturb it.
#include "py/objtuple.h"

#include <string.h>

#include "py/malloc.h"
#include "py/objinstance.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stackctrl.h"


constinit const ks_obj_empty_tuple_t ks_const_empty_tuple_obj = {{&ks_type_tuple}, 0};

static inline ks_obj_tuple_t *tuple_of(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_tuple_t>(o); }

// ---- construction ----------------------------------------------------------------------------

// The header and n inline words; a count whose bytes would pass the 32-bit range asks for
// SIZE_MAX, which the heap refuses with MemoryError instead of a wrapped small block.
static size_t tuple_bytes(size_t n) {
    size_t items = m_array_bytes(n, sizeof(ks_obj_t));
    return items > SIZE_MAX - sizeof(ks_obj_tuple_t) ? SIZE_MAX : sizeof(ks_obj_tuple_t) + items;
}

ks_obj_t ks_obj_new_tuple(size_t n, const ks_obj_t *items) {
    if (n == 0) {
        return ks_const_empty_tuple;
    }
    ks_obj_tuple_t *tuple = static_cast<ks_obj_tuple_t *>(ks_obj_malloc_helper(tuple_bytes(n), &ks_type_tuple));
    tuple->len = n;
    if (items != nullptr) {
        memcpy(tuple->items, items, n * sizeof(ks_obj_t));
    }
    return KS_OBJ_FROM_PTR(tuple);
}

void ks_obj_tuple_get(ks_obj_t self_in, size_t *len, ks_obj_t **items) {
    ks_obj_tuple_t *self = tuple_of(self_in);
    *len = self->len;
    *items = self->items;
}

void ks_obj_tuple_del(ks_obj_t self_in) {
    if (ks_obj_is_exact_type(self_in, &ks_type_tuple) && self_in != ks_const_empty_tuple) {
        m_del(tuple_of(self_in));
    }
}

// The items of any iterable, gathered in a scratch buffer that doubles from 4 words.
static ks_obj_t tuple_from_iterable(ks_obj_t iterable) {
    size_t alloc = 4, len = 0;
    ks_obj_t *buf = m_new<ks_obj_t>(alloc);
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(iterable, &iter_buf);
    for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
        if (len == alloc) {
            buf = m_renew<ks_obj_t>(buf, alloc * 2);
            alloc *= 2;
        }
        buf[len++] = item;
    }
    ks_obj_t tuple = ks_obj_new_tuple(len, buf);
    m_del(buf);
    return tuple;
}

static ks_obj_t tuple_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ks_const_empty_tuple;
    }
    if (ks_obj_is_exact_type(args[0], &ks_type_tuple)) {
        return args[0];
    }
    return tuple_from_iterable(args[0]);
}

// ---- printing, length, truth and hash --------------------------------------------------------------

// `(a, b)`, with a `,` after a single item; JSON arrays are `[a, b]` with the JSON
// printer's separator.
static void tuple_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    const ks_obj_tuple_t *self = tuple_of(self_in);
    const bool json = kind == PRINT_JSON;
    const char *separator = ", ";
    if (json) {
        separator = reinterpret_cast<const ks_print_ext_t *>(print)->item_separator;
    } else {
        kind = PRINT_REPR;
    }
    ks_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ks_print_str(print, separator);
        }
        ks_obj_print_helper(print, self->items[i], kind);
    }
    if (self->len == 1 && !json) {
        ks_print_str(print, ",");
    }
    ks_print_str(print, json ? "]" : ")");
}

// The sum of the items' hashes on top of the empty tuple's identity word, so hash(()) is
// that word; wraps to the small-integer width. Nested tuples recurse, hence the check.
static ks_obj_t tuple_hash(const ks_obj_tuple_t *self) {
    ks_cstack_check();
    ks_uint_t sum = ks_uint_t(ks_const_empty_tuple);
    for (size_t i = 0; i < self->len; i++) {
        ks_obj_t h = ks_unary_op(KS_UNARY_OP_HASH, self->items[i]);
        sum += ks_uint_t(ks_obj_is_small_int(h) ? KS_OBJ_SMALL_INT_VALUE(h) : ks_obj_get_int_truncated(h));
    }
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(sum));
}

static ks_obj_t tuple_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    const ks_obj_tuple_t *self = tuple_of(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(self->len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->len));
        case KS_UNARY_OP_HASH: return tuple_hash(self);
        default: return KS_OBJ_NULL;
    }
}

// ---- operators ---------------------------------------------------------------------------------

// The tuple an operand stands for: itself when tuple-like, the native tuple of an instance
// of a class derived from tuple; null for anything else.
static const ks_obj_tuple_t *tuple_operand(ks_obj_t o) {
    if (ks_obj_is_tuple_compatible(o)) {
        return tuple_of(o);
    }
    if (ks_obj_is_obj(o) && o != KS_OBJ_NULL && ks_type_is_user_class(KS_OBJ_TO_PTR<ks_obj_base_t>(o)->type)) {
        ks_obj_t native = ks_obj_cast_to_native_base(o, &ks_type_tuple);
        if (ks_obj_is_tuple_compatible(native)) {
            return tuple_of(native);
        }
    }
    return nullptr;
}

static ks_obj_t tuple_concat(const ks_obj_tuple_t *a, const ks_obj_tuple_t *b) {
    ks_obj_t out = ks_obj_new_tuple(a->len + b->len, nullptr);
    ks_obj_tuple_t *o = tuple_of(out);
    memcpy(o->items, a->items, a->len * sizeof(ks_obj_t));
    memcpy(o->items + a->len, b->items, b->len * sizeof(ks_obj_t));
    return out;
}

static ks_obj_t tuple_repeat(const ks_obj_tuple_t *self, ks_int_t times) {
    if (times <= 0) {
        return ks_const_empty_tuple;
    }
    ks_obj_t out = ks_obj_new_tuple(ks_seq_multiply_len(self->len, size_t(times)), nullptr);
    ks_seq_multiply(self->items, sizeof(ks_obj_t), self->len, size_t(times), tuple_of(out)->items);
    return out;
}

static ks_obj_t tuple_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    const ks_obj_tuple_t *self = tuple_of(lhs);
    switch (op) {
        case KS_BINARY_OP_ADD:
        case KS_BINARY_OP_INPLACE_ADD: {
            const ks_obj_tuple_t *other = tuple_operand(rhs);
            return other ? tuple_concat(self, other) : KS_OBJ_NULL;
        }
        case KS_BINARY_OP_MULTIPLY:
        case KS_BINARY_OP_INPLACE_MULTIPLY:
        case KS_BINARY_OP_REVERSE_MULTIPLY: {
            ks_int_t times;
            return ks_obj_get_int_maybe(rhs, &times) ? tuple_repeat(self, times) : KS_OBJ_NULL;
        }
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_LESS:
        case KS_BINARY_OP_LESS_EQUAL:
        case KS_BINARY_OP_MORE:
        case KS_BINARY_OP_MORE_EQUAL: {
            const ks_obj_tuple_t *other = tuple_operand(rhs);
            if (other == nullptr) {
                return KS_OBJ_NULL;
            }
            return ks_obj_new_bool(ks_seq_cmp_objs(op, self->items, self->len, other->items, other->len));
        }
        default: return KS_OBJ_NULL;
    }
}

// ---- subscripts and iteration --------------------------------------------------------------------

// Loads only, by integer or by a slice of step 1; tuples cannot be stored into or deleted from.
static ks_obj_t tuple_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;
    }
    const ks_obj_tuple_t *self = tuple_of(self_in);
    if (ks_obj_is_exact_type(index, &ks_type_slice)) {
        ks_bound_slice_t b;
        if (!ks_seq_get_fast_slice_indexes(self->len, index, &b)) {
            ks_raise_NotImplementedError(KS_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        return ks_obj_new_tuple(size_t(b.stop - b.start), self->items + b.start);
    }
    return self->items[ks_get_index(self->base.type, self->len, index, false)];
}

static ks_obj_t tuple_it_iternext(ks_obj_t self_in) {
    ks_obj_tuple_it_t *it = KS_OBJ_TO_PTR<ks_obj_tuple_it_t>(self_in);
    const ks_obj_tuple_t *tuple = tuple_of(it->tuple);
    if (it->cur < tuple->len) {
        return tuple->items[it->cur++];
    }
    return KS_OBJ_STOP_ITERATION;
}

ks_obj_t ks_obj_tuple_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_tuple_it_t *it = iter_buf ? reinterpret_cast<ks_obj_tuple_it_t *>(iter_buf)
                                     : reinterpret_cast<ks_obj_tuple_it_t *>(m_new<ks_obj_iter_buf_t>(1));
    it->base.type = &ks_type_polymorph_iter;
    it->iternext = tuple_it_iternext;
    it->tuple = self;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

// ---- the methods -----------------------------------------------------------------------------------

static ks_obj_t tuple_count(ks_obj_t self_in, ks_obj_t value) {
    const ks_obj_tuple_t *self = tuple_of(self_in);
    return ks_seq_count_obj(self->items, self->len, value);
}

static ks_obj_t tuple_index(size_t n_args, const ks_obj_t *args) {
    const ks_obj_tuple_t *self = tuple_of(args[0]);
    return ks_seq_index_obj(self->items, self->len, n_args, args);
}

static KS_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

static const ks_rom_map_elem_t tuple_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_count), KS_ROM_PTR(&tuple_count_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&tuple_index_obj)},
};
static KS_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_tuple, KS_QSTR_tuple, KS_TYPE_FLAG_JSON_PRINTABLE | KS_TYPE_FLAG_STACK_SLICE_OK, ks_slot::make_new(tuple_make_new),
                         ks_slot::print(tuple_print), ks_slot::unary_op(tuple_unary_op),
                         ks_slot::binary_op(tuple_binary_op), ks_slot::subscr(tuple_subscr),
                         ks_slot::iter(ks_obj_tuple_getiter), ks_slot::locals_dict(&tuple_locals_dict));
