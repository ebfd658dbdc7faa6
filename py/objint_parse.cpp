// Integer text too large for a small integer: the digits are parsed here into an int
// object. Values that fit 64 bits are accumulated exactly. Until int objects of arbitrary
// size exist, making the object goes through ks_obj_new_int_from_ll, which raises
// OverflowError beyond the small-integer range; longer digit strings are passed on
// saturated so they raise the same way. Arbitrary-precision ints replace this accumulation
// with digits gathered straight into the number.
#include <stdint.h>

#include "py/objint.h"

static unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    unsigned lower = unsigned(c | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower - 'a' + 10 : 99;
}

ks_obj_t ks_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base) {
    const char *s = *str;
    const char *top = s + len;
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; s < top; s++) {
        if (*s == '_') {
            continue;
        }
        unsigned dig = digit_value(*s);
        if (dig >= base) {
            break;
        }
        if (magnitude > (UINT64_MAX - dig) / base) {
            saturated = true;
        } else {
            magnitude = magnitude * base + dig;
        }
    }
    *str = s;
    const unsigned long long limit = neg ? 1ull << 63 : (unsigned long long)INT64_MAX;
    if (saturated || magnitude > limit) {
        return ks_obj_new_int_from_ll(neg ? INT64_MIN : INT64_MAX);
    }
    if (neg) {
        return ks_obj_new_int_from_ll(magnitude == 1ull << 63 ? INT64_MIN : -(long long)magnitude);
    }
    return ks_obj_new_int_from_ll((long long)magnitude);
}
