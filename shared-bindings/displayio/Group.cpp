// displayio.Group: a list of layers with position, scale and visibility.
#include "shared-module/displayio/Group.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/runtime.h"

// Wraps a group of layers as a script object that behaves much like a list, with position, scale
// and visibility as properties. The constructor checks scale, x and y before it allocates
// anything, then gives the new group an empty list to hold its layers. Later calls unwrap the
// group through group_of, check or normalise their arguments, and hand insertions, removals and
// property changes to the common_hal functions. Reads come directly from the group's fields and
// its member list, and sorting works on that list without passing through common_hal.
static ks_obj_t group_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_scale, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_x, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_y, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
    };
    ks_arg_val_t v[3];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, v);
    // The accumulated scale must fit the transform's 8-bit steps.
    uint32_t scale = uint32_t(ks_arg_validate_int_range(v[0].u_int, 1, DISPLAYIO_MAX_SCALE, KS_QSTR_scale));
    int16_t x = int16_t(ks_arg_validate_int_range(v[1].u_int, -32768, 32767, KS_QSTR_x));
    int16_t y = int16_t(ks_arg_validate_int_range(v[2].u_int, -32768, 32767, KS_QSTR_y));
    displayio_group_t *self = ks_obj_malloc<displayio_group_t>(type);
    ks_obj_list_t *members = KS_OBJ_TO_PTR<ks_obj_list_t>(ks_obj_new_list(0, nullptr));
    displayio_group_construct(self, members, scale, x, y);
    return KS_OBJ_FROM_PTR(self);
}

// Compares the exact type before the cast, so an object whose type is not displayio_group_type
// itself raises ValueError before any field is touched. The properties and list methods below get
// their group through here.
static displayio_group_t *group_of(ks_obj_t o) {
    if (!ks_obj_is_exact_type(o, &displayio_group_type)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("Must be a %q subclass."), unsigned(KS_QSTR_Group));
    }
    return KS_OBJ_TO_PTR<displayio_group_t>(o);
}

static ks_obj_t group_get_hidden(ks_obj_t self) { return ks_obj_new_bool(group_of(self)->hidden); }
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_hidden_obj, group_get_hidden);
static ks_obj_t group_set_hidden(ks_obj_t self, ks_obj_t v) {
    common_hal_displayio_group_set_hidden(group_of(self), ks_obj_is_true(v));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_hidden_obj, group_set_hidden);
static KS_DEFINE_CONST_PROPERTY_GETSET(group_hidden_obj, &group_get_hidden_obj, &group_set_hidden_obj);

static ks_obj_t group_get_scale(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(group_of(self)->scale); }
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_scale_obj, group_get_scale);
// Applies the same limits as the constructor, in two steps: the minimum of 1 first, then the
// maximum, whose message spells out the allowed range. Both tests run on the signed value, so a
// negative number cannot turn into a large unsigned scale in the cast.
static ks_obj_t group_set_scale(ks_obj_t self, ks_obj_t v) {
    ks_int_t scale = ks_arg_validate_int_min(ks_obj_get_int(v), 1, KS_QSTR_scale);
    if (scale > ks_int_t(DISPLAYIO_MAX_SCALE)) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_scale), 1, int(DISPLAYIO_MAX_SCALE));
    }
    common_hal_displayio_group_set_scale(group_of(self), uint32_t(scale));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_scale_obj, group_set_scale);
static KS_DEFINE_CONST_PROPERTY_GETSET(group_scale_obj, &group_get_scale_obj, &group_set_scale_obj);

static ks_obj_t group_get_x(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(group_of(self)->x); }
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_x_obj, group_get_x);
static ks_obj_t group_set_x(ks_obj_t self, ks_obj_t v) {
    // The range test has to come before the cast: 40000, for example, would wrap to -25536 in an
    // int16_t instead of raising.
    common_hal_displayio_group_set_x(group_of(self),
                                     int16_t(ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_x)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_x_obj, group_set_x);
static KS_DEFINE_CONST_PROPERTY_GETSET(group_x_obj, &group_get_x_obj, &group_set_x_obj);

static ks_obj_t group_get_y(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(group_of(self)->y); }
static KS_DEFINE_CONST_FUN_OBJ_1(group_get_y_obj, group_get_y);
static ks_obj_t group_set_y(ks_obj_t self, ks_obj_t v) {
    common_hal_displayio_group_set_y(group_of(self),
                                     int16_t(ks_arg_validate_int_range(ks_obj_get_int(v), -32768, 32767, KS_QSTR_y)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_set_y_obj, group_set_y);
static KS_DEFINE_CONST_PROPERTY_GETSET(group_y_obj, &group_get_y_obj, &group_set_y_obj);

static ks_obj_t group_append(ks_obj_t self_in, ks_obj_t layer) {
    displayio_group_t *self = group_of(self_in);
    // Inserting at the current length places the layer after the last one; on an empty group that
    // is position 0.
    common_hal_displayio_group_insert(self, self->members->len, layer);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

static ks_obj_t group_insert(ks_obj_t self_in, ks_obj_t index, ks_obj_t layer) {
    displayio_group_t *self = group_of(self_in);
    // The position just past the end is legal for an insertion but is not the index of an existing
    // layer, so it is let through before ks_get_index sees it. With three layers, insert(3, layer)
    // adds at the end, while other values follow the normal index rules. The ks_obj_is_int test
    // keeps ks_obj_get_int away from objects that are not integers.
    size_t i = ks_obj_is_int(index) && ks_obj_get_int(index) == ks_int_t(self->members->len)
                   ? self->members->len
                   : ks_get_index(&displayio_group_type, self->members->len, index, false);
    common_hal_displayio_group_insert(self, i, layer);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

// Linear search by equality rather than identity, which returns the first match when several
// layers compare equal. There is no "not found" value: a miss raises ValueError, so index and
// remove can use the result unchecked.
static size_t index_of(displayio_group_t *self, ks_obj_t layer) {
    for (size_t i = 0; i < self->members->len; i++) {
        if (ks_obj_equal(self->members->items[i], layer)) return i;
    }
    ks_raise_ValueError(KS_ERROR_TEXT("object not in sequence"));
}

static ks_obj_t group_index(ks_obj_t self, ks_obj_t layer) {
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(index_of(group_of(self), layer)));
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

static ks_obj_t group_pop(size_t n_args, const ks_obj_t *args) {
    displayio_group_t *self = group_of(args[0]);
    // Without an argument the index is -1, which ks_get_index counts from the end, so the last
    // layer is removed. On an empty group no index is valid.
    ks_obj_t index = n_args > 1 ? args[1] : KS_OBJ_NEW_SMALL_INT(-1);
    size_t i = ks_get_index(&displayio_group_type, self->members->len, index, false);
    return common_hal_displayio_group_pop(self, i);
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(group_pop_obj, 1, 2, group_pop);

static ks_obj_t group_remove(ks_obj_t self_in, ks_obj_t layer) {
    displayio_group_t *self = group_of(self_in);
    // The search finishes before the pop starts, so a layer that is not in the group raises with
    // the list unchanged. The popped layer is dropped, unlike in group_pop, which returns it.
    common_hal_displayio_group_pop(self, index_of(self, layer));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

static ks_obj_t group_sort(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    displayio_group_t *self = group_of(args[0]);
    // Passes the group's own member list as the single positional argument, so the sort happens in
    // place and the new order is the group's order at once. Keyword arguments such as key and
    // reverse go through untouched.
    ks_obj_t list = KS_OBJ_FROM_PTR(self->members);
    return ks_obj_list_sort(1, &list, kw_args);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

// One entry point serves three operations, told apart by value: KS_OBJ_SENTINEL reads, KS_OBJ_NULL
// deletes, and anything else is stored at the index.
static ks_obj_t group_subscr(ks_obj_t self_in, ks_obj_t index, ks_obj_t value) {
    displayio_group_t *self = group_of(self_in);
    if (ks_obj_is_exact_type(index, &ks_type_slice)) ks_raise_NotImplementedError(KS_ERROR_TEXT("Slices not supported"));
    // Normalises the index once for all three operations, so what follows works with a position
    // inside the list.
    size_t i = ks_get_index(&displayio_group_type, self->members->len, index, false);
    if (value == KS_OBJ_SENTINEL) return self->members->items[i];
    if (value == KS_OBJ_NULL) common_hal_displayio_group_pop(self, i);
    else common_hal_displayio_group_set(self, i, value);
    return ks_const_none;
}

// Supplies len() and truth testing, so an empty group is false. KS_OBJ_NULL tells the runtime that
// an operator is not supported.
static ks_obj_t group_unary_op(ks_unary_op_t op, ks_obj_t self_in) {
    displayio_group_t *self = group_of(self_in);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(self->members->len != 0);
        case KS_UNARY_OP_LEN: return KS_OBJ_NEW_SMALL_INT(ks_int_t(self->members->len));
        default: return KS_OBJ_NULL;
    }
}

static const ks_rom_map_elem_t group_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_hidden), KS_ROM_PTR(&group_hidden_obj)},
    {KS_ROM_QSTR(KS_QSTR_scale), KS_ROM_PTR(&group_scale_obj)},
    {KS_ROM_QSTR(KS_QSTR_x), KS_ROM_PTR(&group_x_obj)},
    {KS_ROM_QSTR(KS_QSTR_y), KS_ROM_PTR(&group_y_obj)},
    {KS_ROM_QSTR(KS_QSTR_append), KS_ROM_PTR(&group_append_obj)},
    {KS_ROM_QSTR(KS_QSTR_insert), KS_ROM_PTR(&group_insert_obj)},
    {KS_ROM_QSTR(KS_QSTR_index), KS_ROM_PTR(&group_index_obj)},
    {KS_ROM_QSTR(KS_QSTR_pop), KS_ROM_PTR(&group_pop_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&group_remove_obj)},
    {KS_ROM_QSTR(KS_QSTR_sort), KS_ROM_PTR(&group_sort_obj)},
};
static KS_DEFINE_CONST_DICT(group_locals_dict, group_locals_table);

// Iteration has no code of its own: the generic iterator calls group_subscr with rising indexes,
// so it depends on an index past the end raising.
KS_DEFINE_CONST_OBJ_TYPE(displayio_group_type, KS_QSTR_Group, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(group_make_new), ks_slot::subscr(group_subscr),
                         ks_slot::unary_op(group_unary_op), ks_slot::iter(ks_obj_generic_subscript_getiter),
                         ks_slot::locals_dict(&group_locals_dict));
