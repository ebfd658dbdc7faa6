// The runtime's core: the interpreter state record and its start-up, name lookup in the
// current namespaces, unary and binary operator dispatch (with the small-integer fast
// paths and the in-place → plain → reflected fallback chain), raising an arbitrary
// object, the import hooks and the pending-exception mechanism.
//
// Calls live in runtime_call.cpp, attributes in runtime_attr.cpp, iteration and
// unpacking in runtime_iter.cpp, compile-and-run in runtime_exec.cpp.
#include "py/runtime.h"

#include "py/malloc.h"
#include "py/modbuiltins.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/seam.h"

ks_state_ctx_t ks_state_ctx;

void ks_assert_fail(const char *expr, const char *file, int line) {
    ks_printf(&ks_plat_print, "Assertion '%s' failed, at file %s:%d\n", expr, file, line);
    for (;;) {
        __builtin_trap();
    }
}

// ---- interpreter start ---------------------------------------------------------------------

static void init_dict(ks_obj_dict_t *dict, size_t n) {
    dict->base.type = &ks_type_dict;
    ks_map_init(&dict->map, n);
}

// The collector's finaliser: the object's __del__, when its type has one.
static void run_finaliser(ks_obj_t obj) {
    ks_obj_t dest[2];
    ks_load_method_maybe(obj, KS_QSTR___del__, dest);
    if (dest[0] != KS_OBJ_NULL) {
        ks_call_method_n_kw(0, 0, dest);
    }
}

void ks_init(void) {
    qstr_init();
    gc_finaliser_hook = run_finaliser;
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    KS_STATE_THREAD(stop_iteration_arg) = KS_OBJ_NULL;
    KS_STATE_VM(m_tracked_head) = nullptr;  // a block left by the last run went with its heap
    // Made once per run, so that Ctrl-C and a reload never need to allocate.
    KS_STATE_VM(ks_kbd_exception) = ks_obj_new_exception(&ks_type_KeyboardInterrupt);
    KS_STATE_VM(ks_reload_exception) = ks_obj_new_exception(&ks_type_ReloadException);
    ks_obj_exception_initialize0(&KS_STATE_VM(ks_generator_exit_obj), &ks_type_GeneratorExit);

    init_dict(&KS_STATE_VM(ks_loaded_modules_dict), 3);
    ks_obj_dict_t *main_dict = &KS_STATE_VM(dict_main);
    init_dict(main_dict, 1);
    ks_obj_dict_store(KS_OBJ_FROM_PTR(main_dict), KS_OBJ_NEW_QSTR(KS_QSTR___name__), KS_OBJ_NEW_QSTR(KS_QSTR___main__));
    KS_STATE_VM(ks_module_builtins_override_dict) = nullptr;
    KS_STATE_THREAD(dict_locals) = main_dict;
    KS_STATE_THREAD(dict_globals) = main_dict;

    ks_obj_t empty = KS_OBJ_NEW_QSTR(KS_QSTR_);
    KS_STATE_VM(ks_sys_path_obj) = ks_obj_new_list(1, &empty);
    KS_STATE_VM(ks_sys_argv_obj) = ks_obj_new_list(0, nullptr);
}

void ks_deinit(void) {}

// ---- names ---------------------------------------------------------------------------------

static ks_map_elem_t *dict_find(ks_obj_dict_t *dict, qstr qst) { return ks_map_find_name(&dict->map, qst); }

// The built-in table is searched linearly, so the names found in it are cached. Both the
// table and the build-time interned strings it names are the same in every run, and a
// name made at run time never equals a cached one, so the cache outlives the heap safely.
constexpr size_t BUILTIN_CACHE_SIZE = 32;  // a power of two
struct builtin_cache_entry_t {
    qstr name;
    ks_obj_t value;
};
static builtin_cache_entry_t builtin_cache[BUILTIN_CACHE_SIZE];

static ks_obj_t lookup_builtin_table(qstr qst) {
    builtin_cache_entry_t *entry = &builtin_cache[qst & (BUILTIN_CACHE_SIZE - 1)];
    if (entry->name == qst && qst != 0) {
        return entry->value;
    }
    ks_map_elem_t *elem = dict_find(const_cast<ks_obj_dict_t *>(&ks_module_builtins_globals), qst);
    if (elem == nullptr) {
        return KS_OBJ_NULL;
    }
    entry->name = qst;
    entry->value = elem->value;
    return elem->value;
}

// The override dict, then the built-in table; null when neither has the name.
static ks_obj_t load_builtin(qstr qst) {
    ks_obj_dict_t *override = KS_STATE_VM(ks_module_builtins_override_dict);
    if (override) {
        ks_map_elem_t *elem = dict_find(override, qst);
        if (elem) {
            return elem->value;
        }
    }
    return lookup_builtin_table(qst);
}

ks_obj_t ks_load_global(qstr qst) {
    ks_map_elem_t *elem = dict_find(KS_STATE_THREAD(dict_globals), qst);
    if (KS_LIKELY(elem)) {
        return elem->value;
    }
    ks_obj_t builtin = load_builtin(qst);
    if (builtin == KS_OBJ_NULL) {
        ks_raise_msg_varg(&ks_type_NameError, KS_ERROR_TEXT("name '%q' isn't defined"), unsigned(qst));
    }
    return builtin;
}

ks_obj_t ks_load_name(qstr qst) {
    ks_obj_dict_t *locals = KS_STATE_THREAD(dict_locals);
    if (locals != KS_STATE_THREAD(dict_globals)) {
        ks_map_elem_t *elem = dict_find(locals, qst);
        if (elem) {
            return elem->value;
        }
    }
    return ks_load_global(qst);
}

// A class statement without a __build_class__ (built-ins or override) is a NameError like
// any other missing global.
ks_obj_t ks_load_build_class(void) {
    ks_obj_t fun = load_builtin(KS_QSTR___build_class__);
    if (fun == KS_OBJ_NULL) {
        ks_raise_msg_varg(&ks_type_NameError, KS_ERROR_TEXT("name '%q' isn't defined"),
                          unsigned(KS_QSTR___build_class__));
    }
    return fun;
}

void ks_store_name(qstr qst, ks_obj_t obj) {
    ks_obj_dict_store(KS_OBJ_FROM_PTR(KS_STATE_THREAD(dict_locals)), KS_OBJ_NEW_QSTR(qst), obj);
}

void ks_delete_name(qstr qst) {
    ks_obj_dict_delete(KS_OBJ_FROM_PTR(KS_STATE_THREAD(dict_locals)), KS_OBJ_NEW_QSTR(qst));
}

void ks_store_global(qstr qst, ks_obj_t obj) {
    ks_obj_dict_store(KS_OBJ_FROM_PTR(KS_STATE_THREAD(dict_globals)), KS_OBJ_NEW_QSTR(qst), obj);
}

void ks_delete_global(qstr qst) {
    ks_obj_dict_delete(KS_OBJ_FROM_PTR(KS_STATE_THREAD(dict_globals)), KS_OBJ_NEW_QSTR(qst));
}

// ---- special-method names of the operators ----------------------------------------------------
// Every name here is in the static pool (numbers below 217), so a byte holds it.
#define KS_OP_NAME(q) uint8_t(KS_QSTR_##q)

const uint8_t ks_unary_op_method_name[] = {
    KS_OP_NAME(__pos__), KS_OP_NAME(__neg__), KS_OP_NAME(__invert__), 0, KS_OP_NAME(__bool__),
    KS_OP_NAME(__len__), KS_OP_NAME(__hash__), KS_OP_NAME(__abs__), KS_OP_NAME(__int__),
    KS_OP_NAME(__float__), KS_OP_NAME(__complex__), 0,
};
static_assert(sizeof(ks_unary_op_method_name) == KS_UNARY_OP_SIZEOF + 1);

const uint8_t ks_binary_op_method_name[] = {
    KS_OP_NAME(__lt__), KS_OP_NAME(__gt__), KS_OP_NAME(__eq__), KS_OP_NAME(__le__), KS_OP_NAME(__ge__),
    KS_OP_NAME(__ne__), 0, 0, 0,
    // in-place forms
    0, 0, 0, 0, 0, KS_OP_NAME(__iadd__), KS_OP_NAME(__isub__), 0, 0, 0, 0, 0, 0,
    // plain forms
    KS_OP_NAME(__or__), KS_OP_NAME(__xor__), KS_OP_NAME(__and__), KS_OP_NAME(__lshift__), KS_OP_NAME(__rshift__),
    KS_OP_NAME(__add__), KS_OP_NAME(__sub__), KS_OP_NAME(__mul__), KS_OP_NAME(__matmul__),
    KS_OP_NAME(__floordiv__), KS_OP_NAME(__truediv__), KS_OP_NAME(__mod__), KS_OP_NAME(__pow__),
    KS_OP_NAME(__divmod__), KS_OP_NAME(__contains__),
    // reversed forms
    KS_OP_NAME(__ror__), KS_OP_NAME(__rxor__), KS_OP_NAME(__rand__), KS_OP_NAME(__rlshift__),
    KS_OP_NAME(__rrshift__), KS_OP_NAME(__radd__), KS_OP_NAME(__rsub__), KS_OP_NAME(__rmul__),
    KS_OP_NAME(__rmatmul__), KS_OP_NAME(__rfloordiv__), KS_OP_NAME(__rtruediv__), KS_OP_NAME(__rmod__),
    KS_OP_NAME(__rpow__),
    0, 0,
};
static_assert(sizeof(ks_binary_op_method_name) == KS_BINARY_OP_IS_NOT + 1);
static_assert(KS_QSTR___xor__ < 256 && KS_QSTR___abs__ < 256, "operator names are in the static pool");
#undef KS_OP_NAME

// ---- unary operators ---------------------------------------------------------------------------

// The result of an integer operation: small when it fits, else an int object.
static ks_obj_t int_result(long long v) {
    if (v >= KS_SMALL_INT_MIN && v <= KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(v));
    }
    return ks_obj_new_int_from_ll(v);
}

// The operators a small integer answers itself; null for the others.
static ks_obj_t small_int_unary_op(ks_unary_op_t op, ks_obj_t arg) {
    ks_int_t v = KS_OBJ_SMALL_INT_VALUE(arg);
    switch (op) {
        case KS_UNARY_OP_POSITIVE:
        case KS_UNARY_OP_HASH:
        case KS_UNARY_OP_INT_MAYBE: return arg;
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(v != 0);
        case KS_UNARY_OP_INVERT: return KS_OBJ_NEW_SMALL_INT(~v);
        // Both can leave the range only at the most negative small integer.
        case KS_UNARY_OP_NEGATIVE: return int_result(-(long long)v);
        case KS_UNARY_OP_ABS: return int_result(v < 0 ? -(long long)v : v);
        default: return KS_OBJ_NULL;
    }
}

// A str's hash: the pool's for an interned word, else the stored or computed one.
static ks_obj_t str_hash(ks_obj_t s) {
    size_t hash = ks_obj_str_get_hash(s);
    if (hash == 0 && !ks_obj_is_qstr(s)) {
        size_t len;
        const uint8_t *data = ks_obj_str_get_data(s, &len);
        hash = qstr_compute_hash(data, len);
    }
    return KS_OBJ_NEW_SMALL_INT(ks_int_t(hash));
}

ks_obj_t ks_unary_op_maybe(ks_unary_op_t op, ks_obj_t arg) {
    if (op == KS_UNARY_OP_NOT) {
        return ks_obj_new_bool(!ks_obj_is_true(arg));
    }
    if (ks_obj_is_small_int(arg)) {
        ks_obj_t r = small_int_unary_op(op, arg);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    } else if (op == KS_UNARY_OP_HASH && ks_obj_is_str(arg)) {
        return str_hash(arg);
    }
    const ks_obj_type_t *type = ks_obj_type_of(arg);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        // No operators at all: hashed by identity, true, and nothing else.
        if (op == KS_UNARY_OP_HASH) {
            return KS_OBJ_NEW_SMALL_INT(ks_int_t(arg >> 1));
        }
        return op == KS_UNARY_OP_BOOL ? ks_const_true : KS_OBJ_NULL;
    }
    ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
    if (r == KS_OBJ_NULL && op == KS_UNARY_OP_BOOL) {
        return ks_const_true;
    }
    return r;
}

ks_obj_t ks_unary_op(ks_unary_op_t op, ks_obj_t arg) {
    ks_obj_t r = ks_unary_op_maybe(op, arg);
    if (r == KS_OBJ_NULL && op != KS_UNARY_OP_INT_MAYBE && op != KS_UNARY_OP_FLOAT_MAYBE &&
        op != KS_UNARY_OP_COMPLEX_MAYBE) {
        ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported type for %q: '%s'"),
                                unsigned(ks_unary_op_method_name[op]), ks_obj_get_type_str(arg));
    }
    return r;
}

// ---- binary operators on two small integers -----------------------------------------------------

[[noreturn]] static void raise_negative_shift(void) { ks_raise_ValueError(KS_ERROR_TEXT("negative shift count")); }

// Beyond 64 bits only the int type's arbitrary precision can answer.
static ks_obj_t big_int_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_obj_t r = KS_OBJ_TYPE_GET_SLOT(&ks_type_int, binary_op)(op, lhs, rhs);
    if (r == KS_OBJ_NULL) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return r;
}

// Floor division and its modulo: the remainder takes the divisor's sign.
static ks_int_t small_int_floor_divide(ks_int_t num, ks_int_t den) {
    if ((num < 0) != (den < 0)) {
        num += den < 0 ? -den - 1 : -(den - 1);  // move away from zero so truncation floors
    }
    return num / den;
}

static ks_int_t small_int_modulo(ks_int_t num, ks_int_t den) {
    ks_int_t r = num % den;
    if (r != 0 && (r < 0) != (den < 0)) {
        r += den;
    }
    return r;
}

// x ** n for n >= 0 by repeated squaring, checking each product against 64 bits.
static ks_obj_t small_int_power(ks_obj_t lhs, ks_obj_t rhs) {
    long long base = KS_OBJ_SMALL_INT_VALUE(lhs), result = 1;
    ks_int_t n = KS_OBJ_SMALL_INT_VALUE(rhs);
    while (n > 0) {
        if ((n & 1) && __builtin_mul_overflow(result, base, &result)) {
            return big_int_binary_op(KS_BINARY_OP_POWER, lhs, rhs);
        }
        n >>= 1;
        if (n > 0 && __builtin_mul_overflow(base, base, &base)) {
            return big_int_binary_op(KS_BINARY_OP_POWER, lhs, rhs);
        }
    }
    return int_result(result);
}

// x ** -n: the float power by squaring the reciprocal's denominator.
static ks_obj_t small_int_negative_power(ks_int_t base, ks_int_t n) {
    if (base == 0) {
        ks_raise_ZeroDivisionError();
    }
    ks_float_t b = ks_float_t(base), r = 1.0f;
    for (ks_uint_t e = ks_uint_t(-(long long)n); e != 0; e >>= 1) {
        if (e & 1) {
            r *= b;
        }
        b *= b;
    }
    return ks_obj_new_float(1.0f / r);
}

static ks_obj_t small_int_shift(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_int_t l = KS_OBJ_SMALL_INT_VALUE(lhs), r = KS_OBJ_SMALL_INT_VALUE(rhs);
    if (r < 0) {
        raise_negative_shift();
    }
    if (op == KS_BINARY_OP_RSHIFT) {
        return KS_OBJ_NEW_SMALL_INT(l >> (r >= 32 ? 31 : r));
    }
    if (l == 0) {
        return lhs;
    }
    if (r < 32) {
        return int_result((long long)l << r);  // |l| < 2^30, so 62 bits suffice
    }
    return big_int_binary_op(op, lhs, rhs);
}

// Both operands small integers: null for the operators this cannot answer (in, exception
// match), which go the general way.
static ks_obj_t small_int_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = ks_binary_op_t(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    } else if (op >= KS_BINARY_OP_REVERSE_OR && op <= KS_BINARY_OP_REVERSE_POWER) {
        // Reached through a reflected slot (bool's): the plain form with the operands swapped.
        op = ks_binary_op_t(op - (KS_BINARY_OP_REVERSE_OR - KS_BINARY_OP_OR));
        ks_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    ks_int_t l = KS_OBJ_SMALL_INT_VALUE(lhs), r = KS_OBJ_SMALL_INT_VALUE(rhs);
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(l < r);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(l > r);
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_IS: return ks_obj_new_bool(l == r);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(l <= r);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(l >= r);
        case KS_BINARY_OP_NOT_EQUAL:
        case KS_BINARY_OP_IS_NOT: return ks_obj_new_bool(l != r);
        case KS_BINARY_OP_OR: return KS_OBJ_NEW_SMALL_INT(l | r);
        case KS_BINARY_OP_XOR: return KS_OBJ_NEW_SMALL_INT(l ^ r);
        case KS_BINARY_OP_AND: return KS_OBJ_NEW_SMALL_INT(l & r);
        case KS_BINARY_OP_LSHIFT:
        case KS_BINARY_OP_RSHIFT: return small_int_shift(op, lhs, rhs);
        case KS_BINARY_OP_ADD: return int_result((long long)l + r);
        case KS_BINARY_OP_SUBTRACT: return int_result((long long)l - r);
        case KS_BINARY_OP_MULTIPLY:
            if (!ks_small_int_mul_overflow(l, r)) {
                return int_result(l * r);
            }
            return int_result((long long)l * r);
        case KS_BINARY_OP_FLOOR_DIVIDE:
        case KS_BINARY_OP_MODULO:
        case KS_BINARY_OP_DIVMOD: {
            if (r == 0) {
                ks_raise_ZeroDivisionError();
            }
            if (op == KS_BINARY_OP_MODULO) {
                return KS_OBJ_NEW_SMALL_INT(small_int_modulo(l, r));
            }
            ks_obj_t q = int_result(small_int_floor_divide(l, r));  // MIN // -1 leaves the range
            if (op == KS_BINARY_OP_FLOOR_DIVIDE) {
                return q;
            }
            ks_obj_t both[2] = {q, KS_OBJ_NEW_SMALL_INT(small_int_modulo(l, r))};
            return ks_obj_new_tuple(2, both);
        }
        case KS_BINARY_OP_TRUE_DIVIDE:
            if (r == 0) {
                ks_raise_ZeroDivisionError();
            }
            return ks_obj_new_float(ks_float_t(l) / ks_float_t(r));
        case KS_BINARY_OP_POWER:
            return r < 0 ? small_int_negative_power(l, r) : small_int_power(lhs, rhs);
        default: return KS_OBJ_NULL;
    }
}

// ---- binary operators: the general case -------------------------------------------------------------

static bool is_tuple(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_tuple); }

// `except X`: whether exc matches X, an exception class or a tuple of them (in order).
static ks_obj_t exception_match(ks_obj_t exc, ks_obj_t classes, bool *ok) {
    if (ks_obj_is_exception_type(classes)) {
        return ks_obj_new_bool(ks_obj_exception_match(exc, KS_OBJ_TO_PTR<const ks_obj_type_t>(classes)));
    }
    if (!is_tuple(classes)) {
        *ok = false;
        return KS_OBJ_NULL;
    }
    size_t n;
    ks_obj_t *items;
    ks_obj_tuple_get(classes, &n, &items);
    for (size_t i = 0; i < n; i++) {
        if (!ks_obj_is_exception_type(items[i])) {
            *ok = false;
            return KS_OBJ_NULL;
        }
        if (ks_obj_exception_match(exc, KS_OBJ_TO_PTR<const ks_obj_type_t>(items[i]))) {
            return ks_const_true;
        }
    }
    return ks_const_false;
}

// `item in container` for a container without __contains__: compare with every item.
static ks_obj_t contains_by_iteration(ks_obj_t container, ks_obj_t item) {
    ks_obj_iter_buf_t iter_buf;
    ks_obj_t iter = ks_getiter(container, &iter_buf);
    ks_obj_t next;
    while ((next = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION) {
        if (ks_obj_equal(next, item)) {
            return ks_const_true;
        }
    }
    return ks_const_false;
}

// A reflected operation is named by its plain form, with the operands in their order.
[[noreturn]] static void raise_unsupported_types(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op >= KS_BINARY_OP_REVERSE_OR && op <= KS_BINARY_OP_REVERSE_POWER) {
        op = ks_binary_op_t(op - (KS_BINARY_OP_REVERSE_OR - KS_BINARY_OP_OR));
        ks_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    ks_raise_TypeError_varg(KS_ERROR_TEXT("unsupported types for %q: '%q', '%q'"),
                            unsigned(ks_binary_op_method_name[op]), unsigned(ks_obj_get_type_qstr(lhs)),
                            unsigned(ks_obj_get_type_qstr(rhs)));
}

static ks_obj_t call_binary_slot(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    const ks_obj_type_t *type = ks_obj_type_of(lhs);
    if (!KS_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        return KS_OBJ_NULL;
    }
    return KS_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
}

// The slots' fallback chain: an in-place form retries as the plain form on the same
// operands; a plain form retries reflected on the right operand. Comparisons are final.
static ks_obj_t dispatch_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op == KS_BINARY_OP_IN) {
        op = KS_BINARY_OP_CONTAINS;
        ks_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    ks_obj_t r = call_binary_slot(op, lhs, rhs);
    if (r != KS_OBJ_NULL) {
        return r;
    }
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = ks_binary_op_t(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
        r = call_binary_slot(op, lhs, rhs);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    if (op >= KS_BINARY_OP_OR && op <= KS_BINARY_OP_POWER) {
        r = call_binary_slot(ks_binary_op_t(op + (KS_BINARY_OP_REVERSE_OR - KS_BINARY_OP_OR)), rhs, lhs);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    if (op == KS_BINARY_OP_CONTAINS) {
        return contains_by_iteration(lhs, rhs);
    }
    raise_unsupported_types(op, lhs, rhs);
}

// The operators a number answers for a number: comparisons and the in-place and plain forms.
static bool is_arithmetic_or_comparison(ks_binary_op_t op) {
    return op <= KS_BINARY_OP_MORE_EQUAL || (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_DIVMOD);
}

ks_obj_t ks_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (ks_obj_is_small_int(lhs)) {
        if (KS_LIKELY(ks_obj_is_small_int(rhs))) {
            ks_obj_t r = small_int_binary_op(op, lhs, rhs);
            if (r != KS_OBJ_NULL) {
                return r;
            }
        } else if (is_arithmetic_or_comparison(op)) {
            // The float or complex operation with the integer converted, never boxed: boxing
            // would drop the two low mantissa bits of the converted value.
            ks_float_t l = ks_float_t(KS_OBJ_SMALL_INT_VALUE(lhs));
            ks_obj_t r = KS_OBJ_NULL;
            if (ks_obj_is_float(rhs)) {
                r = ks_obj_float_binary_op(op, l, rhs);
            } else if (ks_obj_is_exact_type(rhs, &ks_type_complex)) {
                r = ks_obj_complex_binary_op(op, l, 0.0f, rhs);
            }
            if (r != KS_OBJ_NULL) {
                return r;
            }
        }
    } else if (ks_obj_is_float(lhs) && is_arithmetic_or_comparison(op)) {
        // Float arithmetic is as hot as integer arithmetic in numeric code: straight to it.
        ks_obj_t r = ks_obj_float_binary_op(op, ks_obj_float_get(lhs), rhs);
        if (r != KS_OBJ_NULL) {
            return r;
        }
    }
    switch (op) {
        case KS_BINARY_OP_EQUAL:
        case KS_BINARY_OP_NOT_EQUAL: return ks_obj_equal_not_equal(op, lhs, rhs);
        case KS_BINARY_OP_IS: return ks_obj_new_bool(lhs == rhs);
        case KS_BINARY_OP_IS_NOT: return ks_obj_new_bool(lhs != rhs);
        case KS_BINARY_OP_NOT_IN:
            return ks_obj_new_bool(!ks_obj_is_true(dispatch_binary_op(KS_BINARY_OP_IN, lhs, rhs)));
        case KS_BINARY_OP_EXCEPTION_MATCH: {
            bool ok = true;
            ks_obj_t r = exception_match(lhs, rhs, &ok);
            if (!ok) {
                raise_unsupported_types(op, lhs, rhs);
            }
            return r;
        }
        default: return dispatch_binary_op(op, lhs, rhs);
    }
}

// ---- raising any object --------------------------------------------------------------------------

ks_obj_t ks_make_raise_obj(ks_obj_t o) {
    if (ks_obj_is_exception_type(o)) {
        o = ks_call_function_0(o);
    }
    if (ks_obj_is_exception_instance(o)) {
        return o;
    }
    return ks_obj_new_exception_msg(&ks_type_TypeError, KS_ERROR_TEXT("exceptions must derive from BaseException"));
}

// ---- import hooks ---------------------------------------------------------------------------------

// Until modules and the import machinery exist, every import fails as "not found" unless an
// __import__ has been put into builtins.
ks_obj_t ks_import_name(qstr name, ks_obj_t fromlist, ks_obj_t level) {
    ks_obj_t args[5] = {KS_OBJ_NEW_QSTR(name), KS_OBJ_FROM_PTR(KS_STATE_THREAD(dict_globals)), ks_const_none,
                        fromlist, level};
    ks_obj_dict_t *override = KS_STATE_VM(ks_module_builtins_override_dict);
    if (override) {
        ks_map_elem_t *elem = dict_find(override, KS_QSTR___import__);
        if (elem) {
            return ks_call_function_n_kw(elem->value, 5, 0, args);
        }
    }
    ks_obj_t import = load_builtin(KS_QSTR___import__);
    if (import != KS_OBJ_NULL) {
        return ks_call_function_n_kw(import, 5, 0, args);
    }
    ks_raise_msg_varg(&ks_type_ImportError, KS_ERROR_TEXT("no module named '%q'"), unsigned(name));
}

// `from pkg import name` where pkg lacks it: import the submodule "pkg.name" when pkg is a
// package. The dotted name is built in a Python-stack buffer.
static ks_obj_t import_submodule(ks_obj_t module, qstr name) {
    ks_obj_t dest[2];
    ks_load_method_maybe(module, KS_QSTR___path__, dest);
    if (dest[0] == KS_OBJ_NULL) {
        return KS_OBJ_NULL;
    }
    ks_obj_t pkg_name = ks_load_attr(module, KS_QSTR___name__);
    size_t pkg_len, name_len;
    const uint8_t *pkg = ks_obj_str_get_data(pkg_name, &pkg_len);
    const uint8_t *sub = qstr_data(name, &name_len);
    size_t len = pkg_len + 1 + name_len;
    char *dotted = static_cast<char *>(ks_pystack_alloc(len));
    __builtin_memcpy(dotted, pkg, pkg_len);
    dotted[pkg_len] = '.';
    __builtin_memcpy(dotted + pkg_len + 1, sub, name_len);
    qstr full = qstr_from_strn(dotted, len);
    ks_pystack_free(dotted);
    return ks_import_name(full, ks_const_true, KS_OBJ_NEW_SMALL_INT(0));
}

ks_obj_t ks_import_from(ks_obj_t module, qstr name) {
    ks_obj_t dest[2];
    ks_load_method_maybe(module, name, dest);
    if (dest[1] != KS_OBJ_NULL) {
        return ks_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != KS_OBJ_NULL) {
        return dest[0];
    }
    ks_obj_t sub = import_submodule(module, name);
    if (sub == KS_OBJ_NULL) {
        ks_raise_msg_varg(&ks_type_ImportError, KS_ERROR_TEXT("can't import name %q"), unsigned(name));
    }
    return sub;
}

void ks_import_all(ks_obj_t module) {
    ks_obj_t globals = ks_load_attr(module, KS_QSTR___dict__);
    ks_obj_dict_t *dict = KS_OBJ_TO_PTR<ks_obj_dict_t>(globals);
    size_t cur = 0;
    for (ks_map_elem_t *elem; (elem = ks_obj_dict_iter_next(dict, &cur)) != nullptr;) {
        ks_obj_t key = elem->key, value = elem->value;
        if (ks_obj_is_qstr(key) && *qstr_str(KS_OBJ_QSTR_VALUE(key)) != '_') {
            ks_store_name(KS_OBJ_QSTR_VALUE(key), value);
        }
    }
}

// ---- the pending exception --------------------------------------------------------------------------

// Takes the pending exception and clears it with interrupts held off, so that a Ctrl-C
// arriving in between is neither lost nor delivered twice.
static ks_obj_t take_pending_exception(void) {
#if defined(__arm__)
    uint32_t primask;
    __asm volatile("mrs %0, primask\n\tcpsid i" : "=r"(primask)::"memory");
    ks_obj_t exc = KS_STATE_THREAD(ks_pending_exception);
    KS_STATE_THREAD(ks_pending_exception) = KS_OBJ_NULL;
    __asm volatile("msr primask, %0" ::"r"(primask) : "memory");
    return exc;
#else
    return __atomic_exchange_n(&KS_STATE_THREAD(ks_pending_exception), KS_OBJ_NULL, __ATOMIC_SEQ_CST);
#endif
}

void ks_handle_pending_internal(int behaviour) {
    if (behaviour == KS_HANDLE_PENDING_CALLBACKS_ONLY || !ks_exception_pending()) {
        return;
    }
    ks_obj_t exc = take_pending_exception();
    if (exc != KS_OBJ_NULL && behaviour == KS_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        ks_raise_o(exc);
    }
}

void ks_sched_keyboard_interrupt(void) {
    ks_obj_t kbd = KS_STATE_VM(ks_kbd_exception);
    if (kbd == KS_OBJ_NULL) {
        return;  // no interpreter is running
    }
    ks_obj_exception_clear_traceback(kbd);
    KS_STATE_THREAD(ks_pending_exception) = kbd;
    port_wake_main_task_from_isr();
}
