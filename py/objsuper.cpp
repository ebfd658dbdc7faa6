// super: attribute loads that start the class walk at the bases of a given class, for an
// instance (or a class) of a subclass of it. Both forms end here: super(type, obj) makes
// an object; the interpreter's zero-argument super().m(...) builds a temporary one on the
// native stack and loads the method from it, so a method call through super allocates
// nothing.
//
// A search that finds nothing on the bases ends in `object`'s own table, which the
// ordinary walk never searches: super().__init__() of a class without bases is
// object.__init__. With a native base, __init__ is answered by the wrapper that makes
// the native object.
#include "py/objtype.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"

static ks_obj_super_t *super(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_super_t>(o); }

// `type` must be a type and obj an instance or subclass of it.
static void check_super_args(ks_obj_t type, ks_obj_t obj) {
    if (!ks_obj_is_type(type)) {
        ks_raise_TypeError(KS_ERROR_TEXT("first argument to super() must be type"));
    }
    ks_obj_t cls = ks_obj_is_type(obj) ? obj : KS_OBJ_FROM_PTR(ks_obj_get_type(obj));
    if (!ks_obj_is_subclass_fast(cls, type)) {
        ks_raise_TypeError(nullptr);
    }
}

static ks_obj_t super_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 2, 2, false);
    check_super_args(args[0], args[1]);
    ks_obj_super_t *o = ks_obj_malloc<ks_obj_super_t>(type);
    o->type = KS_OBJ_TO_PTR<const ks_obj_type_t>(args[0]);
    o->obj = args[1];
    return KS_OBJ_FROM_PTR(o);
}

static void super_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_print_str(print, "<super: ");
    ks_obj_print_helper(print, KS_OBJ_FROM_PTR(super(self)->type), PRINT_STR);
    ks_print_str(print, ", ");
    ks_obj_print_helper(print, super(self)->obj, PRINT_REPR);
    ks_print_str(print, ">");
}

// The walk over the bases of `type`, each base of a tuple in order, `object` skipped.
static void lookup_in_bases(ks_class_lookup_t *lookup, const ks_obj_type_t *type) {
    const void *parent = KS_OBJ_TYPE_GET_SLOT_OR_NULL(type, parent);
    if (parent == nullptr) {
        return;
    }
    ks_obj_t parent_obj = KS_OBJ_FROM_PTR(parent);
    size_t n = 1;
    ks_obj_t *bases = &parent_obj;
    if (ks_obj_is_exact_type(parent_obj, &ks_type_tuple)) {
        ks_obj_tuple_get(parent_obj, &n, &bases);
    }
    for (size_t i = 0; i < n && lookup->dest[0] == KS_OBJ_NULL; i++) {
        if (bases[i] != KS_OBJ_FROM_PTR(&ks_type_object)) {
            ks_obj_class_lookup(lookup, KS_OBJ_TO_PTR<const ks_obj_type_t>(bases[i]));
        }
    }
}

static void lookup_in_object(ks_obj_t obj, qstr attr, ks_obj_t *dest) {
    ks_map_t *map = const_cast<ks_map_t *>(&KS_OBJ_TYPE_GET_SLOT(&ks_type_object, locals_dict)->map);
    ks_map_elem_t *elem = ks_map_lookup(map, KS_OBJ_NEW_QSTR(attr), KS_MAP_LOOKUP);
    if (elem != nullptr) {
        ks_convert_member_lookup(obj, &ks_type_object, elem->value, dest);
    }
}

// Loads only: a super object takes no stores.
static void super_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;
    }
    ks_obj_super_t *self = super(self_in);
    bool is_type = ks_obj_is_type(self->obj);
    ks_slot_kind_t probe = attr == KS_QSTR___init__ && !is_type ? KS_SLOT_MAKE_NEW : KS_SLOT_COUNT;
    ks_class_lookup_t lookup = {self->obj, attr, probe, is_type, false, dest};
    lookup_in_bases(&lookup, self->type);
    if (dest[0] == KS_OBJ_SENTINEL) {
        dest[0] = KS_OBJ_FROM_PTR(&ks_native_base_init_wrapper_obj);
        dest[1] = self->obj;
    } else if (dest[0] != KS_OBJ_NULL) {
        if (!is_type) {
            ks_obj_class_lookup_apply_descriptor(&lookup);
        }
    } else {
        lookup_in_object(self->obj, attr, dest);
    }
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_super, KS_QSTR_super, KS_TYPE_FLAG_NONE, ks_slot::make_new(super_make_new),
                         ks_slot::print(super_print), ks_slot::attr(super_attr));

void ks_load_super_method(qstr attr, ks_obj_t *dest) {
    check_super_args(dest[1], dest[2]);
    ks_obj_super_t sup = {{&ks_type_super}, KS_OBJ_TO_PTR<const ks_obj_type_t>(dest[1]), dest[2]};
    ks_load_method(KS_OBJ_FROM_PTR(&sup), attr, dest);
}
