// property: a getter, a setter and a deleter that attribute access on instances calls
// instead of reading or writing the instance's members. The object holds only the three
// functions; what evaluates them is the attribute code of instances (objinstance.cpp), of
// super and, for built-in types that declare properties, the runtime's member conversion.
#include "py/objtype.h"
#include "py/runtime.h"

// property(fget=None, fset=None, fdel=None, doc=None): the three functions by position
// only; doc is accepted and dropped.
static ks_obj_t property_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
        {KS_QSTR_doc, KS_ARG_OBJ, {.u_rom_obj = ks_const_none}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all_kw_array(n_args, n_kw, args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_property_t *o = ks_obj_malloc<ks_obj_property_t>(type);
    for (size_t i = 0; i < 3; i++) {
        o->proxy[i] = vals[i].u_obj;
    }
    return KS_OBJ_FROM_PTR(o);
}

// getter, setter and deleter leave the property as it is and return a new one.
static ks_obj_t property_with(ks_obj_t self, size_t which, ks_obj_t fun) {
    ks_obj_property_t *o = ks_obj_malloc<ks_obj_property_t>(&ks_type_property);
    for (size_t i = 0; i < 3; i++) {
        o->proxy[i] = KS_OBJ_TO_PTR<ks_obj_property_t>(self)->proxy[i];
    }
    o->proxy[which] = fun;
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t property_getter(ks_obj_t self, ks_obj_t fun) { return property_with(self, 0, fun); }
static KS_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);

static ks_obj_t property_setter(ks_obj_t self, ks_obj_t fun) { return property_with(self, 1, fun); }
static KS_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);

static ks_obj_t property_deleter(ks_obj_t self, ks_obj_t fun) { return property_with(self, 2, fun); }
static KS_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

static const ks_rom_map_elem_t property_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR_getter), KS_ROM_PTR(&property_getter_obj)},
    {KS_ROM_QSTR(KS_QSTR_setter), KS_ROM_PTR(&property_setter_obj)},
    {KS_ROM_QSTR(KS_QSTR_deleter), KS_ROM_PTR(&property_deleter_obj)},
};
static KS_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_property, KS_QSTR_property, KS_TYPE_FLAG_NONE, ks_slot::make_new(property_make_new),
                         ks_slot::locals_dict(&property_locals_dict));
