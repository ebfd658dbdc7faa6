// The int type: making integers of either form and reading them back as machine numbers,
// floats, bytes and text; the constructor and the methods to_bytes, from_bytes and
// bit_length. The operators are in objint_mpz.cpp, literal digits in objint_parse.cpp.
//
// An int object's number never fits a small integer: ks_obj_new_int_from_mpz is the one
// door through which results become objects, and it returns the small form whenever the
// value allows, giving the digits back to the heap.
#include "py/objint.h"

#include "py/malloc.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

// ---- making integers -------------------------------------------------------------------------

ks_obj_t ks_obj_new_int_from_mpz(mpz_t *z) {
    // Takes ownership of the digits in *z whichever way it goes: they are freed when the value is
    // small, otherwise moved into the new object. The caller must not go on using *z as the number
    // after the call.
    ks_int_t small;
    if (mpz_as_small_int(z, &small)) {
        mpz_deinit(z);
        return KS_OBJ_NEW_SMALL_INT(small);
    }
    // Fixed digits belong to someone else's storage, such as the stack array that
    // ks_obj_int_get_mpz fills. An object that kept them would point at dead memory once that
    // function returned.
    KS_ASSERT(!z->fixed_dig);
    // The digits stay reachable through *z (on the caller's stack) while the object is made.
    ks_obj_int_t *o = ks_obj_malloc<ks_obj_int_t>(&ks_type_int);
    o->mpz = *z;
    // The struct copy left two owners of one digit array. Resetting *z leaves the object as the
    // only one, so a later deinit or reuse of *z cannot free digits the object still needs.
    mpz_init_zero(z);
    return KS_OBJ_FROM_PTR(o);
}

// Unsigned callers cast their value to long long, so one above the signed maximum arrives here
// looking negative. The is_signed flag tells mpz_set_from_ll how to read those bits, and it must
// match the type the caller started from.
static ks_obj_t new_int_from_ll(long long value, bool is_signed) {
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_ll(&z, value, is_signed);
    return ks_obj_new_int_from_mpz(&z);
}

ks_obj_t ks_obj_new_int(ks_int_t value) {
    if (KS_SMALL_INT_FITS(value)) {
        return KS_OBJ_NEW_SMALL_INT(value);
    }
    return new_int_from_ll(value, true);
}

ks_obj_t ks_obj_new_int_from_uint(ks_uint_t value) {
    if (value <= ks_uint_t(KS_SMALL_INT_MAX)) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(value));
    }
    return new_int_from_ll((long long)value, false);
}

ks_obj_t ks_obj_new_int_from_ll(long long value) {
    // The range is tested at the full width of long long. Narrowing to ks_int_t first could drop
    // high bits and make a large value look small.
    if (value >= KS_SMALL_INT_MIN && value <= KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(value));
    }
    return new_int_from_ll(value, true);
}

ks_obj_t ks_obj_new_int_from_ull(unsigned long long value) {
    if (value <= (unsigned long long)KS_SMALL_INT_MAX) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(value));
    }
    return new_int_from_ll((long long)value, false);
}

ks_obj_t ks_obj_new_int_from_float(ks_float_t value) {
    // NaN is the one value unequal to itself. It has to be caught before the next test, which it
    // would also satisfy and then be reported as inf.
    if (value != value) {
        ks_raise_ValueError_varg(KS_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    // Infinity minus itself is NaN, which differs from zero, while a finite value minus itself is
    // exactly zero.
    if (value - value != 0.0f) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    // The bounds are plus and minus 2 to the 30th, both exact as floats. They are exclusive, so a
    // value equal to either takes the mpz route, where ks_obj_new_int_from_mpz still picks the
    // small form if it fits.
    if (value > -1073741824.0f && value < 1073741824.0f) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(value));  // truncates toward zero
    }
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_float(&z, value);
    return ks_obj_new_int_from_mpz(&z);
}

// Bytes are shifted in while the value stays small enough that one more byte cannot leave
// the small-integer range; a longer buffer becomes an mpz all at once.
ks_obj_t ks_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf) {
    ks_uint_t value = 0;
    size_t i = 0;
    // 0x3FFFFF shifted left by 8 with 0xFF added is 0x3FFFFFFF, just under 2 to the 30th, so a
    // step allowed here cannot overshoot. Leading zero bytes keep value at 0, so a long padded
    // buffer can still finish in this loop.
    for (; i < len && value <= 0x3FFFFF; i++) {
        // Bytes are taken most significant first in either order. Little-endian 34 12 reads buf[1]
        // and then buf[0], giving 0x12 and then 0x1234.
        value = (value << 8) | buf[big_endian ? i : len - 1 - i];
    }
    // True when every byte went in, and also for an empty buffer, which gives 0. Big-endian 40 00
    // 00 00 stops at i = 3 with 0x400000; that partial value is dropped and the mpz is built from
    // the whole buffer again.
    if (i == len) {
        return KS_OBJ_NEW_SMALL_INT(ks_int_t(value));
    }
    mpz_t z;
    mpz_init_zero(&z);
    mpz_set_from_bytes(&z, big_endian, len, buf);
    return ks_obj_new_int_from_mpz(&z);
}

// ---- reading integers -------------------------------------------------------------------------

static const mpz_t *mpz_of(ks_obj_t o) { return &KS_OBJ_TO_PTR<ks_obj_int_t>(o)->mpz; }

// Raises OverflowError when the number does not fit a machine word; ks_obj_int_get_truncated is
// the variant that does not raise.
ks_int_t ks_obj_int_get_checked(ks_obj_t o) {
    if (ks_obj_is_small_int(o)) {
        return KS_OBJ_SMALL_INT_VALUE(o);
    }
    ks_int_t value;
    if (!mpz_as_int_checked(mpz_of(o), &value)) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return value;
}

ks_int_t ks_obj_int_get_truncated(ks_obj_t o) {
    if (ks_obj_is_small_int(o)) {
        return KS_OBJ_SMALL_INT_VALUE(o);
    }
    return mpz_as_int_truncated(mpz_of(o));
}

int ks_obj_int_sign(ks_obj_t o) {
    if (ks_obj_is_small_int(o)) {
        ks_int_t v = KS_OBJ_SMALL_INT_VALUE(o);
        return v < 0 ? -1 : v > 0 ? 1 : 0;
    }
    const mpz_t *z = mpz_of(o);
    return mpz_is_zero(z) ? 0 : mpz_is_neg(z) ? -1 : 1;
}

ks_float_t ks_obj_int_as_float_impl(ks_obj_t o) {
    if (ks_obj_is_small_int(o)) {
        return ks_float_t(KS_OBJ_SMALL_INT_VALUE(o));
    }
    return mpz_as_float(mpz_of(o));
}

// A small integer is widened into the two stack locals so that both forms share one mpz routine. A
// false result means the conversion failed, and int_to_bytes turns it into OverflowError.
bool ks_obj_int_to_bytes_impl(ks_obj_t o, bool big_endian, bool as_signed, size_t len, uint8_t *buf) {
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t tmp;
    return mpz_as_bytes(ks_obj_int_get_mpz(o, &tmp, dig), big_endian, as_signed, len, buf);
}

size_t ks_obj_int_bit_length(ks_obj_t o) {
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t tmp;
    return mpz_bit_length(ks_obj_int_get_mpz(o, &tmp, dig));
}

// The result is either tmp, with its digits in tmp_dig, or the object's own mpz. It is therefore
// valid only while tmp, tmp_dig and o all live, and must be treated as read-only. tmp_dig needs
// room for MPZ_NUM_DIG_FOR_INT digits; tmp stays unset when o is an int object.
const mpz_t *ks_obj_int_get_mpz(ks_obj_t o, mpz_t *tmp, mpz_dig_t *tmp_dig) {
    if (ks_obj_is_small_int(o)) {
        mpz_init_fixed_from_int(tmp, tmp_dig, MPZ_NUM_DIG_FOR_INT, KS_OBJ_SMALL_INT_VALUE(o));
        return tmp;
    }
    return mpz_of(o);
}

// ---- text -------------------------------------------------------------------------------------

char *ks_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ks_obj_t x, int base, const char *prefix,
                           char base_char, char comma) {
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t tmp;
    const mpz_t *z = ks_obj_int_get_mpz(x, &tmp, dig);
    size_t needed = mpz_as_str_size(z, unsigned(base), prefix, comma);
    // The caller's buffer is used when it is large enough. Otherwise *buf is replaced by a heap
    // block and the old buffer is left alone, so a caller can compare pointers afterwards to learn
    // whether it has something to free.
    if (needed > *buf_size) {
        *buf = static_cast<char *>(m_malloc_unscanned(needed));
        *buf_size = needed;
    }
    *fmt_size = mpz_as_str_inpl(z, unsigned(base), prefix, base_char, comma, *buf);
    return *buf;
}

void ks_obj_int_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t) {
    if (ks_obj_is_small_int(o)) {
        ks_print_int(print, ks_uint_t(KS_OBJ_SMALL_INT_VALUE(o)), 1, 10, 'a', 0, ' ', 0);
        return;
    }
    // Text needing at most 16 bytes is formatted on the stack, with no heap allocation.
    char local[16];
    char *buf = local;
    size_t buf_size = sizeof(local), fmt_size;
    char *text = ks_obj_int_formatted(&buf, &buf_size, &fmt_size, o, 10, "", 'a', 0);
    ks_print_strn(print, text, fmt_size, 0, ' ', 0);
    if (buf != local) {
        m_free(buf);
    }
}

// ---- the constructor ----------------------------------------------------------------------------

// int(x): x's own integer value (ints, bools, __int__), else the text of a buffer in base 10,
// else a float's whole part.
static ks_obj_t int_from_obj(ks_obj_t x) {
    if (ks_obj_is_int(x)) {
        return x;
    }
    // A null result means x offers no integer value, and the next conversion is tried. For an
    // instance of a user class whose __int__ returns something other than an int, unary_result
    // raises TypeError instead of letting the search go on.
    ks_obj_t r = ks_unary_op_maybe(KS_UNARY_OP_INT_MAYBE, x);
    if (r != KS_OBJ_NULL) {
        return r;
    }
    ks_buffer_info_t info;
    if (ks_get_buffer(x, &info, KS_BUFFER_READ)) {
        return ks_parse_num_integer(static_cast<const char *>(info.buf), info.len, 10, nullptr);
    }
    if (ks_obj_is_float(x)) {
        return ks_obj_new_int_from_float(ks_obj_float_get(x));
    }
    ks_raise_TypeError_int_conversion(x);
}

// The type argument is ignored, so a class derived from int gets a plain integer here, which
// ks_obj_instance_make_new stores as the native object. That may be a small integer, a case
// native_binary_op handles separately.
static ks_obj_t int_make_new(const ks_obj_type_t *, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return KS_OBJ_NEW_SMALL_INT(0);
    }
    if (n_args == 1) {
        return int_from_obj(args[0]);
    }
    size_t len;
    const uint8_t *text = ks_obj_str_get_data(args[0], &len);
    return ks_parse_num_integer(reinterpret_cast<const char *>(text), len, int(ks_obj_get_int(args[1])), nullptr);
}

// ---- methods ----------------------------------------------------------------------------------------

// "big" gives true, "little" false; anything else is an invalid byteorder.
static bool is_big_endian(ks_obj_t byteorder) {
    // An object that is not a string goes straight to the ValueError without being compared.
    if (ks_obj_is_str(byteorder)) {
        if (ks_obj_equal(byteorder, KS_OBJ_NEW_QSTR(KS_QSTR_big))) {
            return true;
        }
        if (ks_obj_equal(byteorder, KS_OBJ_NEW_QSTR(KS_QSTR_little))) {
            return false;
        }
    }
    ks_raise_ValueError_varg(KS_ERROR_TEXT("Invalid %q"), unsigned(KS_QSTR_byteorder));
}

static ks_obj_t int_to_bytes(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    // These indexes must keep the order of the allowed table, since vals is filled in table order.
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_length, KS_ARG_INT, {.u_int = 1}},
        {KS_QSTR_byteorder, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_big)}},
        {KS_QSTR_signed, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    // args[0] is the integer itself, so parsing starts one later. With the defaults,
    // (200).to_bytes() asks for one unsigned big-endian byte and gives C8.
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_obj_t self = args[0];
    ks_int_t len = vals[ARG_length].u_int;
    // Must come before the casts to size_t, which would turn a negative length into a huge one.
    if (len < 0) {
        ks_raise_ValueError(nullptr);
    }
    bool big_endian = is_big_endian(vals[ARG_byteorder].u_obj);
    vstr_t vstr;
    vstr_init_len(&vstr, size_t(len));
    uint8_t *data = reinterpret_cast<uint8_t *>(vstr_str(&vstr));
    // The bytes are written straight into the vstr that becomes the result. 256 with length 1
    // cannot fit, so it ends in the OverflowError.
    if (!ks_obj_int_to_bytes_impl(self, big_endian, vals[ARG_signed].u_bool, size_t(len), data)) {
        ks_raise_OverflowError_varg(KS_ERROR_TEXT("value must fit in %d byte(s)"), int(len));
    }
    return ks_obj_new_bytes_from_vstr(&vstr);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

static ks_obj_t int_from_bytes(size_t n_args, const ks_obj_t *args, ks_map_t *kw_args) {
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static const ks_arg_t allowed[] = {
        {KS_QSTR_bytes, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_byteorder, KS_ARG_OBJ, {.u_rom_obj = KS_ROM_QSTR(KS_QSTR_big)}},
        {KS_QSTR_signed, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);  // args[0]: the class
    bool big_endian = is_big_endian(vals[ARG_byteorder].u_obj);
    // ks_obj_int_from_bytes_impl has no sign parameter and reads bytes as a non-negative number,
    // so signed=True is refused rather than given an unsigned answer.
    if (vals[ARG_signed].u_bool) {
        ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q=%q"), unsigned(KS_QSTR_signed), unsigned(KS_QSTR_True));
    }
    ks_buffer_info_t info;
    ks_get_buffer_raise(vals[ARG_bytes].u_obj, &info, KS_BUFFER_READ);
    return ks_obj_int_from_bytes_impl(big_endian, info.len, static_cast<const uint8_t *>(info.buf));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 2, int_from_bytes);

// from_bytes is a class method.
static KS_DEFINE_CONST_CLASSMETHOD_OBJ(int_from_bytes_obj, &int_from_bytes_fun_obj);

static ks_obj_t int_bit_length(ks_obj_t self) { return ks_obj_new_int_from_uint(ks_obj_int_bit_length(self)); }
static KS_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

static const ks_rom_map_elem_t int_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_bit_length), KS_ROM_PTR(&int_bit_length_obj)},
    {KS_ROM_QSTR(KS_QSTR_from_bytes), KS_ROM_PTR(&int_from_bytes_obj)},
    {KS_ROM_QSTR(KS_QSTR_to_bytes), KS_ROM_PTR(&int_to_bytes_obj)},
};
static KS_DEFINE_CONST_DICT(int_locals_dict, int_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(ks_type_int, KS_QSTR_int, KS_TYPE_FLAG_JSON_PRINTABLE, ks_slot::make_new(int_make_new),
                         ks_slot::print(ks_obj_int_print), ks_slot::unary_op(ks_obj_int_unary_op),
                         ks_slot::binary_op(ks_obj_int_binary_op), ks_slot::locals_dict(&int_locals_dict));
