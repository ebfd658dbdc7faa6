// tuple: construction, printing, length, truth, hash, indexing and iteration. The tuple
// keeps its items inline, so a tuple is one allocation and never changes after it is built.
#include "py/objtuple.h"

#include "py/print.h"
#include "py/runtime.h"

constinit const ks_obj_empty_tuple_t ks_const_empty_tuple_obj = {{&ks_type_tuple}, 0};

// `(a, b)`, with a `,` after a single item; JSON arrays are `[a, b]`.
static void tuple_print(const ks_print_t *print, ks_obj_t self_in, ks_print_kind_t kind) {
    ks_obj_tuple_t *self = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self_in);
    bool json = kind == PRINT_JSON;
    if (!json) {
        kind = PRINT_REPR;
    }
    ks_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ks_print_str(print, ", ");
        }
        ks_obj_print_helper(print, self->items[i], kind);
    }
    if (self->len == 1 && !json) {
        ks_print_str(print, ",");
    }
    ks_print_str(print, json ? "]" : ")");
}

// The sum of the items' hashes on top of the empty tuple's identity word, so hash(()) is
// that word; wraps to the small-integer width.
static ks_obj_t tuple_hash(const ks_obj_tuple_t *self) {
    ks_uint_t sum = ks_uint_t(KS_OBJ_FROM_PTR(&ks_const_empty_tuple_obj));
    for (size_t i = 0; i < self->len; i++) {
        sum += ks_uint_t(KS_OBJ_SMALL_INT_VALUE(ks_unary_op(KS_UNARY_OP_HASH, self->items[i])));
    }
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(sum));
}

static ks_obj_t tuple_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    ks_obj_tuple_t *self = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(self->len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->len));
        case KS_UNARY_OP_HASH: return tuple_hash(self);
        default: return KS_OBJ_NULL;
    }
}

// Loads by integer index; tuples cannot be stored into or deleted from.
static ks_obj_t tuple_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    if (value != KS_OBJ_SENTINEL) {
        return KS_OBJ_NULL;
    }
    ks_obj_tuple_t *self = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self_in);
    return self->items[ks_get_index(self->base.type, self->len, index, false)];
}

static ks_obj_t tuple_it_iternext(ks_obj_t self_in) {
    ks_obj_tuple_it_t *it = KS_OBJ_TO_PTR<ks_obj_tuple_it_t>(self_in);
    ks_obj_tuple_t *tuple = KS_OBJ_TO_PTR<ks_obj_tuple_t>(it->tuple);
    if (it->cur >= tuple->len) {
        return KS_OBJ_STOP_ITERATION;
    }
    return tuple->items[it->cur++];
}

ks_obj_t ks_obj_tuple_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_tuple_it_t *it = reinterpret_cast<ks_obj_tuple_it_t *>(iter_buf);
    it->base.type = &ks_type_iterator;
    it->iternext = tuple_it_iternext;
    it->tuple = self;
    it->cur = 0;
    return KS_OBJ_FROM_PTR(it);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_tuple, KS_QSTR_tuple, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::print(tuple_print),
                         ks_slot::unary_op(tuple_unary_op), ks_slot::subscr(tuple_subscr),
                         ks_slot::iter(ks_obj_tuple_getiter));

ks_obj_t ks_obj_new_tuple(size_t n, const ks_obj_t *items) {
    if (n == 0) {
        return ks_const_empty_tuple;
    }
    ks_obj_tuple_t *tuple = ks_obj_malloc_var<ks_obj_tuple_t>(n * sizeof(ks_obj_t), &ks_type_tuple);
    tuple->len = n;
    if (items) {
        for (size_t i = 0; i < n; i++) {
            tuple->items[i] = items[i];
        }
    }
    return KS_OBJ_FROM_PTR(tuple);
}

void ks_obj_tuple_get(ks_obj_t self_in, size_t *len, ks_obj_t **items) {
    ks_obj_tuple_t *self = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self_in);
    *len = self->len;
    *items = self->items;
}
