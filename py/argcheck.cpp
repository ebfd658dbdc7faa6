// Argument checks of built-in functions: the arity check against a signature word, the
// parser that fills one cell per parameter descriptor from positional values and a keyword
// map, the validators of the bindings with their messages, and the enumeration helpers.
#include <assert.h>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/print.h"
#include "py/runtime.h"

// Turns raw call arguments into checked C++ values, and raises a Python exception at the first one
// that does not fit. A call's argument counts can be tested against a packed signature word, while
// the descriptor parser walks the parameters once, converting each given value and counting what
// it consumed so that leftovers are detected afterwards. The validators hand back their input when
// it passes, so code after them may rely on the checked range or type. The enumeration helpers
// search a type's locals table, which serves as the list of members, and the exit helper forwards
// to the object's own deinit.
void ks_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    if (n_kw != 0 && !(sig & 1)) {
        ks_raise_TypeError(KS_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    // Bit 0 is the keyword flag, bits 1 to 16 hold the maximum and the bits from 17 up hold the
    // minimum. For example, 131078 is (1 << 17) | (3 << 1): one to three positional arguments, no
    // keywords.
    size_t n_min = sig >> 17, n_max = (sig >> 1) & 0xFFFF;
    if (n_min == n_max) {
        if (n_args != n_min) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                    int(n_min), int(n_args));
        }
    } else if (n_args < n_min) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function missing %d required positional arguments"),
                                int(n_min - n_args));
    } else if (n_args > n_max) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("function expected at most %d arguments, got %d"), int(n_max),
                                int(n_args));
    }
}

// Bool cells take the truth value, so the object need not be a bool itself. A kind other than bool
// or int stores the object unchanged, leaving its type check to the binding.
static void convert_arg(const ks_arg_t *arg, ks_obj_t given, ks_arg_val_t *out) {
    switch (arg->flags & KS_ARG_KIND_MASK) {
        case KS_ARG_BOOL: out->u_bool = ks_obj_is_true(given); break;
        case KS_ARG_INT: out->u_int = ks_obj_get_int(given); break;
        default: out->u_obj = given; break;
    }
}

// After the loop found fewer keywords than the map holds: name the first one that matches
// no parameter from n_pos on (which also catches one repeating a positional parameter).
[[noreturn]] static void raise_bad_keyword(size_t n_pos, const ks_map_t *kws, size_t n_allowed,
                                           const ks_arg_t *allowed) {
    // Goes up to alloc rather than used, because filled slots may lie anywhere in the table with
    // gaps between them.
    for (size_t pos = 0; pos < kws->alloc; pos++) {
        if (!ks_map_slot_is_filled(kws, pos)) {
            continue;
        }
        ks_obj_t key = kws->table[pos].key;
        bool matched = false;
        for (size_t i = n_pos; i < n_allowed && !matched; i++) {
            matched = KS_OBJ_NEW_QSTR(allowed[i].qst) == key;
        }
        if (!matched) {
            ks_raise_TypeError_varg(KS_ERROR_TEXT("unexpected keyword argument '%q'"),
                                    unsigned(KS_OBJ_QSTR_VALUE(key)));
        }
    }
    // Reached when each filled key matches a parameter and the count still fell short, as when one
    // key is present twice.
    ks_raise_TypeError(KS_ERROR_TEXT("extra keyword arguments given"));
}

// The first n_pos descriptors take positional values and the rest look up their name in the map or
// fall back to the default. With descriptors a, b, c, one positional value and the keyword c, a
// comes from pos, b gets its default and c comes from the map, so both counters end at 1.
// Leftovers are checked only after the loop, so out_vals may already be filled when an error is
// raised.
void ks_arg_parse_all(size_t n_pos, const ks_obj_t *pos, ks_map_t *kws, size_t n_allowed, const ks_arg_t *allowed,
                      ks_arg_val_t *out_vals) {
    size_t pos_found = 0, kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        ks_obj_t given;
        if (i < n_pos) {
            // Positional values fill descriptors in order, so reaching a keyword-only one with
            // values still left means too many were given.
            if (allowed[i].flags & KS_ARG_KW_ONLY) {
                ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
            }
            given = pos[i];
            pos_found++;
        } else {
            // A null map is treated as a call without keywords.
            ks_map_elem_t *kw = kws ? ks_map_lookup(kws, KS_OBJ_NEW_QSTR(allowed[i].qst), KS_MAP_LOOKUP) : nullptr;
            if (kw == nullptr) {
                if (allowed[i].flags & KS_ARG_REQUIRED) {
                    ks_raise_TypeError_varg(KS_ERROR_TEXT("'%q' argument required"), unsigned(allowed[i].qst));
                }
                out_vals[i] = allowed[i].defval;  // defaults are not converted
                continue;
            }
            given = kw->value;
            kws_found++;
        }
        convert_arg(&allowed[i], given, &out_vals[i]);
    }
    // The loop stops at n_allowed: three values for two descriptors leave pos_found at 2, below
    // n_pos.
    if (pos_found < n_pos) {
        ks_raise_TypeError(KS_ERROR_TEXT("extra positional arguments given"));
    }
    if (kws && kws_found < kws->used) {
        raise_bad_keyword(n_pos, kws, n_allowed, allowed);
    }
}

// Expects the positional values first and the keyword entries directly behind them, at args +
// n_pos. The map header lives on this stack frame, but out_vals receives the values themselves and
// does not depend on it afterwards.
void ks_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ks_obj_t *args, size_t n_allowed,
                               const ks_arg_t *allowed, ks_arg_val_t *out_vals) {
    ks_map_t kw_args;
    ks_map_init_fixed_table(&kw_args, n_kw, args + n_pos);
    ks_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

// ---- validators -----------------------------------------------------------------------------

ks_int_t ks_arg_validate_int_min(ks_int_t i, ks_int_t min, qstr arg_name) {
    if (i < min) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be >= %d"), unsigned(arg_name), int(min));
    }
    return i;
}

// Both ends are inclusive: with 0 and 255, the value 255 passes and 256 raises.
ks_int_t ks_arg_validate_int_range(ks_int_t i, ks_int_t min, ks_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(arg_name), int(min), int(max));
    }
    return i;
}

size_t ks_arg_validate_length(size_t len, size_t required, qstr arg_name) {
    if (len != required) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d"), unsigned(arg_name), int(required));
    }
    return len;
}

size_t ks_arg_validate_length_min(size_t len, size_t min, qstr arg_name) {
    if (len < min) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be >= %d"), unsigned(arg_name), int(min));
    }
    return len;
}

size_t ks_arg_validate_length_range(size_t len, size_t min, size_t max, qstr arg_name) {
    if (len < min || len > max) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q length must be %d-%d"), unsigned(arg_name), int(min), int(max));
    }
    return len;
}

// Raises IndexError where the other range checks raise ValueError. The maximum is inclusive, so a
// sequence of length 5 needs max 4; an empty one with min 0 and max -1 refuses every index.
ks_int_t ks_arg_validate_index_range(ks_int_t index, ks_int_t min, ks_int_t max, qstr arg_name) {
    if (index < min || index > max) {
        ks_raise_IndexError_varg(KS_ERROR_TEXT("%q out of range"), unsigned(arg_name));
    }
    return index;
}

ks_obj_t ks_arg_validate_type(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name) {
    assert(type != &ks_type_bool && type != &ks_type_int && type != &ks_type_str && type != &ks_type_NoneType &&
           "values of bool, int, str and NoneType need not be objects");
    if (!ks_obj_is_exact_type(obj, type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(arg_name),
                                unsigned(type->name), unsigned(ks_obj_get_type_qstr(obj)));
    }
    return obj;
}

// None is tested first and passes without reaching the type comparison.
ks_obj_t ks_arg_validate_type_or_none(ks_obj_t obj, const ks_obj_type_t *type, qstr arg_name) {
    if (obj != ks_const_none && !ks_obj_is_exact_type(obj, type)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q or %q, not %q"), unsigned(arg_name),
                                unsigned(type->name), unsigned(KS_QSTR_None), unsigned(ks_obj_get_type_qstr(obj)));
    }
    return obj;
}

// Acceptance is decided by whether the conversion succeeds, not by an exact type match; value is
// read only after success.
ks_int_t ks_arg_validate_type_int(ks_obj_t obj, qstr arg_name) {
    ks_int_t value;
    if (!ks_obj_get_int_maybe(obj, &value)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(arg_name),
                                unsigned(KS_QSTR_int), unsigned(ks_obj_get_type_qstr(obj)));
    }
    return value;
}

ks_float_t ks_arg_validate_type_float(ks_obj_t obj, qstr arg_name) {
    ks_float_t value;
    if (!ks_obj_get_float_maybe(obj, &value)) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("%q must be of type %q, not %q"), unsigned(arg_name),
                                unsigned(KS_QSTR_float), unsigned(ks_obj_get_type_qstr(obj)));
    }
    return value;
}

// The default goes through the same sign check as a given number, so a negative default raises
// too.
ks_float_t ks_arg_validate_obj_float_non_negative(ks_obj_t obj, ks_float_t default_, qstr arg_name) {
    ks_float_t f = obj == KS_OBJ_NULL ? default_ : ks_arg_validate_type_float(obj, arg_name);
    if (!(f >= 0.0f)) {  // a NaN fails this too
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be >= %d"), unsigned(arg_name), 0);
    }
    return f;
}

void ks_arg_error_invalid(qstr arg_name) { ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(arg_name)); }

void ks_arg_error_unimpl_kw(void) {
    ks_raise_NotImplementedError(KS_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

void raise_deinited_error(void) {
    ks_raise_ValueError(KS_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}

// ---- enumerations -----------------------------------------------------------------------------

static const ks_map_t *locals_of(const ks_obj_type_t *type) {
    const ks_obj_dict_t *d = KS_OBJ_TYPE_GET_SLOT_OR_NULL(type, locals_dict);
    return d ? &d->map : nullptr;
}

// Reads the first `used` entries without testing for empty slots, so the locals table must be
// densely packed. The type test comes before the cast because the table may also hold entries that
// are not members, such as methods. A type without a locals table gives None.
ks_obj_t qln_enum_find(const ks_obj_type_t *type, int value) {
    const ks_map_t *locals = locals_of(type);
    for (size_t i = 0; locals && i < locals->used; i++) {
        ks_obj_t member = locals->table[i].value;
        if (ks_obj_is_exact_type(member, type) && KS_OBJ_TO_PTR<qln_enum_obj_t>(member)->value == value) {
            return member;
        }
    }
    return ks_const_none;
}

int qln_enum_value(const ks_obj_type_t *type, ks_obj_t obj, qstr arg_name) {
    // Must precede the cast below, which is valid only for an object of exactly this type.
    ks_arg_validate_type(obj, type, arg_name);
    return KS_OBJ_TO_PTR<qln_enum_obj_t>(obj)->value;
}

void qln_enum_obj_print_helper(qstr module_name, const ks_print_t *print, ks_obj_t obj, ks_print_kind_t kind) {
    const qln_enum_obj_t *e = KS_OBJ_TO_PTR<qln_enum_obj_t>(obj);
    ks_printf(print, "%q.%q.%q", unsigned(module_name), unsigned(e->base.type->name), unsigned(e->name));
}

// Finds the name by object identity, since a singleton stores none of its own. An object absent
// from its type's table prints nothing.
void qln_singleton_print_helper(qstr module_name, const ks_print_t *print, ks_obj_t obj) {
    const ks_obj_type_t *type = KS_OBJ_TO_PTR<ks_obj_base_t>(obj)->type;
    const ks_map_t *locals = locals_of(type);
    for (size_t i = 0; locals && i < locals->used; i++) {
        if (locals->table[i].value == obj) {
            ks_printf(print, "%q.%q.%q", unsigned(module_name), unsigned(type->name),
                      unsigned(KS_OBJ_QSTR_VALUE(locals->table[i].key)));
            return;
        }
    }
}

// Only args[0], the object itself, is used; the three exception arguments are ignored. Returning
// None, which is false, lets an exception from the with block carry on.
static ks_obj_t default___exit__(size_t n_args, const ks_obj_t *args) {
    // Holds the looked-up method and its self, which is all a call without further arguments
    // needs.
    ks_obj_t call[2];
    ks_load_method(args[0], KS_QSTR_deinit, call);
    ks_call_method_n_kw(0, 0, call);
    return ks_const_none;
}
// Exactly four arguments: self plus the exception type, value and traceback that the with
// statement passes.
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(default___exit___obj, 4, 4, default___exit__);
