// Named tuples and attribute tuples: tuples whose items can also be read by name.
//
// A named-tuple type is a type record of its own (made by collections.namedtuple, or a
// constant in flash such as struct_time) whose instances are plain tuples carrying that
// type; it derives from tuple and shares the tuple's operators and iterator, so every
// operation that takes a tuple takes them. An attribute tuple is a tuple of the one type
// `attrtuple` with its field names in the word after the items, for fixed records such
// as sys.implementation and os.uname().
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtuple.h"

// ---- named tuples ------------------------------------------------------------------------------
// The head of a type record with exactly eight slots (make_new, print, unary_op,
// binary_op, attr, subscr, iter, parent: tuple), then the field names. The head's twelve
// index bytes are the array `slot_index`, in slot-kind order.
constexpr size_t KS_NAMEDTUPLE_SLOT_COUNT = 8;
struct ks_obj_namedtuple_type_t {
    ks_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    uint8_t slot_index[KS_SLOT_COUNT];
    ks_slot_t slots[KS_NAMEDTUPLE_SLOT_COUNT];
    size_t n_fields;
    qstr fields[];
};
static_assert(offsetof(ks_obj_namedtuple_type_t, slots) == offsetof(ks_obj_type_t, slots));

inline const ks_obj_type_t *ks_namedtuple_as_type(const ks_obj_namedtuple_type_t *t) {
    return reinterpret_cast<const ks_obj_type_t *>(t);
}
inline const ks_obj_namedtuple_type_t *ks_type_as_namedtuple(const ks_obj_type_t *t) {
    return reinterpret_cast<const ks_obj_namedtuple_type_t *>(t);
}

// The slots of every named-tuple type.
ks_obj_t ks_namedtuple_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args);
void ks_namedtuple_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind);
void ks_namedtuple_attr(ks_obj_t self, qstr attr, ks_obj_t *dest);
// The tuple's operators, for types whose objects are tuples (named and attribute tuples).
ks_obj_t ks_tuple_like_unary_op(ks_unary_op_t op, ks_obj_t self);
ks_obj_t ks_tuple_like_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
ks_obj_t ks_tuple_like_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value);

// A constant named-tuple type, e.g.
//   KS_DEFINE_CONST_NAMEDTUPLE_TYPE(struct_time_type, KS_QSTR_struct_time, 9, KS_QSTR_tm_year, ...);
// The _MAKE_NEW form gives the type a constructor of its own (struct_time takes one sequence).
#define KS_DEFINE_CONST_NAMEDTUPLE_TYPE_MAKE_NEW(sym, name_, make_new_, n_fields_, ...)                   \
    constinit const ks_obj_namedtuple_type_t sym = {                                                       \
        {&ks_type_type}, KS_TYPE_FLAG_EQ_ANY_TYPE, (name_),                                                \
        {1, 2, 0, 3, 4, 5, 6, 7, 0, 0, 8, 0},                                                              \
        {{.make_new = (make_new_)}, {.print = ks_namedtuple_print},                                        \
         {.unary_op = ks_tuple_like_unary_op}, {.binary_op = ks_tuple_like_binary_op},                     \
         {.attr = ks_namedtuple_attr}, {.subscr = ks_tuple_like_subscr}, {.iter = ks_obj_tuple_getiter},    \
         {.parent = &ks_type_tuple}},                                                                      \
        (n_fields_), {__VA_ARGS__}}
#define KS_DEFINE_CONST_NAMEDTUPLE_TYPE(sym, name_, n_fields_, ...) \
    KS_DEFINE_CONST_NAMEDTUPLE_TYPE_MAKE_NEW(sym, name_, ks_namedtuple_make_new, n_fields_, __VA_ARGS__)

// A new named-tuple type; `fields` are interned-string words.
ks_obj_t ks_obj_new_namedtuple_type(qstr name, size_t n_fields, const ks_obj_t *fields);
// collections.namedtuple(name, fields): fields a str of names separated by white space, or
// a list or tuple of names.
KS_DECLARE_CONST_FUN_OBJ_FIXED(ks_collections_namedtuple_obj);

// ---- attribute tuples ----------------------------------------------------------------------------
extern const ks_obj_type_t ks_type_attrtuple;
// A tuple of the n items, readable by the n names of `fields` (which must outlive it:
// normally a constant table).
ks_obj_t ks_obj_new_attrtuple(const qstr *fields, size_t n, const ks_obj_t *items);
void ks_obj_attrtuple_print_helper(const ks_print_t *print, const qstr *fields, const ks_obj_tuple_t *o);
