// Element codes and value codecs of the packed arrays and the struct module (py/binary.h).
//
// Integers are range-checked against their element before anything is written; floats
// are converted to and from half and double precision with integer operations only.
#include "py/binary.h"

#include <string.h>

#include "py/objint.h"
#include "py/runtime.h"

// ---- element codes ----------------------------------------------------------------------------------

struct code_info_t {
    char code;
    uint8_t size;
};

static constexpr code_info_t CODES[] = {
    {KS_BYTEARRAY_TYPECODE, 1}, {'b', 1}, {'B', 1}, {'h', 2}, {'H', 2}, {'i', 4}, {'I', 4}, {'l', 4},
    {'L', 4}, {'q', 8}, {'Q', 8}, {'e', 2}, {'f', 4}, {'d', 8}, {'x', 1},
};

[[noreturn]] static void raise_bad_typecode(void) { ks_raise_ValueError(KS_ERROR_TEXT("bad typecode")); }

size_t ks_binary_get_size(char layout, char code, size_t *align) {
    if (layout == '@' || layout == '<' || layout == '>') {
        for (const code_info_t &c : CODES) {
            // The bytearray's code has only the native layout.
            if (c.code == code && (code != KS_BYTEARRAY_TYPECODE || layout == '@')) {
                if (align != nullptr) {
                    *align = layout == '@' ? c.size : 1;
                }
                return c.size;
            }
        }
    }
    raise_bad_typecode();
}

static bool is_float_code(char code) { return code == 'e' || code == 'f' || code == 'd'; }
// Lower-case integer codes are signed; the bytearray's code and the upper-case ones are not.
static bool is_signed_code(char code) { return code >= 'a' && code <= 'z'; }

// ---- raw integers --------------------------------------------------------------------------------------

long long ks_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++) {
        v = (v << 8) | src[big_endian ? i : size - 1 - i];
    }
    if (is_signed && size < 8 && (v >> (8 * size - 1)) & 1) {
        v |= ~uint64_t(0) << (8 * size);  // sign extension
    }
    return static_cast<long long>(v);
}

void ks_binary_set_int(size_t size, bool big_endian, uint8_t *dest, ks_uint_t value) {
    // Bytes beyond the fourth carry the sign of the 32-bit value.
    uint8_t fill = ks_int_t(value) < 0 ? 0xFF : 0x00;
    for (size_t i = 0; i < size; i++) {
        uint8_t byte = i < 4 ? uint8_t(value >> (8 * i)) : fill;
        dest[big_endian ? size - 1 - i : i] = byte;
    }
}

static ks_obj_t int_result(long long v, size_t size, bool is_signed) {
    if (size < 8 || is_signed) {
        return ks_obj_new_int_from_ll(v);
    }
    return ks_obj_new_int_from_ull(static_cast<unsigned long long>(v));
}

[[noreturn]] static void raise_does_not_fit(size_t size) {
    ks_raise_OverflowError_varg(KS_ERROR_TEXT("value must fit in %d byte(s)"), int(size));
}

// Whether a machine integer fits an element of `size` bytes.
static bool small_fits(ks_int_t v, size_t size, bool is_signed) {
    if (!is_signed && v < 0) {
        return false;
    }
    if (size >= 4) {
        return true;
    }
    ks_int_t limit = ks_int_t(1) << (8 * size - (is_signed ? 1 : 0));
    return is_signed ? (v >= -limit && v < limit) : v < limit;
}

// An integer value written as `size` bytes, range-checked first.
static void store_int(uint8_t *dest, size_t size, bool is_signed, bool big_endian, ks_obj_t value) {
    if (ks_obj_is_exact_type(value, &ks_type_int)) {
        uint8_t bytes[8];
        if ((!is_signed && ks_obj_int_sign(value) < 0) ||
            !ks_obj_int_to_bytes_impl(value, big_endian, is_signed, size, bytes)) {
            raise_does_not_fit(size);
        }
        memcpy(dest, bytes, size);
        return;
    }
    ks_int_t v = ks_obj_get_int(value);
    if (!small_fits(v, size, is_signed)) {
        raise_does_not_fit(size);
    }
    ks_binary_set_int(size, big_endian, dest, ks_uint_t(v));
}

// ---- half precision ------------------------------------------------------------------------------------

static uint32_t float_bits(ks_float_t f) { return std::bit_cast<uint32_t>(f); }
static ks_float_t bits_float(uint32_t b) { return std::bit_cast<ks_float_t>(b); }

ks_float_t ks_binary_half_to_float(uint16_t half) {
    uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exp = (half >> 10) & 0x1F, mant = half & 0x3FF;
    if (exp == 31) {
        return bits_float(sign | 0x7F800000u | (mant << 13));
    }
    if (exp == 0) {
        // Zero or a subnormal: mant × 2^-24, exact in single precision.
        ks_float_t f = ks_float_t(mant) * 5.9604644775390625e-8f;
        return sign ? -f : f;
    }
    return bits_float(sign | ((exp + 112) << 23) | (mant << 13));
}

// Rounding by the first dropped bit alone: to nearest, ties away from zero.
uint16_t ks_binary_float_to_half(ks_float_t f) {
    uint32_t b = float_bits(f);
    uint16_t sign = uint16_t((b >> 16) & 0x8000);
    int32_t exp = int32_t((b >> 23) & 0xFF);
    uint32_t mant = b & 0x7FFFFF;
    if (exp == 0xFF) {
        return uint16_t(sign | 0x7C00 | (mant >> 13));  // infinity or NaN
    }
    uint32_t m10 = (mant >> 13) + ((mant >> 12) & 1);
    if (m10 == 0x400) {
        m10 = 0;
        exp++;
    }
    int32_t t = exp - 112;
    if (t > 30) {
        return uint16_t(sign | 0x7C00);
    }
    if (t >= 1) {
        return uint16_t(sign | (uint32_t(t) << 10) | m10);
    }
    if (t >= -10) {
        uint32_t sig = 0x400 | m10;
        uint32_t shift = uint32_t(1 - t);
        uint32_t out = (sig >> shift) + ((sig >> (shift - 1)) & 1);
        return uint16_t(sign | out);
    }
    return sign;
}

// ---- double precision ----------------------------------------------------------------------------------

uint64_t ks_binary_float_to_double_bits(ks_float_t f) {
    uint32_t b = float_bits(f);
    uint64_t sign = uint64_t(b >> 31) << 63;
    uint32_t exp = (b >> 23) & 0xFF, mant = b & 0x7FFFFF;
    if (exp == 0xFF) {
        return sign | (uint64_t(0x7FF) << 52) | (uint64_t(mant) << 29);
    }
    if (exp == 0) {
        if (mant == 0) {
            return sign;
        }
        // A subnormal float is a normal double: move the leading bit up to the implicit one.
        int top = 31 - __builtin_clz(mant);  // 0 … 22
        uint64_t m52 = (uint64_t(mant) << (52 - top)) & ((uint64_t(1) << 52) - 1);
        return sign | (uint64_t(top - 149 + 1023) << 52) | m52;
    }
    return sign | (uint64_t(exp - 127 + 1023) << 52) | (uint64_t(mant) << 29);
}

// sig >> shift, rounded to nearest with ties to even.
static uint64_t shift_round_even(uint64_t sig, unsigned shift) {
    if (shift >= 64) {
        return 0;
    }
    uint64_t out = sig >> shift;
    uint64_t rem = sig & ((uint64_t(1) << shift) - 1);
    uint64_t half = uint64_t(1) << (shift - 1);
    if (rem > half || (rem == half && (out & 1))) {
        out++;
    }
    return out;
}

ks_float_t ks_binary_double_bits_to_float(uint64_t bits) {
    uint32_t sign = uint32_t(bits >> 63) << 31;
    int32_t exp = int32_t((bits >> 52) & 0x7FF);
    uint64_t m52 = bits & ((uint64_t(1) << 52) - 1);
    if (exp == 0x7FF) {
        return bits_float(m52 != 0 ? 0x7FC00000u : (sign | 0x7F800000u));
    }
    if (exp == 0) {
        return bits_float(sign);  // a double subnormal is far below every float
    }
    int32_t fexp = exp - 1023 + 127;
    uint64_t sig = (uint64_t(1) << 52) | m52;
    if (fexp >= 1) {
        // 24 significant bits; a carry out of them moves to the next exponent, which the
        // addition below performs by itself.
        uint64_t m24 = shift_round_even(sig, 29);
        uint64_t b = (uint64_t(fexp) << 23) + (m24 - (uint64_t(1) << 23));
        if (b >= 0x7F800000u) {
            return bits_float(sign | 0x7F800000u);
        }
        return bits_float(sign | uint32_t(b));
    }
    // Subnormal float: mant × 2^-149, where the value is sig × 2^(exp - 1075).
    unsigned shift = unsigned(29 + 1 - fexp);
    return bits_float(sign | uint32_t(shift_round_even(sig, shift)));
}

// ---- values ------------------------------------------------------------------------------------------------

static ks_obj_t read_value(char code, const uint8_t *p, bool big_endian) {
    size_t size = ks_binary_get_size('@', code, nullptr);
    if (code == 'x') {
        return ks_const_none;
    }
    uint64_t raw = static_cast<uint64_t>(ks_binary_get_int(size, false, big_endian, p));
    switch (code) {
        case 'e': return ks_obj_new_float(ks_binary_half_to_float(uint16_t(raw)));
        case 'f': return ks_obj_new_float(bits_float(uint32_t(raw)));
        case 'd': return ks_obj_new_float(ks_binary_double_bits_to_float(raw));
        default: break;
    }
    bool is_signed = is_signed_code(code);
    return int_result(ks_binary_get_int(size, is_signed, big_endian, p), size, is_signed);
}

static void write_value(char code, uint8_t *p, bool big_endian, ks_obj_t value) {
    size_t size = ks_binary_get_size('@', code, nullptr);
    if (code == 'x') {
        return;
    }
    if (is_float_code(code)) {
        ks_float_t f = ks_obj_get_float(value);
        uint64_t raw = code == 'e' ? ks_binary_float_to_half(f)
                     : code == 'f' ? float_bits(f)
                                   : ks_binary_float_to_double_bits(f);
        for (size_t i = 0; i < size; i++) {
            p[big_endian ? size - 1 - i : i] = uint8_t(raw >> (8 * i));
        }
        return;
    }
    store_int(p, size, is_signed_code(code), big_endian, value);
}

ks_obj_t ks_binary_get_val_array(char code, const void *items, size_t index) {
    size_t size = ks_binary_get_size('@', code, nullptr);
    return read_value(code, static_cast<const uint8_t *>(items) + index * size, false);
}

void ks_binary_set_val_array(char code, void *items, size_t index, ks_obj_t value) {
    size_t size = ks_binary_get_size('@', code, nullptr);
    write_value(code, static_cast<uint8_t *>(items) + index * size, false, value);
}

// The cursor moved up to the element's alignment, counted from `base`.
static size_t aligned_offset(size_t offset, size_t align) { return (offset + align - 1) / align * align; }

ks_obj_t ks_binary_get_val(char layout, char code, const uint8_t *base, const uint8_t **cursor) {
    size_t align;
    size_t size = ks_binary_get_size(layout, code, &align);
    const uint8_t *p = base + aligned_offset(size_t(*cursor - base), align);
    *cursor = p + size;
    return read_value(code, p, layout == '>');
}

void ks_binary_set_val(char layout, char code, ks_obj_t value, const uint8_t *base, uint8_t **cursor) {
    size_t align;
    size_t size = ks_binary_get_size(layout, code, &align);
    uint8_t *p = const_cast<uint8_t *>(base) + aligned_offset(size_t(*cursor - base), align);
    *cursor = p + size;
    write_value(code, p, layout == '>', value);
}
