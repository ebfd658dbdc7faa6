// complex: an immutable pair of single-precision floats on the heap. The constructor, the
// printer, the real and imag attributes, the unary operators and the arithmetic, division
// and power by the textbook formulas (no scaling against overflow: the parts are floats
// and overflow gives infinities, as everywhere in this arithmetic).
#include <math.h>

#include "py/formatfloat.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

ks_obj_t ks_obj_new_complex(ks_float_t real, ks_float_t imag) {
    ks_obj_complex_t *o = ks_obj_malloc<ks_obj_complex_t>(&ks_type_complex);
    o->real = real;
    o->imag = imag;
    return KS_OBJ_FROM_PTR(o);
}

void ks_obj_complex_get(ks_obj_t o, ks_float_t *real, ks_float_t *imag) {
    const ks_obj_complex_t *c = KS_OBJ_TO_PTR<const ks_obj_complex_t>(o);
    *real = c->real;
    *imag = c->imag;
}

// ---- the constructor ------------------------------------------------------------------------------

static bool is_complex(ks_obj_t o) { return ks_obj_is_exact_type(o, &ks_type_complex); }

// complex(a, b) is a + b * 1j: a's parts (or float(a), 0) plus b times j.
static ks_obj_t complex_from_parts(ks_obj_t a, ks_obj_t b) {
    ks_float_t real, imag = 0.0f;
    if (is_complex(a)) {
        ks_obj_complex_get(a, &real, &imag);
    } else {
        real = ks_obj_get_float(a);
    }
    if (is_complex(b)) {
        ks_float_t br, bi;
        ks_obj_complex_get(b, &br, &bi);
        real -= bi;
        imag += br;
    } else {
        imag += ks_obj_get_float(b);
    }
    return ks_obj_new_complex(real, imag);
}

static ks_obj_t complex_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return ks_obj_new_complex(0.0f, 0.0f);
    }
    if (n_args == 2) {
        return complex_from_parts(args[0], args[1]);
    }
    ks_obj_t x = args[0];
    if (ks_obj_is_str(x)) {
        size_t len;
        const uint8_t *text = ks_obj_str_get_data(x, &len);
        return ks_parse_num_decimal(reinterpret_cast<const char *>(text), len, true, true, nullptr);
    }
    if (is_complex(x)) {
        return x;
    }
    ks_float_t real, imag;
    ks_obj_get_complex(x, &real, &imag);
    return ks_obj_new_complex(real, imag);
}

// ---- printing and attributes ------------------------------------------------------------------------

// "(1+2j)", or only "2j" when the real part is zero of either sign; the print kind does not
// matter. The parts print without the ".0" that a float alone would get.
static void complex_print(const ks_print_t *print, ks_obj_t self, ks_print_kind_t) {
    ks_float_t real, imag;
    ks_obj_complex_get(self, &real, &imag);
    if (real == 0.0f) {
        ks_print_float(print, imag, 'g', 0, ' ', 0, KS_FLOAT_REPR_PREC);
        ks_print_str(print, "j");
        return;
    }
    ks_print_str(print, "(");
    ks_print_float(print, real, 'g', 0, ' ', 0, KS_FLOAT_REPR_PREC);
    ks_print_float(print, imag, 'g', PF_FLAG_SHOW_SIGN, ' ', 0, KS_FLOAT_REPR_PREC);
    ks_print_str(print, "j)");
}

static void complex_attr(ks_obj_t self, qstr attr, ks_obj_t *dest) {
    if (dest[0] != KS_OBJ_NULL) {
        return;  // the parts are read only
    }
    ks_float_t real, imag;
    ks_obj_complex_get(self, &real, &imag);
    if (attr == KS_QSTR_real) {
        dest[0] = ks_obj_new_float(real);
    } else if (attr == KS_QSTR_imag) {
        dest[0] = ks_obj_new_float(imag);
    }
}

// ---- unary operators ------------------------------------------------------------------------------------

static ks_obj_t complex_unary_op(ks_unary_op_t op, ks_obj_t self) {
    ks_float_t real, imag;
    ks_obj_complex_get(self, &real, &imag);
    switch (op) {
        case KS_UNARY_OP_BOOL: return ks_obj_new_bool(real != 0.0f || imag != 0.0f);
        case KS_UNARY_OP_POSITIVE: return self;
        case KS_UNARY_OP_NEGATIVE: return ks_obj_new_complex(-real, -imag);
        case KS_UNARY_OP_ABS: return ks_obj_new_float(sqrtf(real * real + imag * imag));
        // Each part hashes as a float does, so a complex with no imaginary part hashes as
        // the equal float and int.
        case KS_UNARY_OP_HASH: return KS_OBJ_NEW_SMALL_INT(ks_float_hash(real) ^ ks_float_hash(imag));
        default: return KS_OBJ_NULL;
    }
}

// ---- binary operators -------------------------------------------------------------------------------------

static ks_obj_t complex_divide(ks_float_t a, ks_float_t b, ks_float_t c, ks_float_t d) {
    if (d == 0.0f) {
        if (c == 0.0f) {
            ks_raise_msg(&ks_type_ZeroDivisionError, KS_ERROR_TEXT("complex divide by zero"));
        }
        return ks_obj_new_complex(a / c, b / c);
    }
    if (c == 0.0f) {
        return ks_obj_new_complex(b / d, -a / d);
    }
    ks_float_t n = c * c + d * d;
    ks_float_t cr = c / n, ci = -d / n;
    return ks_obj_new_complex(a * cr - b * ci, a * ci + b * cr);
}

// (a + bj) ** (c + dj) through the polar form of the base.
static ks_obj_t complex_power(ks_float_t a, ks_float_t b, ks_float_t c, ks_float_t d) {
    ks_float_t r = sqrtf(a * a + b * b);
    if (r == 0.0f) {
        if (d == 0.0f && c >= 0.0f) {
            return ks_obj_new_complex(c == 0.0f ? 1.0f : 0.0f, b);  // b is a zero of the base's sign
        }
        ks_raise_msg(&ks_type_ZeroDivisionError, KS_ERROR_TEXT("0.0 to a complex power"));
    }
    ks_float_t l = logf(r), t = atan2f(b, a);
    ks_float_t m = expf(c * l - t * d), w = d * l + c * t;
    return ks_obj_new_complex(m * cosf(w), m * sinf(w));
}

ks_obj_t ks_obj_complex_binary_op(ks_binary_op_t op, ks_float_t a, ks_float_t b, ks_obj_t rhs) {
    if (op >= KS_BINARY_OP_INPLACE_OR && op <= KS_BINARY_OP_INPLACE_POWER) {
        op = ks_binary_op_t(op + (KS_BINARY_OP_OR - KS_BINARY_OP_INPLACE_OR));
    }
    if (op != KS_BINARY_OP_EQUAL && !(op >= KS_BINARY_OP_ADD && op <= KS_BINARY_OP_POWER)) {
        return KS_OBJ_NULL;
    }
    ks_float_t c, d;
    if (!ks_obj_get_complex_maybe(rhs, &c, &d)) {
        return KS_OBJ_NULL;
    }
    switch (op) {
        case KS_BINARY_OP_EQUAL: return ks_obj_new_bool(a == c && b == d);
        case KS_BINARY_OP_ADD: return ks_obj_new_complex(a + c, b + d);
        case KS_BINARY_OP_SUBTRACT: return ks_obj_new_complex(a - c, b - d);
        case KS_BINARY_OP_MULTIPLY: return ks_obj_new_complex(a * c - b * d, a * d + b * c);
        case KS_BINARY_OP_TRUE_DIVIDE: return complex_divide(a, b, c, d);
        case KS_BINARY_OP_FLOOR_DIVIDE:
            ks_raise_TypeError(KS_ERROR_TEXT("can't truncate-divide a complex number"));
        case KS_BINARY_OP_POWER: return complex_power(a, b, c, d);
        default: return KS_OBJ_NULL;  // %, @ and the rest
    }
}

static ks_obj_t complex_binary_op(ks_binary_op_t op, ks_obj_t lhs, ks_obj_t rhs) {
    ks_float_t real, imag;
    ks_obj_complex_get(lhs, &real, &imag);
    return ks_obj_complex_binary_op(op, real, imag, rhs);
}

KS_DEFINE_CONST_OBJ_TYPE(ks_type_complex, KS_QSTR_complex, KS_TYPE_FLAG_IDENTITY_NOT_EQUAL | KS_TYPE_FLAG_EQ_ANY_TYPE,
                         ks_slot::make_new(complex_make_new), ks_slot::print(complex_print),
                         ks_slot::unary_op(complex_unary_op), ks_slot::binary_op(complex_binary_op),
                         ks_slot::attr(complex_attr));
