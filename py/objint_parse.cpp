// Integer text too large for a small integer: the literal parser and int(text) hand the
// digits here once they leave the small-integer range. The digits are gathered straight
// into an mpz, so a literal may have any length; the result is still a small integer when
// the digits turn out to fit (leading zeros, or a value that only just left the range).
#include "py/objint.h"

ks_obj_t ks_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base) {
    mpz_t z;
    mpz_init_zero(&z);
    *str += mpz_set_from_str(&z, *str, len, neg, base);
    return ks_obj_new_int_from_mpz(&z);
}
