// Attribute tuples: fixed records that read as tuples and by name (sys.implementation,
// os.uname()). The field names sit in the word after the items, so one type serves every
// record; the type prints as `tuple`. Stores are not taken.
#include "py/objnamedtuple.h"

#include "py/malloc.h"
#include "py/print.h"
#include "py/runtime.h"

static const qstr *fields_of(const ks_obj_tuple_t *o) {
    return reinterpret_cast<const qstr *>(o->items[o->len]);
}

// `(name=value, ...)`, each value in repr form; shared with the named tuples.
void ks_obj_attrtuple_print_helper(const ks_print_t *print, const qstr *fields, const ks_obj_tuple_t *o) {
    ks_print_str(print, "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ks_print_str(print, ", ");
        }
        ks_printf(print, "%q=", unsigned(fields[i]));
        ks_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    ks_print_str(print, ")");
}

static void attrtuple_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    const ks_obj_tuple_t *o = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self);
    ks_obj_attrtuple_print_helper(print, fields_of(o), o);
}

static void attrtuple_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;
    }
    const ks_obj_tuple_t *o = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self);
    const qstr *fields = fields_of(o);
    for (size_t i = 0; i < o->len; i++) {
        if (fields[i] == attr) {
            dest[0] = o->items[i];
            return;
        }
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_attrtuple, KS_QSTR_tuple, KS_TYPE_FLAG_NONE, ks_slot::print(attrtuple_print),
                         ks_slot::unary_op(ks_tuple_like_unary_op), ks_slot::binary_op(ks_tuple_like_binary_op),
                         ks_slot::attr(attrtuple_attr), ks_slot::subscr(ks_tuple_like_subscr),
                         ks_slot::iter(ks_obj_tuple_getiter));

ks_obj_t ks_obj_new_attrtuple(const qstr *fields, size_t n, const ks_obj_t *items) {
    ks_obj_tuple_t *o = ks_obj_malloc_var<ks_obj_tuple_t>(m_array_bytes(n + 1, sizeof(ks_obj_t)), &ks_type_attrtuple);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->items[i] = items[i];
    }
    o->items[n] = ks_obj_t(reinterpret_cast<uintptr_t>(fields));
    return KS_OBJ_FROM_PTR(o);
}
