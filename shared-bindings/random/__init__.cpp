// The random module: integers and floats from the program's one generator
// (shared-module/random). Ranges are computed in 64 bits, so every pair of 32-bit bounds
// has a span and a count that fit, and the result may be an int of any size.
#include "shared-module/random/__init__.h"

#include "py/modules.h"
#include "py/objint.h"
#include "py/runtime.h"

static ks_obj_t random_seed(ks_obj_t seed) {
    shared_modules_random_seed(uint32_t(ks_obj_get_int_truncated(seed)));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

static ks_obj_t random_getrandbits(ks_obj_t k_in) {
    ks_int_t k = ks_obj_get_int(k_in);
    if (k < 0 || k > 32) {
        ks_raise_ValueError(nullptr);
    }
    if (k == 0) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    uint32_t mask = k == 32 ? ~uint32_t(0) : (uint32_t(1) << k) - 1;
    return ks_obj_new_int_from_uint(shared_modules_random_draw() & mask);
}
static KS_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

// A bound or step: any 32-bit signed integer, -2^31 included (which the machine-word
// conversion refuses, its magnitude being one beyond the positive range).
static int64_t int32_arg(ks_obj_t o) {
    uint8_t b[4];
    if (ks_obj_is_exact_type(o, &ks_type_int) && ks_obj_int_to_bytes_impl(o, false, true, 4, b)) {
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    return ks_obj_get_int(o);
}

// start + step * k for a k below the count of the range; the count of any range of 32-bit
// bounds is at most 2^32 (randint over the whole 32-bit range).
static ks_obj_t pick(int64_t start, int64_t stop, int64_t step) {
    if (step == 0) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("%q step cannot be zero"), unsigned(KS_QSTR_randrange));
    }
    int64_t n = step > 0 ? (stop - start + step - 1) / step : (stop - start + step + 1) / step;
    if (n <= 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid step"));
    }
    return ks_obj_new_int_from_ll(start + step * int64_t(shared_modules_random_below(uint64_t(n))));
}

static ks_obj_t pick_without_step(int64_t start, int64_t stop) {
    if (start >= stop) {
        ks_raise_ValueError(KS_ERROR_TEXT("stop not reachable from start"));
    }
    return pick(start, stop, 1);
}

static ks_obj_t random_randrange(size_t n_args, const ks_obj_t *args) {
    if (n_args == 1) {
        return pick_without_step(0, int32_arg(args[0]));
    }
    int64_t start = int32_arg(args[0]), stop = int32_arg(args[1]);
    if (n_args == 2) {
        return pick_without_step(start, stop);
    }
    return pick(start, stop, int32_arg(args[2]));
}
static KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

static ks_obj_t random_randint(ks_obj_t a_in, ks_obj_t b_in) {
    int64_t a = int32_arg(a_in), b = int32_arg(b_in);
    if (b < a) {
        ks_raise_ValueError(nullptr);
    }
    return pick_without_step(a, b + 1);
}
static KS_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

static ks_obj_t random_choice(ks_obj_t seq) {
    ks_int_t len = ks_obj_get_int(ks_obj_len(seq));
    if (len == 0) {
        ks_raise_IndexError(KS_ERROR_TEXT("empty sequence"));
    }
    ks_obj_t index = KS_OBJ_NEW_SMALL_INT(ks_int_t(shared_modules_random_below(uint32_t(len))));
    return ks_obj_subscr(seq, index, KS_OBJ_SENTINEL);
}
static KS_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

static ks_obj_t random_random(void) { return ks_obj_new_float(shared_modules_random_float()); }
static KS_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

static ks_obj_t random_uniform(ks_obj_t a_in, ks_obj_t b_in) {
    ks_float_t a = ks_obj_get_float(a_in), b = ks_obj_get_float(b_in);
    return ks_obj_new_float((b - a) * shared_modules_random_float() + a);
}
static KS_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

static const ks_rom_map_elem_t random_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_random)},
    {KS_ROM_QSTR(KS_QSTR_seed), KS_ROM_PTR(&random_seed_obj)},
    {KS_ROM_QSTR(KS_QSTR_getrandbits), KS_ROM_PTR(&random_getrandbits_obj)},
    {KS_ROM_QSTR(KS_QSTR_randrange), KS_ROM_PTR(&random_randrange_obj)},
    {KS_ROM_QSTR(KS_QSTR_randint), KS_ROM_PTR(&random_randint_obj)},
    {KS_ROM_QSTR(KS_QSTR_choice), KS_ROM_PTR(&random_choice_obj)},
    {KS_ROM_QSTR(KS_QSTR_random), KS_ROM_PTR(&random_random_obj)},
    {KS_ROM_QSTR(KS_QSTR_uniform), KS_ROM_PTR(&random_uniform_obj)},
};

KS_DEFINE_CONST_DICT(ks_module_random_globals, random_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_random, ks_module_random_globals);
