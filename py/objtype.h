// Classes: the type of types, the records that class statements and type(name, bases,
// dict) build, the lookup walk along a class and its bases, subclass tests, native bases
// (built-in types that a class derives from), the descriptor objects property,
// staticmethod and classmethod, and super.
//
// A user class record has the layout of every type record (py/obj.h) with all twelve
// slots reserved and fixed; one private word after them caches the class's native base,
// which never changes once the class exists. Instances are in py/objinstance.h.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/objfun.h"
#include "py/objinstance.h"

constexpr uint16_t KS_USER_CLASS_FLAGS =
    KS_TYPE_FLAG_USER_CLASS | KS_TYPE_FLAG_HAS_NE_OP | KS_TYPE_FLAG_EQ_ANY_TYPE | KS_TYPE_FLAG_IDENTITY_NOT_EQUAL;
static_assert(KS_USER_CLASS_FLAGS == 0x021C);

inline bool ks_obj_is_type(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_type); }
inline bool ks_type_is_user_class(const ks_obj_type_t *t) { return (t->flags & KS_TYPE_FLAG_USER_CLASS) != 0; }

// The built-in type whose object an instance of `cls` carries in subobj[0]: the native
// base found last along the bases, or null (object counts for nothing). For a built-in
// type, the type itself (object: null).
const ks_obj_type_t *ks_obj_class_native_base(const ks_obj_type_t *cls);

// ---- class creation ----------------------------------------------------------------------
// type(name, bases, dict): name a str, bases a tuple of types, dict a dict or OrderedDict,
// which becomes the class's own table.
ks_obj_t ks_obj_new_type(ks_obj_t name, ks_obj_t bases, ks_obj_t dict);
// __build_class__(body, name, *bases): the class statement's builder, named by builtins.
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_builtin___build_class___obj);

// ---- the lookup walk -----------------------------------------------------------------------
// One lookup along a class and its bases. `dest` must be empty on entry; what is found
// is left there as a method load leaves it (value, or function and self). With a native
// slot to probe, reaching a built-in type that has that slot leaves KS_OBJ_SENTINEL in
// dest[0]: the caller must delegate to the instance's native object.
struct ks_class_lookup_t {
    ks_obj_t obj;          // the instance; for is_type the class looked up on; or null
    qstr attr;
    ks_slot_kind_t slot;   // the native slot to probe, or KS_SLOT_COUNT for none
    bool is_type;          // a lookup on the class itself, not on an instance
    bool found_native;     // out: a property was found in a built-in type's table
    ks_obj_t *dest;
    uint64_t visit_mark;   // the walk's own: 0 until it meets several bases
};
void ks_obj_class_lookup(ks_class_lookup_t *lookup, const ks_obj_type_t *type);
// For an instance lookup that found something: a property is evaluated with the instance
// (with its native object when a built-in base's table held it), a member with __get__
// gives member.__get__(instance, type(instance)); anything else stays as found.
void ks_obj_class_lookup_apply_descriptor(const ks_class_lookup_t *lookup);

// ---- subclass tests ------------------------------------------------------------------------------
// `object` is `classinfo` or derives from it along the walk's order; no argument checks.
bool ks_obj_is_subclass_fast(ks_obj_t object, ks_obj_t classinfo);
// classinfo is a type or a tuple of types (TypeError otherwise); every type derives from
// `object`.
bool ks_obj_is_subclass(ks_obj_t object, ks_obj_t classinfo);

// ---- descriptors -------------------------------------------------------------------------------------
// property: getter, setter and deleter, None where absent.
struct ks_obj_property_t {
    ks_obj_base_t base;
    ks_obj_t proxy[3];
};
// staticmethod and classmethod: the wrapped callable.
struct ks_obj_static_class_method_t {
    ks_obj_base_t base;
    ks_obj_t fun;
};
extern const ks_obj_type_t ks_type_property;
extern const ks_obj_type_t ks_type_staticmethod;
extern const ks_obj_type_t ks_type_classmethod;

inline bool ks_obj_is_property(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_property); }

// A static method in flash, for the method table of a built-in type. (An address as an
// object word is not a constant expression to the language, but the compiler still places
// these in read-only data, as it does the method tables.)
#define KS_DEFINE_CONST_STATICMETHOD_OBJ(obj_name, fun_obj) \
    const ks_obj_static_class_method_t obj_name = {{&ks_type_staticmethod}, KS_ROM_PTR(fun_obj)}
#define KS_DEFINE_CONST_CLASSMETHOD_OBJ(obj_name, fun_obj) \
    const ks_obj_static_class_method_t obj_name = {{&ks_type_classmethod}, KS_ROM_PTR(fun_obj)}
// Properties in flash, for the method tables of built-in types (which then carry
// KS_TYPE_FLAG_SPECIAL_ACCESSORS).
#define KS_DEFINE_CONST_PROPERTY_GETTER(obj_name, getter_obj) \
    const ks_obj_property_t obj_name = {{&ks_type_property}, {KS_ROM_PTR(getter_obj), ks_const_none, ks_const_none}}
#define KS_DEFINE_CONST_PROPERTY_GETSET(obj_name, getter_obj, setter_obj) \
    const ks_obj_property_t obj_name = {                                  \
        {&ks_type_property}, {KS_ROM_PTR(getter_obj), KS_ROM_PTR(setter_obj), ks_const_none}}

// ---- super ------------------------------------------------------------------------------------------
// The class whose bases are searched and the instance (or class) the search is for.
struct ks_obj_super_t {
    ks_obj_base_t base;
    const ks_obj_type_t *type;
    ks_obj_t obj;
};
extern const ks_obj_type_t ks_type_super;
