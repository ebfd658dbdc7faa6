// Named-tuple types: collections.namedtuple, the constructor that fills the fields from
// positional and keyword arguments, reading items by field name, and the printed form
// `Name(field=value, ...)`. Instances are tuples and never change; stores are refused.
#include "py/objnamedtuple.h"

#include "py/malloc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"

// ---- the tuple's operators -------------------------------------------------------------------
// Read from the tuple's own record, so named and attribute tuples follow whatever the
// tuple type supports.

ks_obj_t ks_tuple_like_unary_op(ks_unary_op_t op, ks_obj_t self) {
    // A tuple type without this slot gives null here instead of a call through a null pointer; the
    // two functions below do the same.
    ks_unary_op_fun_t f = KS_OBJ_TYPE_GET_SLOT_OR_NULL(&ks_type_tuple, unary_op);
    return f ? f(op, self) : KS_OBJ_NULL;
}

ks_obj_t ks_tuple_like_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_binary_op_fun_t f = KS_OBJ_TYPE_GET_SLOT_OR_NULL(&ks_type_tuple, binary_op);
    return f ? f(op, lhs, rhs) : KS_OBJ_NULL;
}

ks_obj_t ks_tuple_like_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value) {
    ks_subscr_fun_t f = KS_OBJ_TYPE_GET_SLOT_OR_NULL(&ks_type_tuple, subscr);
    return f ? f(self, index, value) : KS_OBJ_NULL;
}

// ---- instances ----------------------------------------------------------------------------------

static const ks_obj_namedtuple_type_t *type_of(ks_obj_t self) {
    // The cast is unchecked: it holds only for an object whose type record has the
    // ks_obj_namedtuple_type_t layout. Calling this on a plain tuple would read past the fields
    // that its type record really has.
    return ks_type_as_namedtuple(KS_OBJ_TO_PTR<ks_obj_tuple_t>(self)->base.type);
}

// The position of `name` among the fields, or -1.
static ptrdiff_t field_index(const ks_obj_namedtuple_type_t *type, qstr name) {
    // Names are compared as qstr numbers, so both sides must be interned. If a name occurs twice
    // among the fields, the first position wins.
    for (size_t i = 0; i < type->n_fields; i++) {
        if (type->fields[i] == name) {
            return ptrdiff_t(i);
        }
    }
    return -1;
}

// Positional values fill the first fields, keywords the named ones; together they must
// give every field exactly once.
ks_obj_t ks_namedtuple_make_new(const ks_obj_type_t *type_in, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    const ks_obj_namedtuple_type_t *type = ks_type_as_namedtuple(type_in);
    size_t n = type->n_fields;
    // Checking the total first keeps the positional loop inside the n slots. As the keyword loop
    // refuses unknown and repeated names, n values can then only land in n different slots, so
    // none is left empty.
    if (n_args + n_kw != n) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"), int(n),
                                int(n_args + n_kw));
    }
    ks_obj_tuple_t *o = ks_obj_malloc_var<ks_obj_tuple_t>(m_array_bytes(n, sizeof(ks_obj_t)), type_in);
    o->len = n;
    for (size_t i = 0; i < n_args; i++) {
        o->items[i] = args[i];
    }
    // Keywords follow the positional values as name, value pairs. With fields x, y, z and the call
    // P(1, z=3, y=2), args holds 1, 'z', 3, 'y', 2 and kw starts at 'z': 3 goes to slot 2, then 2
    // to slot 1.
    const ks_obj_t *kw = args + n_args;
    for (size_t i = 0; i < n_kw; i++) {
        qstr name = ks_obj_str_get_qstr(kw[2 * i]);
        ptrdiff_t at = field_index(type, name);
        if (at < 0) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"), unsigned(name));
        }
        // A filled slot is told by its not being null, so the slots must hold null from the
        // allocation on. P(1, x=2) stops here because the positional 1 already fills slot 0.
        if (o->items[at] != KS_OBJ_NULL) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function got multiple values for argument '%q'"), unsigned(name));
        }
        o->items[at] = kw[2 * i + 1];
    }
    return KS_OBJ_FROM_PTR(o);
}

void ks_namedtuple_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_printf(print, "%q", unsigned(type_of(self)->name));
    ks_obj_attrtuple_print_helper(print, type_of(self)->fields, KS_OBJ_TO_PTR<ks_obj_tuple_t>(self));
}

void ks_namedtuple_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    // A non-null dest[0] marks a store or delete, a null one a load.
    if (dest[0] != KS_OBJ_NULL) {
        ks_raise_AttributeError(KS_ERROR_TEXT("can't set attribute"));
    }
    ptrdiff_t at = field_index(type_of(self), attr);
    // For an unknown name dest[0] stays null, which tells the caller that nothing was found.
    if (at >= 0) {
        dest[0] = KS_OBJ_TO_PTR<ks_obj_tuple_t>(self)->items[at];
    }
}

// ---- types ----------------------------------------------------------------------------------------

ks_obj_t ks_obj_new_namedtuple_type(qstr name, size_t n_fields, const ks_obj_t *fields) {
    size_t bytes = sizeof(ks_obj_namedtuple_type_t) + m_array_bytes(n_fields, sizeof(qstr));
    ks_obj_namedtuple_type_t *o = static_cast<ks_obj_namedtuple_type_t *>(ks_obj_malloc_helper(bytes, &ks_type_type));
    o->flags = KS_TYPE_FLAG_EQ_ANY_TYPE;
    o->name = uint16_t(name);
    // The position is the slot kind and the value is one more than the place in `slots`, with 0
    // for a kind that is absent: entry 3 holds 3, so unary_op is slots[2]. The assignments below
    // and KS_DEFINE_CONST_NAMEDTUPLE_TYPE must keep this same order.
    static constexpr uint8_t index[KS_SLOT_COUNT] = {1, 2, 0, 3, 4, 5, 6, 7, 0, 0, 8, 0};
    for (size_t i = 0; i < KS_SLOT_COUNT; i++) {
        o->slot_index[i] = index[i];
    }
    o->slots[0].make_new = ks_namedtuple_make_new;
    o->slots[1].print = ks_namedtuple_print;
    o->slots[2].unary_op = ks_tuple_like_unary_op;
    o->slots[3].binary_op = ks_tuple_like_binary_op;
    o->slots[4].attr = ks_namedtuple_attr;
    o->slots[5].subscr = ks_tuple_like_subscr;
    o->slots[6].iter = ks_obj_tuple_getiter;
    o->slots[7].parent = &ks_type_tuple;
    o->n_fields = n_fields;
    for (size_t i = 0; i < n_fields; i++) {
        // The names are copied into the record, so the type does not depend on the caller's array
        // afterwards.
        o->fields[i] = KS_OBJ_QSTR_VALUE(fields[i]);
    }
    return KS_OBJ_FROM_PTR(o);
}

// The field names as interned words, in a list (kept where the collector sees it).
static ks_obj_t field_names(ks_obj_t fields_in) {
    ks_obj_t names = ks_obj_is_str(fields_in) ? ks_str_split(1, &fields_in) : KS_OBJ_NULL;
    size_t n;
    ks_obj_t *items;
    ks_obj_get_array(names != KS_OBJ_NULL ? names : fields_in, &n, &items);
    // The names are converted in a copy, so a list passed by the caller keeps its own items. The
    // next line points `items` at that copy before anything is written.
    ks_obj_t out = ks_obj_new_list(n, items);
    ks_obj_list_get(out, &n, &items);
    for (size_t i = 0; i < n; i++) {
        items[i] = KS_OBJ_NEW_QSTR(ks_obj_str_get_qstr(items[i]));
    }
    return out;
}

static ks_obj_t collections_namedtuple(ks_obj_t name, ks_obj_t fields_in) {
    qstr type_name = ks_obj_str_get_qstr(name);
    ks_obj_t names = field_names(fields_in);
    size_t n;
    ks_obj_t *items;
    ks_obj_list_get(names, &n, &items);
    return ks_obj_new_namedtuple_type(type_name, n, items);
}
KS_DEFINE_CONST_FUN_OBJ_2(ks_collections_namedtuple_obj, collections_namedtuple);
