// The math module: the elementary functions over single-precision floats, the only float
// width of the system. Every argument goes through ks_obj_get_float and every function is
// the single-precision library one, so no double arithmetic is linked in for them.
#include <math.h>

#include "py/modules.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"

[[noreturn]] static void raise_domain_error(void) { ks_raise_ValueError(KS_ERROR_TEXT("math domain error")); }

static ks_float_t arg(ks_obj_t o) { return ks_obj_get_float(o); }
static ks_obj_t result(ks_float_t f) { return ks_obj_new_float(f); }

// The functions that are the library's own, with its IEEE results (NaN out of the domain).
#define MATH_FUN_1(name, fun)                                          \
    static ks_obj_t math_##name(ks_obj_t x) { return result(fun(arg(x))); } \
    static KS_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);
#define MATH_FUN_2(name, fun)                                                              \
    static ks_obj_t math_##name(ks_obj_t x, ks_obj_t y) { return result(fun(arg(x), arg(y))); } \
    static KS_DEFINE_CONST_FUN_OBJ_2(math_##name##_obj, math_##name);

MATH_FUN_2(pow, powf)
MATH_FUN_1(exp, expf)
MATH_FUN_1(cos, cosf)
MATH_FUN_1(sin, sinf)
MATH_FUN_1(tan, tanf)
MATH_FUN_1(acos, acosf)
MATH_FUN_1(asin, asinf)
MATH_FUN_1(atan, atanf)
MATH_FUN_2(atan2, atan2f)
MATH_FUN_2(copysign, copysignf)
MATH_FUN_1(fabs, fabsf)
MATH_FUN_2(fmod, fmodf)

// sqrt of a negative number is an error; -0.0 and NaN pass through.
static ks_obj_t math_sqrt(ks_obj_t x_in) {
    ks_float_t x = arg(x_in);
    if (x < 0.0f) {
        raise_domain_error();
    }
    return result(sqrtf(x));
}
static KS_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

// log(x[, base]): x and the base must be positive, and the base other than 1.
static ks_float_t checked_log(ks_float_t x) {
    if (!(x > 0.0f)) {
        if (x != x) {
            return x;
        }
        raise_domain_error();
    }
    return logf(x);
}

static ks_obj_t math_log(size_t n_args, const ks_obj_t *args) {
    ks_float_t l = checked_log(arg(args[0]));
    if (n_args == 1) {
        return result(l);
    }
    ks_float_t base = arg(args[1]);
    if (base == 1.0f) {
        raise_domain_error();
    }
    return result(l / checked_log(base));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

// ceil, floor and trunc give integers of any size; inf and NaN raise the int conversion's
// errors.
static ks_obj_t math_ceil(ks_obj_t x) { return ks_obj_new_int_from_float(ceilf(arg(x))); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_ceil_obj, math_ceil);
static ks_obj_t math_floor(ks_obj_t x) { return ks_obj_new_int_from_float(floorf(arg(x))); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_floor_obj, math_floor);
static ks_obj_t math_trunc(ks_obj_t x) { return ks_obj_new_int_from_float(truncf(arg(x))); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_trunc_obj, math_trunc);

static ks_obj_t math_frexp(ks_obj_t x) {
    int e;
    ks_float_t m = frexpf(arg(x), &e);
    ks_obj_t items[2] = {result(m), KS_OBJ_NEW_SMALL_INT(e)};
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

// The exponent is converted as a float and truncated, so 2.7 counts as 2; beyond any
// float's range it is clamped, which gives the same result.
static ks_obj_t math_ldexp(ks_obj_t x, ks_obj_t e_in) {
    ks_float_t e = truncf(arg(e_in));
    int exp = e != e ? 0 : e > 1000.0f ? 1000 : e < -1000.0f ? -1000 : int(e);
    return result(ldexpf(arg(x), exp));
}
static KS_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

static ks_obj_t math_modf(ks_obj_t x) {
    ks_float_t whole;
    ks_float_t frac = modff(arg(x), &whole);
    ks_obj_t items[2] = {result(frac), result(whole)};
    return ks_obj_new_tuple(2, items);
}
static KS_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

static ks_obj_t math_isfinite(ks_obj_t x) { return ks_obj_new_bool(isfinite(arg(x))); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_isfinite_obj, math_isfinite);
static ks_obj_t math_isinf(ks_obj_t x) { return ks_obj_new_bool(isinf(arg(x))); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_isinf_obj, math_isinf);
static ks_obj_t math_isnan(ks_obj_t x) { return ks_obj_new_bool(isnan(arg(x))); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_isnan_obj, math_isnan);

// The factors are fixed floats: degrees uses one unit below the float nearest to 180/pi,
// so that degrees(pi) is 179.99998 on every board.
constexpr ks_float_t DEGREES_PER_RADIAN = std::bit_cast<ks_float_t>(uint32_t(0x42652EE0));
constexpr ks_float_t RADIANS_PER_DEGREE = std::bit_cast<ks_float_t>(uint32_t(0x3C8EFA35));

static ks_obj_t math_radians(ks_obj_t x) { return result(arg(x) * RADIANS_PER_DEGREE); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_radians_obj, math_radians);
static ks_obj_t math_degrees(ks_obj_t x) { return result(arg(x) * DEGREES_PER_RADIAN); }
static KS_DEFINE_CONST_FUN_OBJ_1(math_degrees_obj, math_degrees);

static const ks_rom_map_elem_t math_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_math)},
    {KS_ROM_QSTR(KS_QSTR_e), ks_obj_new_float(2.71828182845904523536f)},
    {KS_ROM_QSTR(KS_QSTR_pi), ks_obj_new_float(3.14159265358979323846f)},
    {KS_ROM_QSTR(KS_QSTR_sqrt), KS_ROM_PTR(&math_sqrt_obj)},
    {KS_ROM_QSTR(KS_QSTR_pow), KS_ROM_PTR(&math_pow_obj)},
    {KS_ROM_QSTR(KS_QSTR_exp), KS_ROM_PTR(&math_exp_obj)},
    {KS_ROM_QSTR(KS_QSTR_log), KS_ROM_PTR(&math_log_obj)},
    {KS_ROM_QSTR(KS_QSTR_cos), KS_ROM_PTR(&math_cos_obj)},
    {KS_ROM_QSTR(KS_QSTR_sin), KS_ROM_PTR(&math_sin_obj)},
    {KS_ROM_QSTR(KS_QSTR_tan), KS_ROM_PTR(&math_tan_obj)},
    {KS_ROM_QSTR(KS_QSTR_acos), KS_ROM_PTR(&math_acos_obj)},
    {KS_ROM_QSTR(KS_QSTR_asin), KS_ROM_PTR(&math_asin_obj)},
    {KS_ROM_QSTR(KS_QSTR_atan), KS_ROM_PTR(&math_atan_obj)},
    {KS_ROM_QSTR(KS_QSTR_atan2), KS_ROM_PTR(&math_atan2_obj)},
    {KS_ROM_QSTR(KS_QSTR_ceil), KS_ROM_PTR(&math_ceil_obj)},
    {KS_ROM_QSTR(KS_QSTR_copysign), KS_ROM_PTR(&math_copysign_obj)},
    {KS_ROM_QSTR(KS_QSTR_fabs), KS_ROM_PTR(&math_fabs_obj)},
    {KS_ROM_QSTR(KS_QSTR_floor), KS_ROM_PTR(&math_floor_obj)},
    {KS_ROM_QSTR(KS_QSTR_fmod), KS_ROM_PTR(&math_fmod_obj)},
    {KS_ROM_QSTR(KS_QSTR_frexp), KS_ROM_PTR(&math_frexp_obj)},
    {KS_ROM_QSTR(KS_QSTR_ldexp), KS_ROM_PTR(&math_ldexp_obj)},
    {KS_ROM_QSTR(KS_QSTR_modf), KS_ROM_PTR(&math_modf_obj)},
    {KS_ROM_QSTR(KS_QSTR_isfinite), KS_ROM_PTR(&math_isfinite_obj)},
    {KS_ROM_QSTR(KS_QSTR_isinf), KS_ROM_PTR(&math_isinf_obj)},
    {KS_ROM_QSTR(KS_QSTR_isnan), KS_ROM_PTR(&math_isnan_obj)},
    {KS_ROM_QSTR(KS_QSTR_trunc), KS_ROM_PTR(&math_trunc_obj)},
    {KS_ROM_QSTR(KS_QSTR_radians), KS_ROM_PTR(&math_radians_obj)},
    {KS_ROM_QSTR(KS_QSTR_degrees), KS_ROM_PTR(&math_degrees_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_math_globals, math_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_math, ks_module_math_globals);
