// The int type's operators on numbers of any size: the unary and binary operator slots,
// the modular power and the floor division of machine integers.
//
// Either operand may be a small integer: it takes part through a fixed mpz over two digits
// of stack storage. Results are built in a local mpz and become objects only through
// ks_obj_new_int_from_mpz, so every result that fits is a small integer. Operations whose
// result would be larger than the whole heap (a huge shift or power) raise MemoryError
// before they start, instead of working for minutes towards an allocation that must fail.
#include "py/objint.h"

#include "py/gc.h"
#include "py/malloc.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// ---- machine integers -------------------------------------------------------------------------

// When the signs differ the dividend first moves away from zero by |den| - 1, so that the
// truncating division floors.
ks_int_t ks_small_int_floor_divide(ks_int_t num, ks_int_t den) {
    if ((num < 0) != (den < 0)) {
        num += den < 0 ? -den - 1 : -(den - 1);
    }
    return num / den;
}

ks_int_t ks_small_int_modulo(ks_int_t num, ks_int_t den) {
    ks_int_t r = num % den;
    if (r != 0 && (r < 0) != (den < 0)) {
        r += den;
    }
    return r;
}

// ---- helpers ----------------------------------------------------------------------------------

// An integer operand as an mpz, in storage that lives as long as the caller's frame.
struct operand_t {
    mpz_t tmp;
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
};

static const mpz_t *operand(ks_obj_t o, operand_t *storage) { return ks_obj_int_get_mpz(o, &storage->tmp, storage->dig); }

typedef void (*mpz_binary_fun_t)(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);

static ks_obj_t apply(mpz_binary_fun_t fun, const mpz_t *a, const mpz_t *b) {
    mpz_t r;
    mpz_init_zero(&r);
    fun(&r, a, b);
    return ks_obj_new_int_from_mpz(&r);
}

// Refuses a result of at least `bits` bits when the heap could never hold it, even grown.
// Small results are not checked: the allocation itself will tell.
static void check_result_size(unsigned long long bits) {
    unsigned long long bytes = bits / 8;
    if (bytes < 16 * 1024) {
        return;
    }
    gc_info_t info;
    gc_info(&info);
    if (bytes > (unsigned long long)info.total + info.max_new_split) {
        m_malloc_fail(bytes > SIZE_MAX ? SIZE_MAX : size_t(bytes));
    }
}

[[noreturn]] static void raise_division_by_zero(void) { ks_raise_ZeroDivisionError(); }

static ks_float_t as_float(ks_obj_t o) { return ks_obj_int_as_float_impl(o); }

// ---- unary operators -----------------------------------------------------------------------------

ks_obj_t ks_obj_int_unary_op(ks_unary_op_t op, ks_obj_t o) {
    operand_t s;
    const mpz_t *z = operand(o, &s);
    mpz_t r;
    mpz_init_zero(&r);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(!mpz_is_zero(z));
        case KS_UNARY_OP_HASH: return KS_OBJ_NEW_SMALL_INT(mpz_as_int_truncated(z));
        case KS_UNARY_OP_POSITIVE:
        case KS_UNARY_OP_INT_MAYBE: return o;
        case KS_UNARY_OP_NEGATIVE: mpz_neg_inpl(&r, z); break;
        case KS_UNARY_OP_INVERT: mpz_not_inpl(&r, z); break;
        case KS_UNARY_OP_ABS:
            if (!mpz_is_neg(z)) {
                return o;
            }
            mpz_abs_inpl(&r, z);
            break;
        default: return KS_OBJ_NULL;
    }
    return ks_obj_new_int_from_mpz(&r);
}

// ---- binary operators ------------------------------------------------------------------------------

static bool is_sequence(ks_obj_t o) {
    return ks_obj_is_str(o) || ks_obj_is_exact_type(o, &ks_type_bytes) || ks_obj_is_exact_type(o, &ks_type_tuple) ||
           ks_obj_is_exact_type(o, &ks_type_list);
}

// An integer on the left with a non-integer right operand.
static ks_obj_t int_op_other(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (ks_obj_is_float(rhs)) {
        return ks_obj_float_binary_op(op, as_float(lhs), rhs);
    }
    if (ks_obj_is_exact_type(rhs, &ks_type_complex)) {
        return ks_obj_complex_binary_op(op, as_float(lhs), 0.0f, rhs);
    }
    if (op == KS_BINARY_OP_MULTIPLY && is_sequence(rhs)) {
        return ks_binary_op(KS_BINARY_OP_MULTIPLY, rhs, lhs);  // n * seq is seq * n
    }
    return KS_OBJ_NULL;
}

// The shift count: a machine integer (OverflowError otherwise) and not negative.
static size_t shift_count(ks_obj_t rhs) {
    ks_int_t n = ks_obj_int_get_checked(rhs);
    if (n < 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("negative shift count"));
    }
    return size_t(n);
}

static ks_obj_t int_shift(ks_binary_op_t op, const mpz_t *a, ks_obj_t rhs) {
    size_t n = shift_count(rhs);
    mpz_t r;
    mpz_init_zero(&r);
    if (op == KS_BINARY_OP_LSHIFT) {
        if (!mpz_is_zero(a)) {
            check_result_size((unsigned long long)mpz_bit_length(a) + n);
        }
        mpz_shl_inpl(&r, a, n);
    } else {
        mpz_shr_inpl(&r, a, n);
    }
    return ks_obj_new_int_from_mpz(&r);
}

static ks_obj_t int_divmod(ks_binary_op_t op, const mpz_t *a, const mpz_t *b) {
    if (mpz_is_zero(b)) {
        raise_division_by_zero();
    }
    mpz_t q, r;
    mpz_init_zero(&q);
    mpz_init_zero(&r);
    mpz_divmod_inpl(op == KS_BINARY_OP_MODULO ? nullptr : &q, op == KS_BINARY_OP_FLOOR_DIVIDE ? nullptr : &r, a, b);
    if (op == KS_BINARY_OP_FLOOR_DIVIDE) {
        return ks_obj_new_int_from_mpz(&q);
    }
    if (op == KS_BINARY_OP_MODULO) {
        return ks_obj_new_int_from_mpz(&r);
    }
    ks_obj_t both[2];
    both[0] = ks_obj_new_int_from_mpz(&q);
    both[1] = ks_obj_new_int_from_mpz(&r);
    return ks_obj_new_tuple(2, both);
}

// The power for a non-negative exponent. The result has at least (bits(base) - 1) * exp
// bits, which decides before any work whether it could ever fit.
static ks_obj_t int_power(const mpz_t *a, const mpz_t *b) {
    size_t base_bits = mpz_bit_length(a);
    if (base_bits > 1 && !mpz_is_zero(b)) {
        ks_int_t e;
        if (!mpz_as_int_checked(b, &e)) {
            e = 0x7FFFFFFF;  // an exponent beyond a machine word is at least this
        }
        check_result_size((unsigned long long)(base_bits - 1) * (unsigned long long)e);
    }
    return apply(mpz_pow_inpl, a, b);
}

ks_obj_t ks_obj_int_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = ks_binary_op_t(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    if (ks_obj_is_bool(rhs)) {
        rhs = KS_OBJ_NEW_SMALL_INT(rhs == ks_const_true);
    }
    if (!ks_obj_is_int(rhs)) {
        return int_op_other(op, lhs, rhs);
    }
    operand_t sa, sb;
    const mpz_t *a = operand(lhs, &sa), *b = operand(rhs, &sb);
    switch (op) {
        case KS_BINARY_OP_LESS: return ks_obj_new_bool(mpz_cmp(a, b) < 0);
        case KS_BINARY_OP_MORE: return ks_obj_new_bool(mpz_cmp(a, b) > 0);
        case KS_BINARY_OP_EQUAL: return ks_obj_new_bool(mpz_cmp(a, b) == 0);
        case KS_BINARY_OP_LESS_EQUAL: return ks_obj_new_bool(mpz_cmp(a, b) <= 0);
        case KS_BINARY_OP_MORE_EQUAL: return ks_obj_new_bool(mpz_cmp(a, b) >= 0);
        case KS_BINARY_OP_NOT_EQUAL: return ks_obj_new_bool(mpz_cmp(a, b) != 0);
        case KS_BINARY_OP_OR: return apply(mpz_or_inpl, a, b);
        case KS_BINARY_OP_XOR: return apply(mpz_xor_inpl, a, b);
        case KS_BINARY_OP_AND: return apply(mpz_and_inpl, a, b);
        case KS_BINARY_OP_ADD: return apply(mpz_add_inpl, a, b);
        case KS_BINARY_OP_SUBTRACT: return apply(mpz_sub_inpl, a, b);
        case KS_BINARY_OP_MULTIPLY: return apply(mpz_mul_inpl, a, b);
        case KS_BINARY_OP_LSHIFT:
        case KS_BINARY_OP_RSHIFT: return int_shift(op, a, rhs);
        case KS_BINARY_OP_FLOOR_DIVIDE:
        case KS_BINARY_OP_MODULO:
        case KS_BINARY_OP_DIVMOD: return int_divmod(op, a, b);
        case KS_BINARY_OP_TRUE_DIVIDE:
            if (mpz_is_zero(b)) {
                raise_division_by_zero();
            }
            return ks_obj_new_float(as_float(lhs) / as_float(rhs));
        case KS_BINARY_OP_POWER:
            if (mpz_is_neg(b)) {
                return ks_obj_float_binary_op(op, as_float(lhs), rhs);
            }
            return int_power(a, b);
        default: return KS_OBJ_NULL;
    }
}

ks_obj_t ks_obj_int_pow3(ks_obj_t base, ks_obj_t exp, ks_obj_t mod) {
    for (ks_obj_t o : {base, exp, mod}) {
        if (!ks_obj_is_int(o)) {
            ks_raise_TypeError_int_conversion(o);
        }
    }
    operand_t sa, sb, sm;
    const mpz_t *a = operand(base, &sa), *b = operand(exp, &sb), *m = operand(mod, &sm);
    if (mpz_is_neg(b)) {
        ks_raise_ValueError(nullptr);
    }
    if (mpz_is_zero(m)) {
        raise_division_by_zero();
    }
    mpz_t r;
    mpz_init_zero(&r);
    mpz_pow3_inpl(&r, a, b, m);
    return ks_obj_new_int_from_mpz(&r);
}
