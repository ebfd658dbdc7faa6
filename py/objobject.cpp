// object: the root of every class. A plain object is one word; its methods are the
// fallbacks that user code reaches explicitly (object.__setattr__(self, ...), and
// super().__init__() or super().__new__(cls) of a class without bases): the class walk
// itself never searches this table.
#include "py/objinstance.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"

static ks_obj_t object_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *) {
    if (n_args != 0 || n_kw != 0) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    ks_obj_base_t *o = static_cast<ks_obj_base_t *>(ks_obj_malloc_helper(sizeof(ks_obj_base_t), type));
    return KS_OBJ_FROM_PTR(o);
}

static ks_obj_t object___init__(ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

// object.__new__(cls): a fresh instance of a user class, without __init__.
static ks_obj_t object___new__(ks_obj_t cls) {
    if (!ks_obj_is_type(cls) || !ks_type_is_user_class(KS_OBJ_TO_PTR<const ks_obj_type_t>(cls))) {
        ks_raise_TypeError(KS_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    return ks_obj_new_instance(KS_OBJ_TO_PTR<const ks_obj_type_t>(cls), nullptr);
}
static KS_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
static KS_DEFINE_CONST_STATICMETHOD_OBJ(object___new___obj, &object___new___fun_obj);

// The members map of an instance of a user class, for the direct accessors below.
static ks_map_t *members_of(ks_obj_t self, ks_obj_t name) {
    if (!ks_obj_is_obj(self) || self == KS_OBJ_NULL || !ks_type_is_user_class(ks_obj_get_type(self))) {
        ks_raise_TypeError(KS_ERROR_TEXT("arg must be user-type"));
    }
    if (!ks_obj_is_str(name)) {
        ks_raise_TypeError(nullptr);
    }
    return &KS_OBJ_TO_PTR<ks_obj_instance_t>(self)->members;
}

// __setattr__ and __delattr__ bypass every accessor of the class: they work on the
// members alone, so a class's own __setattr__ can call them without recursing.
static ks_obj_t object___setattr__(ks_obj_t self, ks_obj_t name, ks_obj_t value) {
    ks_map_t *members = members_of(self, name);
    ks_obj_t key = KS_OBJ_NEW_QSTR(ks_obj_str_get_qstr(name));
    ks_map_lookup(members, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static ks_obj_t object___delattr__(ks_obj_t self, ks_obj_t name) {
    ks_map_t *members = members_of(self, name);
    ks_obj_t key = KS_OBJ_NEW_QSTR(ks_obj_str_get_qstr(name));
    if (ks_map_lookup(members, key, KS_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        ks_raise_AttributeError(KS_ERROR_TEXT("no such attribute"));
    }
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

static const ks_rom_map_elem_t object_locals_dict_table[] = {
    {KS_ROM_QSTR(KS_QSTR___init__), KS_ROM_PTR(&object___init___obj)},
    {KS_ROM_QSTR(KS_QSTR___new__), KS_ROM_PTR(&object___new___obj)},
    {KS_ROM_QSTR(KS_QSTR___setattr__), KS_ROM_PTR(&object___setattr___obj)},
    {KS_ROM_QSTR(KS_QSTR___delattr__), KS_ROM_PTR(&object___delattr___obj)},
};
static KS_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_object, KS_QSTR_object, KS_TYPE_FLAG_NONE, ks_slot::make_new(object_make_new),
                         ks_slot::locals_dict(&object_locals_dict));
