// Validators for the arguments of native bindings, the enumeration helpers and the context-
// manager helpers of objects that own hardware. Every validator returns its checked input, so
// calls nest in expressions; `arg_name` names the parameter in the message.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

ks_int_t ks_arg_validate_int_min(ks_int_t i, ks_int_t min, qstr arg_name);
ks_int_t ks_arg_validate_int_range(ks_int_t i, ks_int_t min, ks_int_t max, qstr arg_name);
size_t ks_arg_validate_length(size_t len, size_t required, qstr arg_name);
size_t ks_arg_validate_length_min(size_t len, size_t min, qstr arg_name);
size_t ks_arg_validate_length_range(size_t len, size_t min, size_t max, qstr arg_name);
ks_int_t ks_arg_validate_index_range(ks_int_t index, ks_int_t min, ks_int_t max, qstr arg_name);
// The exact type: an instance of a subclass does not pass. Never asked about bool, int, str or
// NoneType, whose values need not be objects behind pointers.
ks_obj_t ks_arg_validate_type(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name);
ks_obj_t ks_arg_validate_type_or_none(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name);
ks_int_t ks_arg_validate_type_int(ks_obj_t obj, qstr arg_name);
ks_float_t ks_arg_validate_type_float(ks_obj_t obj, qstr arg_name);
// A non-negative number; the null object gives `default_`. Not-a-number is refused as well.
ks_float_t ks_arg_validate_obj_float_non_negative(ks_obj_t obj, ks_float_t default_, qstr arg_name);
[[noreturn]] void ks_arg_error_invalid(qstr arg_name);
[[noreturn]] void ks_arg_error_unimpl_kw(void);
[[noreturn]] void raise_deinited_error(void);

// Enumerations whose members carry a number: the type's locals table lists its members.
struct qln_enum_obj_t {
    ks_obj_base_t base;
    int16_t value;
    uint16_t name;  // qstr
};
#define QLN_ENUM_MEMBER(type_, value_, name_) {{&(type_)}, int16_t(value_), uint16_t(name_)}
// The first member of `type` with `value`, or None.
ks_obj_t qln_enum_find(const ks_obj_type_t *type, int value);
int qln_enum_value(const ks_obj_type_t *type, ks_obj_t obj, qstr arg_name);
void qln_enum_obj_print_helper(qstr module_name, const ks_print_t *print, ks_obj_t obj, ks_print_kind_t kind);

// Enumerations whose members are bare singletons: printed as module.Class.MEMBER, with the
// member names looked up in the class's locals table.
struct qln_singleton_obj_t {
    ks_obj_base_t base;
};
void qln_singleton_print_helper(qstr module_name, const ks_print_t *print, ks_obj_t obj);

// __exit__ for objects that own hardware: calls self.deinit() by ordinary lookup.
KS_DECLARE_CONST_FUN_OBJ_VAR(default___exit___obj);
