// Attributes: loading (with method binding, so that `obj.m(...)` needs no bound-method
// object), storing and deleting, and the conversion of a member found in a type's method
// table into what the lookup gives.
#include "py/objtype.h"
#include "py/runtime.h"

#include "py/modbuiltins.h"
#include "py/objexcept.h"
#include "py/objtuple.h"

// ---- member conversion ---------------------------------------------------------------------------

static void convert_native_fun(ks_obj_t self, const ks_obj_type_t *type, ks_obj_t member, ks_obj_t *dest) {
    if (type->flags & KS_TYPE_FLAG_USER_CLASS) {
        dest[0] = member;  // found on a user class it acts as a static method
    } else if (self != KS_OBJ_NULL) {
        dest[0] = member;
        dest[1] = self;
    } else if (type != &ks_type_object) {
        dest[0] = ks_obj_new_checked_fun(type, member);
    } else {
        dest[0] = member;
    }
}

// A class method binds the class: self's, or self itself when it is a type, or the type
// the lookup was made on when there is no self.
static ks_obj_t class_to_bind(ks_obj_t self, const ks_obj_type_t *type) {
    if (self == KS_OBJ_NULL) {
        return KS_OBJ_FROM_PTR(type);
    }
    if (ks_obj_is_exact_type(self, &ks_type_type)) {
        return self;
    }
    return KS_OBJ_FROM_PTR(ks_obj_get_type(self));
}

void ks_convert_member_lookup(ks_obj_t self, const ks_obj_type_t *type, ks_obj_t member, ks_obj_t *dest) {
    const ks_obj_type_t *mtype = ks_obj_type_of(member);
    if (mtype->flags & KS_TYPE_FLAG_BIND_SELF) {
        if (mtype->flags & KS_TYPE_FLAG_NATIVE_FUN) {
            convert_native_fun(self, type, member, dest);
        } else {
            dest[0] = member;
            dest[1] = self;
        }
    } else if (mtype == &ks_type_staticmethod) {
        dest[0] = KS_OBJ_TO_PTR<ks_obj_static_class_method_t>(member)->fun;
    } else if (mtype == &ks_type_classmethod) {
        dest[0] = KS_OBJ_TO_PTR<ks_obj_static_class_method_t>(member)->fun;
        dest[1] = class_to_bind(self, type);
    } else if (mtype == &ks_type_property && self != KS_OBJ_NULL && !(type->flags & KS_TYPE_FLAG_USER_CLASS)) {
        ks_obj_t getter = KS_OBJ_TO_PTR<ks_obj_property_t>(member)->proxy[0];
        if (getter == ks_const_none) {
            ks_raise_AttributeError(KS_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = ks_call_function_1(getter, self);
    } else {
        dest[0] = member;
    }
}

// ---- loading ----------------------------------------------------------------------------------------

// The member `attr` of a built-in type's own method table, converted for `self`.
static void lookup_in_table(ks_obj_t self, const ks_obj_type_t *type, qstr attr, ks_obj_t *dest) {
    if (!KS_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        return;
    }
    ks_map_t *map = const_cast<ks_map_t *>(&KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map);
    ks_map_elem_t *elem = ks_map_find_name(map, attr);
    if (elem == nullptr) {
        return;
    }
    // Only types that declare properties have them evaluated; elsewhere one counts as absent.
    if (self != KS_OBJ_NULL && ks_obj_is_property(elem->value) && !(type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        return;
    }
    ks_convert_member_lookup(self, type, elem->value, dest);
}

// A lookup on a built-in type object while `type` has no attr slot of its own: its
// name, then its method table and its bases' (single inheritance).
static void lookup_on_type_object(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    const ks_obj_type_t *type = KS_OBJ_TO_PTR<const ks_obj_type_t>(obj);
    if (attr == KS_QSTR___name__) {
        dest[0] = KS_OBJ_NEW_QSTR(type->name);
        return;
    }
    while (type != nullptr && dest[0] == KS_OBJ_NULL) {
        lookup_in_table(KS_OBJ_NULL, type, attr, dest);
        const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(type, parent);
        if (parent == nullptr || static_cast<const ks_obj_base_t *>(parent)->type != &ks_type_type) {
            break;
        }
        type = static_cast<const ks_obj_type_t *>(parent);
    }
}

void ks_load_method_maybe(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
    const ks_obj_type_t *type = ks_obj_type_of(obj);
    if (attr == KS_QSTR___class__) {
        dest[0] = KS_OBJ_FROM_PTR(type);
        return;
    }
    if (attr == KS_QSTR___next__ && (type->flags & KS_TYPE_FLAG_ITER_SLOT_IS_ITERNEXT)) {
        dest[0] = KS_OBJ_FROM_PTR(&ks_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (KS_OBJ_TYPE_HAS_SLOT(type, attr)) {
        KS_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[1] != KS_OBJ_SENTINEL) {
            return;  // the slot's answer is final, also "no such attribute"
        }
        dest[0] = KS_OBJ_NULL;
        dest[1] = KS_OBJ_NULL;
    } else if (type == &ks_type_type) {
        lookup_on_type_object(obj, attr, dest);
        return;
    }
    lookup_in_table(obj, type, attr, dest);
}

void ks_load_method(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    ks_load_method_maybe(obj, attr, dest);
    if (KS_LIKELY(dest[0] != KS_OBJ_NULL)) {
        return;
    }
    if (ks_obj_is_exact_type(obj, &ks_type_type)) {
        ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                          unsigned(KS_OBJ_TO_PTR<const ks_obj_type_t>(obj)->name), unsigned(attr));
    }
    ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("'%s' object has no attribute '%q'"),
                      ks_obj_get_type_str(obj), unsigned(attr));
}

ks_obj_t ks_load_attr(ks_obj_t obj, qstr attr) {
    ks_obj_t dest[2];
    ks_load_method(obj, attr, dest);
    if (dest[1] == KS_OBJ_NULL) {
        return dest[0];
    }
    return ks_obj_new_bound_meth(dest[0], dest[1]);
}

void ks_load_method_protected(ks_obj_t obj, qstr attr, ks_obj_t *dest, bool catch_all) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ks_load_method_maybe(obj, attr, dest);
        nlr_pop();
        return;
    }
    ks_obj_t exc = ks_obj_t(nlr.ret_val);
    if (!catch_all && !ks_obj_exception_match(exc, &ks_type_AttributeError)) {
        nlr_jump(nlr.ret_val);
    }
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
}

// ---- storing and deleting ------------------------------------------------------------------------------

// A property of a built-in type's table: its setter (or deleter) is called.
static bool store_through_property(ks_obj_t obj, const ks_obj_type_t *type, qstr attr, ks_obj_t value) {
    if (!KS_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        return false;
    }
    ks_map_t *map = const_cast<ks_map_t *>(&KS_OBJ_TYPE_GET_SLOT(type, locals_dict)->map);
    ks_map_elem_t *elem = ks_map_lookup(map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP);
    if (elem == nullptr || !ks_obj_is_property(elem->value)) {
        return false;
    }
    const ks_obj_t *proxy = KS_OBJ_TO_PTR<ks_obj_property_t>(elem->value)->proxy;
    if (value == KS_OBJ_NULL) {
        if (proxy[2] == ks_const_none) {
            return false;
        }
        ks_call_function_1(proxy[2], obj);
    } else {
        if (proxy[1] == ks_const_none) {
            return false;
        }
        ks_call_function_2(proxy[1], obj, value);
    }
    return true;
}

void ks_store_attr(ks_obj_t obj, qstr attr, ks_obj_t value) {
    const ks_obj_type_t *type = ks_obj_type_of(obj);
    if (KS_OBJ_TYPE_HAS_SLOT(type, attr)) {
        ks_obj_t dest[2] = {KS_OBJ_SENTINEL, value};
        KS_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[0] == KS_OBJ_NULL) {
            return;
        }
    } else if (store_through_property(obj, type, attr, value)) {
        return;
    }
    ks_raise_msg_varg(&ks_type_AttributeError, KS_ERROR_TEXT("can't set attribute '%q'"), unsigned(attr));
}
