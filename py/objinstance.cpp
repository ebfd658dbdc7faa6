// Instances of user classes: creation (__new__, __init__ and the native object), the
// attribute slot (members, the class walk, descriptors, __getattr__, __setattr__) and the
// generic slots that turn operators, calls, printing, subscripts, iteration and buffer
// access into special-method calls or delegate them to the native object.
//
// Special methods are looked up on the class only (never in the instance's members), each
// with its own native slot probed: when the walk reaches a built-in base that has the slot
// before any class defines the method, the operation goes to the native object. Native
// code only ever receives the native object, never the instance, and never the
// placeholder that stands in for it until it is made.
#include "py/objinstance.h"

#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"

static ks_obj_instance_t *instance(ks_obj_t o) { return KS_OBJ_TO_PTR<ks_obj_instance_t>(o); }

// What subobj[0] holds until the native object is made.
static ks_obj_t placeholder() { return KS_OBJ_FROM_PTR(&ks_native_base_init_wrapper_obj); }

static bool is_user_instance(ks_obj_t o) {
    return ks_obj_is_obj(o) && o != KS_OBJ_NULL && ks_type_is_user_class(ks_obj_get_type(o));
}

// ---- the native object ------------------------------------------------------------------------

void ks_obj_assert_native_inited(ks_obj_t native_obj) {
    if (native_obj == placeholder()) {
        ks_raise_NotImplementedError(KS_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

// The native object of an instance whose class has a native base.
static ks_obj_t native_of(ks_obj_t self) {
    ks_obj_t native = instance(self)->subobj[0];
    ks_obj_assert_native_inited(native);
    return native;
}

ks_obj_t ks_obj_cast_to_native_base(ks_obj_t obj, const ks_obj_type_t *native_type) {
    const ks_obj_type_t *type = ks_obj_get_type(obj);
    if (type == native_type) {
        return obj;
    }
    if (!ks_type_is_user_class(type)) {
        return KS_OBJ_NULL;
    }
    const ks_obj_type_t *native = ks_obj_class_native_base(type);
    if (native == nullptr || !ks_obj_is_subclass_fast(KS_OBJ_FROM_PTR(native), KS_OBJ_FROM_PTR(native_type))) {
        return KS_OBJ_NULL;
    }
    return native_of(obj);
}

// super().__init__(...) with a native base: the native object is made from the arguments.
// Keyword pairs follow the positional values in the caller's array (the fixed keyword map
// is built over it), so they pass on without copying.
static ks_obj_t native_base_init_wrapper(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    const ks_obj_type_t *native = is_user_instance(args[0]) ? ks_obj_class_native_base(ks_obj_get_type(args[0]))
                                                            : nullptr;
    if (native == nullptr) {
        ks_raise_TypeError(nullptr);
    }
    KS_ASSERT(kw_args->used == 0 || kw_args->table == reinterpret_cast<const ks_map_elem_t *>(args + n_args));
    ks_obj_t made = KS_OBJ_TYPE_GET_SLOT(native, make_new)(native, n_args - 1, kw_args->used, args + 1);
    instance(args[0])->subobj[0] = made;
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_KW(ks_native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// ---- lookups and calls of special methods ----------------------------------------------------------

// `attr` on self's class with `slot` probed; dest as the walk leaves it.
static void lookup_special(ks_obj_t self, qstr attr, ks_slot_kind_t slot, ks_obj_t *dest) {
    dest[0] = KS_OBJ_NULL;
    dest[1] = KS_OBJ_NULL;
    ks_class_lookup_t lookup = {self, attr, slot, false, false, dest};
    ks_obj_class_lookup(&lookup, ks_obj_get_type(self));
}

// Calls what a lookup found (a function and its self, or a plain callable).
static ks_obj_t call_found(const ks_obj_t *member, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    if (member[1] == KS_OBJ_NULL) {
        return ks_call_function_n_kw(member[0], n_args, n_kw, args);
    }
    return ks_call_method_self_n_kw(member[0], member[1], n_args, n_kw, args);
}

// ---- creation ------------------------------------------------------------------------------------------

// Whether the class's instances need a finaliser: it defines __del__.
static bool class_has_del(const ks_obj_type_t *cls) {
    ks_obj_t dest[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_class_lookup_t lookup = {KS_OBJ_NULL, KS_QSTR___del__, KS_SLOT_COUNT, false, false, dest};
    ks_obj_class_lookup(&lookup, cls);
    return dest[0] != KS_OBJ_NULL;
}

ks_obj_t ks_obj_new_instance(const ks_obj_type_t *cls, const ks_obj_type_t **native_base) {
    const ks_obj_type_t *native = ks_obj_class_native_base(cls);
    size_t bytes = sizeof(ks_obj_instance_t) + (native ? sizeof(ks_obj_t) : 0);
    ks_obj_instance_t *o = static_cast<ks_obj_instance_t *>(
        class_has_del(cls) ? ks_obj_malloc_with_finaliser_helper(bytes, cls) : ks_obj_malloc_helper(bytes, cls));
    ks_map_init(&o->members, 0);
    if (native) {
        o->subobj[0] = placeholder();
    }
    if (native_base) {
        *native_base = native;
    }
    return KS_OBJ_FROM_PTR(o);
}

static void call_init(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_t init[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_class_lookup_t lookup = {self, KS_QSTR___init__, KS_SLOT_COUNT, false, false, init};
    ks_obj_class_lookup(&lookup, ks_obj_get_type(self));
    if (init[0] == KS_OBJ_NULL) {
        return;
    }
    ks_obj_t result = call_found(init, n_args, n_kw, args);
    if (result != ks_const_none) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("__init__() should return None, not '%s'"), ks_obj_get_type_str(result));
    }
}

ks_obj_t ks_obj_instance_make_new(const ks_obj_type_t *cls, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_t new_fn[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_class_lookup_t lookup = {KS_OBJ_NULL, KS_QSTR___new__, KS_SLOT_MAKE_NEW, false, false, new_fn};
    ks_obj_class_lookup(&lookup, cls);
    ks_obj_t self;
    if (new_fn[0] == KS_OBJ_NULL || new_fn[0] == KS_OBJ_SENTINEL) {
        self = ks_obj_new_instance(cls, nullptr);
    } else {
        // __new__ is static: it receives the class first. What it makes that is not of
        // this class is returned without __init__.
        self = ks_call_method_self_n_kw(new_fn[0], KS_OBJ_FROM_PTR(cls), n_args, n_kw, args);
        if (ks_obj_get_type(self) != cls) {
            return self;
        }
    }
    call_init(self, n_args, n_kw, args);
    const ks_obj_type_t *native = ks_obj_class_native_base(cls);
    if (native != nullptr && instance(self)->subobj[0] == placeholder()) {
        // __init__ did not call super().__init__(): the native object gets the same arguments.
        instance(self)->subobj[0] = KS_OBJ_TYPE_GET_SLOT(native, make_new)(native, n_args, n_kw, args);
    }
    return self;
}

// ---- attributes: loading ----------------------------------------------------------------------------------

// __dict__: a read-only copy of the members, read afresh at every step (an allocation may
// run a finaliser that changes them).
static ks_obj_t members_copy(ks_obj_instance_t *self) {
    ks_obj_t copy = ks_obj_new_dict(self->members.used);
    ks_map_t *map = ks_obj_dict_get_map(copy);
    for (size_t i = 0; i < self->members.alloc; i++) {
        if (ks_map_slot_is_filled(&self->members, i)) {
            ks_obj_t key = self->members.table[i].key, value = self->members.table[i].value;
            ks_map_lookup(map, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
        }
    }
    map->is_fixed = 1;
    return copy;
}

void ks_obj_class_lookup_apply_descriptor(const ks_class_lookup_t *lookup) {
    ks_obj_t *dest = lookup->dest;
    ks_obj_t self = lookup->obj, member = dest[0];
    if (ks_obj_is_property(member)) {
        ks_obj_t getter = KS_OBJ_TO_PTR<ks_obj_property_t>(member)->proxy[0];
        if (getter == ks_const_none) {
            ks_raise_AttributeError(KS_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = ks_call_function_1(getter, lookup->found_native ? native_of(self) : self);
        return;
    }
    if (dest[1] != KS_OBJ_NULL || !is_user_instance(member)) {
        return;
    }
    ks_obj_t get[4];
    ks_load_method_maybe(member, KS_QSTR___get__, get);
    if (get[0] != KS_OBJ_NULL) {
        get[2] = self;
        get[3] = KS_OBJ_FROM_PTR(ks_obj_get_type(self));
        dest[0] = ks_call_method_n_kw(2, 0, get);
    }
}

// Names that never fall back to __getattr__: asking for them must not run it.
static bool falls_back_to_getattr(qstr attr) {
    switch (attr) {
        case KS_QSTR___getattr__:
        case KS_QSTR___get__:
        case KS_QSTR___set__:
        case KS_QSTR___delete__:
        case KS_QSTR___setattr__:
        case KS_QSTR___delattr__:
        case KS_QSTR___set_name__: return false;
        default: return true;
    }
}

// The member `attr` of the instance itself, or null.
static ks_map_elem_t *find_member(ks_obj_instance_t *self, qstr attr) {
    ks_obj_t key = KS_OBJ_NEW_QSTR(attr);
    if (KS_LIKELY(self->members.all_keys_are_qstrs)) {
        return ks_map_find_interned(&self->members, key);
    }
    return ks_map_lookup(&self->members, key, KS_MAP_LOOKUP);
}

static void instance_load_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_instance_t *self = instance(self_in);
    ks_map_elem_t *elem = find_member(self, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    if (attr == KS_QSTR___dict__) {
        dest[0] = members_copy(self);
        return;
    }
    const ks_obj_type_t *type = self->base.type;
    ks_class_lookup_t lookup = {self_in, attr, KS_SLOT_COUNT, false, false, dest};
    ks_obj_class_lookup(&lookup, type);
    if (dest[0] != KS_OBJ_NULL) {
        if (type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) {
            ks_obj_class_lookup_apply_descriptor(&lookup);
        }
        return;
    }
    if (!falls_back_to_getattr(attr)) {
        return;
    }
    ks_obj_t getattr[3];
    lookup_special(self_in, KS_QSTR___getattr__, KS_SLOT_COUNT, getattr);
    if (getattr[0] != KS_OBJ_NULL) {
        getattr[2] = KS_OBJ_NEW_QSTR(attr);
        dest[0] = ks_call_method_n_kw(1, 0, getattr);
    }
}

// ---- attributes: storing and deleting ---------------------------------------------------------------------

enum store_result_t : uint8_t {
    STORE_IN_MEMBERS,  // no accessor claims the name
    STORE_DONE,
    STORE_REFUSED,     // a property without setter (or deleter)
};

// A property's setter or deleter, with the native object when a built-in base held it.
static store_result_t store_through_property(ks_obj_t self, const ks_class_lookup_t *lookup, ks_obj_t value) {
    const ks_obj_t *proxy = KS_OBJ_TO_PTR<ks_obj_property_t>(lookup->dest[0])->proxy;
    ks_obj_t fun = value != KS_OBJ_NULL ? proxy[1] : proxy[2];
    if (fun == ks_const_none) {
        return STORE_REFUSED;
    }
    ks_obj_t target = lookup->found_native ? native_of(self) : self;
    if (value != KS_OBJ_NULL) {
        ks_call_function_2(fun, target, value);
    } else {
        ks_call_function_1(fun, target);
    }
    return STORE_DONE;
}

// A class member with __set__ (or __delete__) takes the store itself.
static bool store_through_descriptor(ks_obj_t self, ks_obj_t member, ks_obj_t value) {
    if (!is_user_instance(member)) {
        return false;
    }
    ks_obj_t set[4];
    ks_load_method_maybe(member, value != KS_OBJ_NULL ? KS_QSTR___set__ : KS_QSTR___delete__, set);
    if (set[0] == KS_OBJ_NULL) {
        return false;
    }
    set[2] = self;
    set[3] = value;
    ks_call_method_n_kw(value != KS_OBJ_NULL ? 2 : 1, 0, set);
    return true;
}

// __setattr__ (or __delattr__) defined by the class.
static bool store_through_hook(ks_obj_t self, qstr attr, ks_obj_t value) {
    ks_obj_t hook[4];
    lookup_special(self, value != KS_OBJ_NULL ? KS_QSTR___setattr__ : KS_QSTR___delattr__, KS_SLOT_COUNT, hook);
    if (hook[0] == KS_OBJ_NULL) {
        return false;
    }
    hook[2] = KS_OBJ_NEW_QSTR(attr);
    hook[3] = value;
    ks_call_method_n_kw(value != KS_OBJ_NULL ? 2 : 1, 0, hook);
    return true;
}

static store_result_t store_through_accessor(ks_obj_t self, qstr attr, ks_obj_t value) {
    ks_obj_t member[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    ks_class_lookup_t lookup = {self, attr, KS_SLOT_COUNT, false, false, member};
    ks_obj_class_lookup(&lookup, ks_obj_get_type(self));
    if (member[0] != KS_OBJ_NULL && ks_obj_is_property(member[0])) {
        return store_through_property(self, &lookup, value);
    }
    if (member[0] != KS_OBJ_NULL && member[1] == KS_OBJ_NULL && store_through_descriptor(self, member[0], value)) {
        return STORE_DONE;
    }
    return store_through_hook(self, attr, value) ? STORE_DONE : STORE_IN_MEMBERS;
}

static void instance_store_attr(ks_obj_t self_in, qstr attr, ks_obj_t *dest) {
    ks_obj_instance_t *self = instance(self_in);
    ks_obj_t value = dest[1];
    if (self->base.type->flags & KS_TYPE_FLAG_SPECIAL_ACCESSORS) {
        store_result_t r = store_through_accessor(self_in, attr, value);
        if (r == STORE_DONE) {
            dest[0] = KS_OBJ_NULL;
        }
        if (r != STORE_IN_MEMBERS) {
            return;
        }
    }
    ks_obj_t key = KS_OBJ_NEW_QSTR(attr);
    if (value == KS_OBJ_NULL) {
        if (ks_map_lookup(&self->members, key, KS_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = KS_OBJ_NULL;
        }
        return;
    }
    ks_map_lookup(&self->members, key, KS_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    dest[0] = KS_OBJ_NULL;
}

void ks_obj_instance_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    if (dest[0] == KS_OBJ_NULL) {
        instance_load_attr(self, attr, dest);
    } else {
        instance_store_attr(self, attr, dest);
    }
}

// ---- printing and calling ------------------------------------------------------------------------------------

// A native exception printed for a subclass names the class, not the built-in type.
static void print_native(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    ks_obj_t native = native_of(self);
    if (ks_obj_is_native_exception_instance(native)) {
        if ((kind & ~PRINT_EXC_SUBCLASS) != PRINT_STR) {
            ks_printf(print, "%q", unsigned(ks_obj_get_type_qstr(self)));
        }
        kind = ks_print_kind_t(kind | PRINT_EXC_SUBCLASS);
    }
    ks_obj_print_helper(print, native, kind);
}

void ks_obj_instance_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind) {
    ks_obj_t member[2] = {KS_OBJ_NULL, KS_OBJ_NULL};
    if ((kind & ~PRINT_EXC_SUBCLASS) == PRINT_STR) {
        lookup_special(self, KS_QSTR___str__, KS_SLOT_PRINT, member);
    }
    if (member[0] == KS_OBJ_NULL) {
        lookup_special(self, KS_QSTR___repr__, KS_SLOT_PRINT, member);
    }
    if (member[0] == KS_OBJ_SENTINEL) {
        print_native(print, self, kind);
    } else if (member[0] != KS_OBJ_NULL) {
        ks_obj_print_helper(print, ks_call_method_n_kw(0, 0, member), PRINT_STR);
    } else {
        ks_printf(print, "<%q object at %p>", unsigned(ks_obj_get_type_qstr(self)), KS_OBJ_TO_PTR<void>(self));
    }
}

ks_obj_t ks_obj_instance_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_obj_t member[2];
    lookup_special(self, KS_QSTR___call__, KS_SLOT_CALL, member);
    if (member[0] == KS_OBJ_NULL) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' object isn't callable"), unsigned(ks_obj_get_type_qstr(self)));
    }
    if (member[0] == KS_OBJ_SENTINEL) {
        return ks_call_function_n_kw(native_of(self), n_args, n_kw, args);
    }
    return call_found(member, n_args, n_kw, args);
}

bool ks_obj_instance_is_callable(ks_obj_t obj) {
    ks_obj_t member[2];
    lookup_special(obj, KS_QSTR___call__, KS_SLOT_CALL, member);
    return member[0] != KS_OBJ_NULL;
}

// ---- operators ---------------------------------------------------------------------------------------------

// A length must be a non-negative integer that fits a small integer: the rest of the
// system trusts every length it is given.
static ks_obj_t checked_length(ks_obj_t len) {
    if (ks_obj_is_bool(len)) {
        return KS_OBJ_NEW_SMALL_INT(len == ks_const_true);
    }
    if (!ks_obj_is_int(len)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("'%s' object cannot be interpreted as an integer"),
                                ks_obj_get_type_str(len));
    }
    if (!ks_obj_is_small_int(len)) {
        if (ks_obj_int_sign(len) < 0) {
            ks_raise_ValueError(KS_ERROR_TEXT("__len__() should return >= 0"));
        }
        ks_raise_msg(&ks_type_OverflowError, KS_ERROR_TEXT("cannot fit 'int' into an index-sized integer"));
    }
    if (KS_OBJ_SMALL_INT_VALUE(len) < 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("__len__() should return >= 0"));
    }
    return len;
}

// What a special method's answer means for the operator.
static ks_obj_t unary_result(ks_unary_op_t op, ks_obj_t r) {
    switch (op) {
        case KS_UNARY_OP_HASH: return KS_OBJ_NEW_SMALL_INT(ks_obj_get_int_truncated(r));
        case KS_UNARY_OP_LEN: return checked_length(r);
        case KS_UNARY_OP_BOOL:
            if (!ks_obj_is_bool(r)) {
                ks_raise_TypeError_varg(KS_ERROR_TEXT("__bool__ should return bool, returned %s"),
                                        ks_obj_get_type_str(r));
            }
            return r;
        case KS_UNARY_OP_INT_MAYBE:
            if (!ks_obj_is_int(r)) {
                ks_raise_TypeError(nullptr);
            }
            return r;
        default: return r;
    }
}

// Without __hash__ an instance hashes by identity, unless its class defines __eq__.
static ks_obj_t default_hash(ks_obj_t self) {
    ks_obj_t eq[2];
    lookup_special(self, KS_QSTR___eq__, KS_SLOT_COUNT, eq);
    return eq[0] != KS_OBJ_NULL ? KS_OBJ_NULL : KS_OBJ_NEW_SMALL_INT(ks_int_t(self >> 1));
}

ks_obj_t ks_obj_instance_unary_op(ks_unary_op_t op, ks_obj_t self) {
    qstr name = ks_unary_op_method_name[op];
    if (name == KS_QSTRnull) {
        return KS_OBJ_NULL;
    }
    ks_obj_t member[2];
    lookup_special(self, name, KS_SLOT_UNARY_OP, member);
    if (member[0] == KS_OBJ_SENTINEL) {
        return ks_unary_op_maybe(op, native_of(self));
    }
    if (member[0] == ks_const_none) {
        return KS_OBJ_NULL;  // `__hash__ = None` and the like: explicitly unsupported
    }
    if (member[0] != KS_OBJ_NULL) {
        return unary_result(op, ks_call_method_n_kw(0, 0, member));
    }
    return op == KS_UNARY_OP_HASH ? default_hash(self) : KS_OBJ_NULL;
}

// The operator on the native object. A result that is the native object itself (an
// in-place operator) stands for the instance, so `x += y` keeps x's class.
static ks_obj_t native_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_obj_t native = native_of(lhs);
    ks_obj_t r;
    if (ks_obj_is_obj(native)) {
        const ks_obj_type_t *type = ks_obj_get_type(native);
        r = KS_OBJ_TYPE_HAS_SLOT(type, binary_op) ? KS_OBJ_TYPE_GET_SLOT(type, binary_op)(op, native, rhs)
                                                  : KS_OBJ_NULL;
    } else {
        r = ks_binary_op(op, native, rhs);  // small integers, interned strings, floats
    }
    return r == native ? lhs : r;
}

// Whether the instance's native base has the operator slot: operators without a method
// name (most in-place forms) still reach it.
static bool native_has_binary_op(ks_obj_t self) {
    const ks_obj_type_t *native = ks_obj_class_native_base(ks_obj_get_type(self));
    return native != nullptr && KS_OBJ_TYPE_HAS_SLOT(native, binary_op);
}

ks_obj_t ks_obj_instance_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    qstr name = ks_binary_op_method_name[op];
    if (name == KS_QSTRnull) {
        return native_has_binary_op(lhs) ? native_binary_op(op, lhs, rhs) : KS_OBJ_NULL;
    }
    ks_obj_t member[3];
    lookup_special(lhs, name, KS_SLOT_BINARY_OP, member);
    if (member[0] == KS_OBJ_SENTINEL) {
        return native_binary_op(op, lhs, rhs);
    }
    if (member[0] == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    member[2] = rhs;
    ks_obj_t r = ks_call_method_n_kw(1, 0, member);
    if (op == KS_BINARY_OP_CONTAINS) {
        return ks_obj_new_bool(ks_obj_is_true(r));
    }
    return r == ks_const_notimplemented ? KS_OBJ_NULL : r;
}

// ---- subscripts, iteration and buffers ------------------------------------------------------------------------

ks_obj_t ks_obj_instance_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value) {
    qstr name = value == KS_OBJ_SENTINEL ? KS_QSTR___getitem__
                : value == KS_OBJ_NULL   ? KS_QSTR___delitem__
                                         : KS_QSTR___setitem__;
    ks_obj_t member[4];
    lookup_special(self, name, KS_SLOT_SUBSCR, member);
    if (member[0] == KS_OBJ_SENTINEL) {
        ks_obj_t native = native_of(self);
        const ks_obj_type_t *type = ks_obj_get_type(native);
        return KS_OBJ_TYPE_HAS_SLOT(type, subscr) ? KS_OBJ_TYPE_GET_SLOT(type, subscr)(native, index, value)
                                                  : KS_OBJ_NULL;
    }
    if (member[0] == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    member[2] = index;
    member[3] = value;
    if (value == KS_OBJ_SENTINEL) {
        return ks_call_method_n_kw(1, 0, member);
    }
    ks_call_method_n_kw(value == KS_OBJ_NULL ? 1 : 2, 0, member);
    return ks_const_none;
}

ks_obj_t ks_obj_instance_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf) {
    ks_obj_t member[2];
    lookup_special(self, KS_QSTR___iter__, KS_SLOT_ITER, member);
    if (member[0] == KS_OBJ_NULL) {
        return KS_OBJ_NULL;  // the runtime may still iterate through __getitem__
    }
    if (member[0] == KS_OBJ_SENTINEL) {
        return ks_getiter(native_of(self), iter_buf);
    }
    return ks_call_method_n_kw(0, 0, member);
}

int ks_obj_instance_get_buffer(ks_obj_t self, ks_buffer_info_t *info, unsigned flags) {
    const ks_obj_type_t *native = ks_obj_class_native_base(ks_obj_get_type(self));
    if (native == nullptr || !KS_OBJ_TYPE_HAS_SLOT(native, buffer)) {
        return 1;
    }
    return ks_get_buffer(native_of(self), info, flags) ? 0 : 1;
}
