// Instances of user classes: their member maps, their native sub-object and the generic
// slots that every user class record holds.
//
// An instance is its type word, its own attributes (`members`, a map that starts without
// a table) and, when the class derives from a built-in type other than object, one word
// for the native object. Until that object is made (by super().__init__() or after
// __init__ returns) the word holds the placeholder ks_native_base_init_wrapper_obj, and
// nothing may reach the native part: every path that would gets NotImplementedError.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/objfun.h"

struct ks_obj_instance_t {
    ks_obj_base_t base;
    ks_map_t members;
    ks_obj_t subobj[];  // one word when the class has a native base
};

// super().__init__(...) reaching a native base: makes the native object of args[0] from
// the other arguments. Also the placeholder of a native object not made yet.
KS_DECLARE_CONST_FUN_OBJ_VAR(ks_native_base_init_wrapper_obj);

// A new instance of `cls` with no members; *native_base receives the class's native base
// (or null), and the sub-object word then holds the placeholder. The instance has a
// finaliser when the class defines __del__.
ks_obj_t ks_obj_new_instance(const ks_obj_type_t *cls, const ks_obj_type_t **native_base);

// The native object of `obj` when its class derives from `native_type` (obj itself when it
// is exactly of that type); null otherwise. NotImplementedError when the native object is
// not made yet.
ks_obj_t ks_obj_cast_to_native_base(ks_obj_t obj, const ks_obj_type_t *native_type);
// NotImplementedError when given the placeholder of a native object not made yet.
void ks_obj_assert_native_inited(ks_obj_t native_obj);

// Whether calling the instance can work: its class (or its native base) has __call__.
bool ks_obj_instance_is_callable(ks_obj_t obj);

// ---- the generic slots (every user class record holds these) ------------------------------
ks_obj_t ks_obj_instance_make_new(const ks_obj_type_t *cls, size_t n_args, size_t n_kw, const ks_obj_t *args);
ks_obj_t ks_obj_instance_call(ks_obj_t self, size_t n_args, size_t n_kw, const ks_obj_t *args);
void ks_obj_instance_attr(ks_obj_t self, qstr attr, ks_obj_t *dest);
// Builds its iterator itself (on the heap when it needs one), so it is passed no buffer.
ks_obj_t ks_obj_instance_getiter(ks_obj_t self, ks_obj_iter_buf_t *iter_buf);
void ks_obj_instance_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t kind);
ks_obj_t ks_obj_instance_unary_op(ks_unary_op_t op, ks_obj_t self);
ks_obj_t ks_obj_instance_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs);
ks_obj_t ks_obj_instance_subscr(ks_obj_t self, ks_obj_t index, ks_obj_t value);
int ks_obj_instance_get_buffer(ks_obj_t self, ks_buffer_info_t *info, unsigned flags);
