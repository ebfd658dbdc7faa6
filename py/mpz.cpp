// Arbitrary-precision integer arithmetic on 16-bit digits (see mpz.h).
//
// The file has two layers. The magnitude layer (mag_*) works on plain digit arrays and
// returns the length of its result with the leading zero digits dropped; it knows nothing
// of signs or storage. The number layer (mpz_*) chooses the magnitude operations by sign,
// makes room in the destination first and copies an operand aside when the algorithm
// cannot run in place (multiplication, division, powers).
//
// Sizes: a number has at most MPZ_MAX_DIG digits, so every digit count below is under
// 2^31 and sums of two counts cannot wrap; byte counts go through m_array_bytes, which
// saturates, and a request beyond the limit raises MemoryError before anything is
// allocated.
#include "py/mpz.h"

#include <bit>
#include <string.h>

#include "py/malloc.h"
#include "py/runtime.h"
#include "py/seam.h"

void mpz_check_point(void) {
    background_callback_run_all();
    ks_handle_pending(true);
}

// ---- storage --------------------------------------------------------------------------------

[[noreturn]] static void raise_too_big(size_t num_dig) {
    m_malloc_fail(m_array_bytes(num_dig, sizeof(mpz_dig_t)));
}

static mpz_dig_t *new_digits(size_t n) {
    if (n > MPZ_MAX_DIG) {
        raise_too_big(n);
    }
    return static_cast<mpz_dig_t *>(m_malloc_unscanned(m_array_bytes(n, sizeof(mpz_dig_t))));
}

// Room for n digits; the digits in use are kept.
static void need_dig(mpz_t *z, size_t n) {
    if (n <= z->alloc) {
        return;
    }
    KS_ASSERT(!z->fixed_dig);  // fixed numbers are only read
    if (n > MPZ_MAX_DIG) {
        raise_too_big(n);
    }
    if (n < 2) {
        n = 2;
    }
    mpz_dig_t *dig = new_digits(n);
    if (z->len > 0) {
        memcpy(dig, z->dig, z->len * sizeof(mpz_dig_t));
    }
    if (z->dig != nullptr) {
        m_free(z->dig);
    }
    z->dig = dig;
    z->alloc = n;
}

// Gives dest the digits of src (which owns its storage) and leaves src empty.
static void take(mpz_t *dest, mpz_t *src) {
    KS_ASSERT(!dest->fixed_dig);
    if (dest->dig != nullptr) {
        m_free(dest->dig);
    }
    dest->dig = src->dig;
    dest->alloc = src->alloc;
    dest->len = src->len;
    dest->neg = src->neg;
    mpz_init_zero(src);
}

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, ks_int_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, ks_int_t val) {
    KS_ASSERT(alloc >= MPZ_NUM_DIG_FOR_INT);
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = alloc;
    z->len = 0;
    z->dig = dig;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (!z->fixed_dig && z->dig != nullptr) {
        m_free(z->dig);
        z->dig = nullptr;
        z->alloc = 0;
    }
    z->len = 0;
    z->neg = 0;
}

// ---- the magnitude layer ----------------------------------------------------------------------

static size_t mag_trim(const mpz_dig_t *d, size_t len) {
    while (len > 0 && d[len - 1] == 0) {
        len--;
    }
    return len;
}

static int mag_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// out = a << n; out has room for alen + n / 16 + 1 digits and may be a (the top is written
// first, and each digit read lies at or below the one written).
static size_t mag_shl(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, size_t n) {
    if (alen == 0) {
        return 0;
    }
    size_t ds = n / MPZ_DIG_SIZE;
    unsigned bs = unsigned(n % MPZ_DIG_SIZE);
    if (bs == 0) {
        memmove(out + ds, a, alen * sizeof(mpz_dig_t));
        memset(out, 0, ds * sizeof(mpz_dig_t));
        return alen + ds;
    }
    out[alen + ds] = mpz_dig_t(a[alen - 1] >> (MPZ_DIG_SIZE - bs));
    for (size_t i = alen - 1; i > 0; i--) {
        out[i + ds] = mpz_dig_t((a[i] << bs) | (a[i - 1] >> (MPZ_DIG_SIZE - bs)));
    }
    out[ds] = mpz_dig_t(a[0] << bs);
    memset(out, 0, ds * sizeof(mpz_dig_t));
    return mag_trim(out, alen + ds + 1);
}

// out = a >> n, out may be a (each digit read lies at or above the one written). Sets
// *lost when a 1 bit was shifted out.
static size_t mag_shr(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, size_t n, bool *lost) {
    size_t ds = n / MPZ_DIG_SIZE;
    unsigned bs = unsigned(n % MPZ_DIG_SIZE);
    *lost = false;
    for (size_t i = 0; i < ds && i < alen; i++) {
        *lost = *lost || a[i] != 0;
    }
    if (ds >= alen) {
        return 0;
    }
    if (bs != 0 && (a[ds] & ((1u << bs) - 1)) != 0) {
        *lost = true;
    }
    size_t len = alen - ds;
    for (size_t i = 0; i < len; i++) {
        mpz_dbl_dig_t lo = a[i + ds] >> bs;
        mpz_dbl_dig_t hi = bs != 0 && i + ds + 1 < alen ? mpz_dbl_dig_t(a[i + ds + 1]) << (MPZ_DIG_SIZE - bs) : 0;
        out[i] = mpz_dig_t(lo | hi);
    }
    return mag_trim(out, len);
}

// out = a + b for alen >= blen; out has room for alen + 1 and may be a or b.
static size_t mag_add(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_t carry = 0;
    size_t i = 0;
    for (; i < blen; i++) {
        carry += mpz_dbl_dig_t(a[i]) + b[i];
        out[i] = mpz_dig_t(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    for (; i < alen; i++) {
        carry += a[i];
        out[i] = mpz_dig_t(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    out[i] = mpz_dig_t(carry);
    return mag_trim(out, alen + 1);
}

// out = a - b for a >= b; out may be a or b.
static size_t mag_sub(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_signed_t borrow = 0;
    size_t i = 0;
    for (; i < blen; i++) {
        borrow += mpz_dbl_dig_signed_t(a[i]) - mpz_dbl_dig_signed_t(b[i]);
        out[i] = mpz_dig_t(borrow);
        borrow >>= MPZ_DIG_SIZE;  // arithmetic: 0 or -1
    }
    for (; i < alen; i++) {
        borrow += a[i];
        out[i] = mpz_dig_t(borrow);
        borrow >>= MPZ_DIG_SIZE;
    }
    return mag_trim(out, alen);
}

// a += 1 in place; a has room for alen + 1.
static size_t mag_increment(mpz_dig_t *a, size_t alen) {
    for (size_t i = 0; i < alen; i++) {
        if (++a[i] != 0) {
            return alen;
        }
    }
    a[alen] = 1;
    return alen + 1;
}

// a -= 1 in place, a > 0.
static size_t mag_decrement(mpz_dig_t *a, size_t alen) {
    for (size_t i = 0; i < alen; i++) {
        if (a[i]-- != 0) {
            break;
        }
    }
    return mag_trim(a, alen);
}

// row += a * m over alen digits (m one digit); returns the carry out of the top. Two
// digits a step: each product a[i] * m + row[i] is at most 0xFFFF0000, so adding the
// carry (below 0x10000) never leaves 32 bits.
static mpz_dbl_dig_t mag_mul_digit_add_row(mpz_dig_t *row, const mpz_dig_t *a, size_t alen, mpz_dbl_dig_t m) {
    mpz_dbl_dig_t carry = 0;
    for (const mpz_dig_t *pairs_end = a + (alen & ~size_t(1)); a != pairs_end; a += 2, row += 2) {
        mpz_dbl_dig_t p0 = a[0] * m + row[0], p1 = a[1] * m + row[1];
        carry += p0;
        row[0] = mpz_dig_t(carry);
        carry = (carry >> MPZ_DIG_SIZE) + p1;
        row[1] = mpz_dig_t(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    if (alen & 1) {
        carry += a[0] * m + row[0];
        row[0] = mpz_dig_t(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    return carry;
}

// out = a * b, schoolbook, one row per digit of b; out (alen + blen digits) must not
// overlap a or b. Each step's a[i] * b[j] + out + carry stays below 2^32.
static size_t mag_mul(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    memset(out, 0, (alen + blen) * sizeof(mpz_dig_t));
    for (size_t j = 0; j < blen; j++) {
        mpz_dbl_dig_t bj = b[j];
        if (bj == 0) {
            continue;
        }
        mpz_dig_t *row = out + j;
        row[alen] = mpz_dig_t(mag_mul_digit_add_row(row, a, alen, bj));
        mpz_check_point();  // a long product lets background work and Ctrl-C through
    }
    return mag_trim(out, alen + blen);
}

// a = a * m + add in place (m and add one digit each); a has room for alen + 1.
static size_t mag_mul_digit_add(mpz_dig_t *a, size_t alen, mpz_dbl_dig_t m, mpz_dbl_dig_t add) {
    mpz_dbl_dig_t carry = add;
    for (size_t i = 0; i < alen; i++) {
        carry += mpz_dbl_dig_t(a[i]) * m;
        a[i] = mpz_dig_t(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    a[alen] = mpz_dig_t(carry);
    return mag_trim(a, alen + 1);
}

// a % d for one digit d != 0, a left as it is.
static mpz_dbl_dig_t mag_mod_digit(const mpz_dig_t *a, size_t alen, mpz_dbl_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = alen; i-- > 0;) {
        rem = ((rem << MPZ_DIG_SIZE) | a[i]) % d;
    }
    return rem;
}

// a /= d in place for one digit d != 0; returns the remainder.
static mpz_dbl_dig_t mag_div_digit(mpz_dig_t *a, size_t *alen, mpz_dbl_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = *alen; i-- > 0;) {
        rem = (rem << MPZ_DIG_SIZE) | a[i];
        a[i] = mpz_dig_t(rem / d);
        rem %= d;
    }
    *alen = mag_trim(a, *alen);
    return rem;
}

// w[0..n] -= v * m (v n digits, m one digit); returns the borrow out of the top: 0, or -1
// when the window went negative. The product's carry and the borrow are two separate short
// chains, two digits a step.
static mpz_dbl_dig_signed_t mag_mul_digit_sub(mpz_dig_t *w, const mpz_dig_t *v, size_t n, mpz_dbl_dig_t m) {
    mpz_dbl_dig_t carry = 0;
    mpz_dbl_dig_signed_t borrow = 0;
    auto step = [&](mpz_dig_t *wi, mpz_dig_t vi) {
        carry += m * vi;
        borrow += mpz_dbl_dig_signed_t(*wi) - mpz_dbl_dig_signed_t(carry & MPZ_DIG_MASK);
        carry >>= MPZ_DIG_SIZE;
        *wi = mpz_dig_t(borrow);
        borrow >>= MPZ_DIG_SIZE;  // arithmetic: 0 or -1
    };
    for (const mpz_dig_t *pairs_end = v + (n & ~size_t(1)); v != pairs_end; v += 2, w += 2) {
        step(&w[0], v[0]);
        step(&w[1], v[1]);
    }
    if (n & 1) {
        step(w++, v[0]);
    }
    borrow += mpz_dbl_dig_signed_t(*w) - mpz_dbl_dig_signed_t(carry);
    *w = mpz_dig_t(borrow);
    return borrow >> MPZ_DIG_SIZE;
}

// Long division of u (ulen digits) by v (n >= 2 digits), both normalised: v's top digit
// has its high bit set and u's top digit holds what the normalising shift moved out, so
// that each window's top n digits are below v. Quotient digit j is estimated from the top
// two digits of the window u[j..j+n] divided by v's top digit; normalisation makes the
// estimate at most 2 too large, and each excess is undone by adding v back. The quotient
// (ulen - n digits) goes to q unless q is null; the remainder is left in u[0..n).
static void mag_div_normalised(mpz_dig_t *u, size_t ulen, const mpz_dig_t *v, size_t n, mpz_dig_t *q) {
    const mpz_dbl_dig_t vtop = v[n - 1];
    for (size_t j = ulen - n; j-- > 0;) {
        mpz_dig_t *w = u + j;
        mpz_dbl_dig_t top2 = (mpz_dbl_dig_t(w[n]) << MPZ_DIG_SIZE) | w[n - 1];
        mpz_dbl_dig_t qhat = top2 / vtop;
        if (qhat > MPZ_DIG_MASK) {
            qhat = MPZ_DIG_MASK;
        }
        // The next divisor digit shows most overestimates at once, before a product is
        // subtracted in vain (the quotient is the same either way).
        mpz_dbl_dig_t rhat = top2 - qhat * vtop;
        while (rhat <= MPZ_DIG_MASK && qhat * v[n - 2] > ((rhat << MPZ_DIG_SIZE) | w[n - 2])) {
            qhat--;
            rhat += vtop;
        }
        mpz_dbl_dig_signed_t borrow = mag_mul_digit_sub(w, v, n, qhat);
        while (borrow < 0) {
            qhat--;
            mpz_dbl_dig_t c = 0;
            for (size_t i = 0; i <= n; i++) {
                c += mpz_dbl_dig_t(w[i]) + (i < n ? v[i] : 0);
                w[i] = mpz_dig_t(c);
                c >>= MPZ_DIG_SIZE;
            }
            borrow += mpz_dbl_dig_signed_t(c);  // the carry out of the top cancels the borrow
        }
        if (q != nullptr) {
            q[j] = mpz_dig_t(qhat);
        }
        if (n > 16) {
            mpz_check_point();
        }
    }
}

// ---- setting ---------------------------------------------------------------------------------

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    need_dig(dest, src->len);
    if (src->len > 0) {
        memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    dest->len = src->len;
    dest->neg = src->neg;
}

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    unsigned long long mag = (unsigned long long)val;
    bool neg = is_signed && val < 0;
    if (neg) {
        mag = 0 - mag;
    }
    size_t n = 0;
    for (unsigned long long t = mag; t != 0; t >>= MPZ_DIG_SIZE) {
        n++;
    }
    need_dig(z, n);
    for (size_t i = 0; i < n; i++) {
        z->dig[i] = mpz_dig_t(mag);
        mag >>= MPZ_DIG_SIZE;
    }
    z->len = n;
    z->neg = neg;
}

void mpz_set_from_int(mpz_t *z, ks_int_t val) { mpz_set_from_ll(z, val, true); }

void mpz_set_from_float(mpz_t *z, ks_float_t src) {
    uint32_t bits = std::bit_cast<uint32_t>(src);
    int exp = int((bits >> 23) & 0xFF) - 127;
    z->len = 0;
    z->neg = 0;
    if (exp < 0) {
        return;  // |src| < 1
    }
    KS_ASSERT(exp < 128);  // finite
    uint32_t mant = (bits & 0x7FFFFFu) | 0x800000u;
    if (exp < 23) {
        mant >>= 23 - exp;
        exp = 23;
    }
    mpz_set_from_ll(z, mant, false);
    mpz_shl_inpl(z, z, size_t(exp - 23));
    z->neg = (bits >> 31) != 0 && z->len != 0;
}

static unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return unsigned(c - '0');
    }
    unsigned lower = unsigned(c | 0x20);
    return lower >= 'a' && lower <= 'z' ? lower - 'a' + 10 : 99;
}

// The number of bits a digit of `base` can need, rounded up.
static unsigned bits_per_char(unsigned base) {
    unsigned bits = 1;
    while ((1u << bits) < base) {
        bits++;
    }
    return bits;
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base) {
    KS_ASSERT(base >= 2 && base <= 36);
    // Room for every character as a digit, computed without a product that could wrap.
    unsigned bpc = bits_per_char(base);
    size_t max_dig = (len / MPZ_DIG_SIZE) * bpc + ((len % MPZ_DIG_SIZE) * bpc + MPZ_DIG_SIZE - 1) / MPZ_DIG_SIZE + 1;
    need_dig(z, max_dig);
    z->len = 0;
    // Characters are gathered into chunks of value below 2^16 and each chunk is folded in
    // by one pass over the digits.
    mpz_dbl_dig_t chunk = 0, scale = 1;
    size_t i = 0, chunks = 0;
    for (; i < len; i++) {
        char c = str[i];
        if (c == '_') {
            continue;
        }
        unsigned d = digit_value(c);
        if (d >= base) {
            break;
        }
        if (scale * base > MPZ_DIG_MASK) {
            z->len = mag_mul_digit_add(z->dig, z->len, scale, chunk);
            chunk = 0;
            scale = 1;
            if ((++chunks & 63) == 0) {
                mpz_check_point();
            }
        }
        chunk = chunk * base + d;
        scale *= base;
    }
    z->len = mag_mul_digit_add(z->dig, z->len, scale, chunk);
    z->neg = neg && z->len != 0;
    return i;
}

void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf) {
    need_dig(z, (len + 1) / 2);
    // Bytes go in from the least significant end, two to a digit.
    for (size_t i = 0; i < len; i++) {
        uint8_t b = big_endian ? buf[len - 1 - i] : buf[i];
        if ((i & 1) == 0) {
            z->dig[i / 2] = b;
        } else {
            z->dig[i / 2] = mpz_dig_t(z->dig[i / 2] | (b << 8));
        }
    }
    z->len = mag_trim(z->dig, (len + 1) / 2);
    z->neg = 0;
}

// ---- queries ----------------------------------------------------------------------------------

int mpz_cmp_mag(const mpz_t *a, const mpz_t *b) { return mag_cmp(a->dig, a->len, b->dig, b->len); }

int mpz_cmp(const mpz_t *a, const mpz_t *b) {
    if (a->neg != b->neg) {
        return a->neg ? -1 : 1;
    }
    int c = mpz_cmp_mag(a, b);
    return a->neg ? -c : c;
}

size_t mpz_bit_length(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    return z->len * MPZ_DIG_SIZE - size_t(std::countl_zero(z->dig[z->len - 1]));
}

// The magnitude when it has at most 32 bits.
static bool mag_as_uint32(const mpz_t *z, uint32_t *value) {
    if (z->len > 2) {
        return false;
    }
    *value = (z->len > 0 ? z->dig[0] : 0u) | (z->len > 1 ? uint32_t(z->dig[1]) << 16 : 0u);
    return true;
}

bool mpz_as_small_int(const mpz_t *z, ks_int_t *value) {
    uint32_t mag;
    if (!mag_as_uint32(z, &mag)) {
        return false;
    }
    if (z->neg ? mag > uint32_t(KS_SMALL_INT_MAX) + 1 : mag > uint32_t(KS_SMALL_INT_MAX)) {
        return false;
    }
    *value = z->neg ? -ks_int_t(mag) : ks_int_t(mag);
    return true;
}

bool mpz_as_int_checked(const mpz_t *z, ks_int_t *value) {
    uint32_t mag;
    if (!mag_as_uint32(z, &mag) || mag > 0x7FFFFFFFu) {
        return false;
    }
    *value = z->neg ? -ks_int_t(mag) : ks_int_t(mag);
    return true;
}

ks_int_t mpz_as_int_truncated(const mpz_t *z) {
    uint32_t val = 0;
    for (size_t i = z->len; i-- > 0;) {
        val = (val << MPZ_DIG_SIZE) | z->dig[i];
    }
    return ks_int_t(z->neg ? 0u - val : val);
}

// Bits [pos, pos + 32) of the magnitude (bits beyond the top read as zero).
static uint32_t mag_bits_at(const mpz_t *z, size_t pos) {
    uint32_t val = 0;
    size_t d = pos / MPZ_DIG_SIZE;
    unsigned shift = unsigned(pos % MPZ_DIG_SIZE);
    for (size_t k = 3; k-- > 0;) {
        uint64_t dig = d + k < z->len ? z->dig[d + k] : 0;
        val |= uint32_t((dig << (MPZ_DIG_SIZE * k)) >> shift);
    }
    return val;
}

static bool mag_any_bits_below(const mpz_t *z, size_t pos) {
    size_t d = pos / MPZ_DIG_SIZE;
    for (size_t i = 0; i < d && i < z->len; i++) {
        if (z->dig[i] != 0) {
            return true;
        }
    }
    unsigned bits = unsigned(pos % MPZ_DIG_SIZE);
    return bits != 0 && d < z->len && (z->dig[d] & ((1u << bits) - 1)) != 0;
}

// The top 24 bits of the magnitude, rounded to nearest with ties to even, make the
// mantissa; the exponent follows from the bit length. No float operation takes part.
ks_float_t mpz_as_float(const mpz_t *z) {
    size_t bits = mpz_bit_length(z);
    uint32_t out;
    if (bits == 0) {
        return 0.0f;
    }
    if (bits > 128) {
        out = 0x7F800000u;
    } else if (bits <= 24) {
        uint32_t mant = mag_bits_at(z, 0);
        out = std::bit_cast<uint32_t>(ks_float_t(mant));  // exact
    } else {
        size_t drop = bits - 24;
        uint32_t mant = mag_bits_at(z, drop) & 0xFFFFFFu;
        bool half = (mag_bits_at(z, drop - 1) & 1) != 0;
        bool sticky = mag_any_bits_below(z, drop - 1);
        size_t exp = bits - 1;
        if (half && (sticky || (mant & 1))) {
            if (++mant == (1u << 24)) {
                mant >>= 1;
                exp++;
            }
        }
        out = exp > 127 ? 0x7F800000u : (uint32_t(exp + 127) << 23) | (mant & 0x7FFFFFu);
    }
    return std::bit_cast<ks_float_t>(out | (z->neg ? 0x80000000u : 0u));
}

// Whether a magnitude is a power of two: then -|z| needs one bit less in two's complement.
static bool mag_is_pow2(const mpz_t *z) {
    for (size_t i = 0; i + 1 < z->len; i++) {
        if (z->dig[i] != 0) {
            return false;
        }
    }
    return z->len > 0 && std::has_single_bit(unsigned(z->dig[z->len - 1]));
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, uint8_t *buf) {
    // The bits the value needs: a signed one also needs its sign bit, except that -2^k
    // is exactly k + 1 bits of two's complement.
    size_t bits = mpz_bit_length(z);
    if (bits != 0 && as_signed && !(z->neg && mag_is_pow2(z))) {
        bits++;
    }
    bool fits = (bits + 7) / 8 <= len && (as_signed || !z->neg);
    // Bytes go out from the least significant end; a negative number is complemented with
    // a running carry (two's complement), and the bytes beyond the value sign-extend it.
    mpz_dbl_dig_t carry = 1;
    for (size_t i = 0; i < len; i++) {
        size_t d = i / 2;
        uint32_t byte = d < z->len ? (z->dig[d] >> (8 * (i & 1))) & 0xFF : 0;
        if (z->neg) {
            carry += (~byte) & 0xFF;
            byte = carry & 0xFF;
            carry >>= 8;
        }
        buf[big_endian ? len - 1 - i : i] = uint8_t(byte);
    }
    return fits;
}

// ---- arithmetic ---------------------------------------------------------------------------------

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = dest->len != 0 && !z->neg;
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    bool was_neg = z->neg;
    need_dig(dest, z->len + 1);
    mpz_set(dest, z);
    if (was_neg) {
        dest->len = mag_decrement(dest->dig, dest->len);  // ~(-m) = m - 1
        dest->neg = 0;
    } else {
        dest->len = mag_increment(dest->dig, dest->len);  // ~m = -(m + 1)
        dest->neg = 1;
    }
}

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    if (lhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    if (rhs / MPZ_DIG_SIZE > MPZ_MAX_DIG) {
        raise_too_big(MPZ_MAX_DIG + 1);
    }
    size_t n = lhs->len + rhs / MPZ_DIG_SIZE + 1;  // both terms below 2^30: no wrap
    bool neg = lhs->neg;
    need_dig(dest, n);
    dest->len = mag_shl(dest->dig, lhs->dig, lhs->len, rhs);
    dest->neg = neg;
}

void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    bool neg = lhs->neg;
    need_dig(dest, lhs->len + 1);
    bool lost;
    dest->len = mag_shr(dest->dig, lhs->dig, lhs->len, rhs, &lost);
    if (neg && lost) {
        dest->len = mag_increment(dest->dig, dest->len);  // floor: -5 >> 1 is -3
    }
    dest->neg = neg && dest->len != 0;
}

// lhs + rhs, or lhs - rhs: magnitudes added for equal signs, else the smaller taken from
// the larger, the sign following the larger.
static void add_sub(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bool subtract) {
    bool lneg = lhs->neg, rneg = rhs->neg != subtract;
    if (mpz_cmp_mag(lhs, rhs) < 0) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
        bool tn = lneg;
        lneg = rneg;
        rneg = tn;
    }
    need_dig(dest, lhs->len + 1);  // may move dest's digits, so they are read only after
    if (lneg == rneg) {
        dest->len = mag_add(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    } else {
        dest->len = mag_sub(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    }
    dest->neg = lneg && dest->len != 0;
}

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { add_sub(dest, lhs, rhs, false); }
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { add_sub(dest, lhs, rhs, true); }

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    bool neg = lhs->neg != rhs->neg;
    // The product is built in fresh digits, so that dest may be either operand. The longer
    // operand runs along the rows: fewer rows, fewer check points.
    if (lhs->len < rhs->len) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
    }
    mpz_t prod;
    mpz_init_zero(&prod);
    need_dig(&prod, lhs->len + rhs->len);
    prod.len = mag_mul(prod.dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    prod.neg = neg;
    take(dest, &prod);
}

// The bitwise operations read each operand as infinitely sign-extended two's complement:
// a negative magnitude m is ~(m - 1), produced digit by digit as (~d + carry) with the carry
// starting at 1. A negative result is turned back the same way.
enum bitwise_op_t { BITWISE_AND, BITWISE_OR, BITWISE_XOR };

static void bitwise(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bitwise_op_t op) {
    bool lneg = lhs->neg, rneg = rhs->neg;
    bool neg = op == BITWISE_AND ? lneg && rneg : op == BITWISE_OR ? lneg || rneg : lneg != rneg;
    size_t n = (lhs->len > rhs->len ? lhs->len : rhs->len) + 1;
    need_dig(dest, n);
    const mpz_dig_t *a = lhs->dig, *b = rhs->dig;
    size_t alen = lhs->len, blen = rhs->len;
    mpz_dbl_dig_t amask = lneg ? MPZ_DIG_MASK : 0, bmask = rneg ? MPZ_DIG_MASK : 0, rmask = neg ? MPZ_DIG_MASK : 0;
    mpz_dbl_dig_t acarry = lneg, bcarry = rneg, rcarry = neg;
    for (size_t i = 0; i < n; i++) {
        acarry += (i < alen ? a[i] : 0) ^ amask;
        bcarry += (i < blen ? b[i] : 0) ^ bmask;
        mpz_dbl_dig_t da = acarry & MPZ_DIG_MASK, db = bcarry & MPZ_DIG_MASK;
        acarry >>= MPZ_DIG_SIZE;
        bcarry >>= MPZ_DIG_SIZE;
        mpz_dbl_dig_t r = op == BITWISE_AND ? da & db : op == BITWISE_OR ? da | db : da ^ db;
        rcarry += r ^ rmask;
        dest->dig[i] = mpz_dig_t(rcarry);  // written after a[i] and b[i] are read
        rcarry >>= MPZ_DIG_SIZE;
    }
    dest->len = mag_trim(dest->dig, n);
    dest->neg = neg && dest->len != 0;
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { bitwise(dest, lhs, rhs, BITWISE_AND); }
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { bitwise(dest, lhs, rhs, BITWISE_OR); }
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { bitwise(dest, lhs, rhs, BITWISE_XOR); }

// Truncating division of the magnitudes: q = |lhs| / |rhs| and r = |lhs| % |rhs|, each
// only when asked for (not null), so that `//` and `%` build only the part they return.
// Returns whether the remainder is not zero, which the floor rule needs either way.
static bool divmod_mag(mpz_t *q, mpz_t *r, const mpz_t *lhs, const mpz_t *rhs) {
    size_t n = rhs->len;
    if (mpz_cmp_mag(lhs, rhs) < 0) {
        if (q != nullptr) {
            q->len = 0;
        }
        if (r != nullptr) {
            mpz_abs_inpl(r, lhs);
        }
        return lhs->len != 0;
    }
    if (n == 1) {
        mpz_dbl_dig_t d = rhs->dig[0], rest;
        if (q != nullptr) {
            mpz_abs_inpl(q, lhs);
            rest = mag_div_digit(q->dig, &q->len, d);
        } else {
            rest = mag_mod_digit(lhs->dig, lhs->len, d);
        }
        if (r != nullptr) {
            mpz_set_from_ll(r, (long long)rest, false);
        }
        return rest != 0;
    }
    // Normalised copies in one scratch block: the divisor's top digit gets its high bit;
    // the dividend moves by the same amount into one more digit. The shift writes a top
    // digit (zero) above the divisor's n, so v has room for it.
    unsigned shift = unsigned(std::countl_zero(rhs->dig[n - 1]));
    size_t ulen = lhs->len + 1;
    mpz_dig_t *u = new_digits(ulen + n + 1), *v = u + ulen;
    u[ulen - 1] = 0;
    mag_shl(u, lhs->dig, lhs->len, shift);
    mag_shl(v, rhs->dig, n, shift);
    if (q != nullptr) {
        need_dig(q, ulen - n);
    }
    mag_div_normalised(u, ulen, v, n, q != nullptr ? q->dig : nullptr);
    if (q != nullptr) {
        q->len = mag_trim(q->dig, ulen - n);
    }
    size_t rlen = mag_trim(u, n);
    if (r != nullptr) {
        bool lost;
        need_dig(r, n);
        r->len = mag_shr(r->dig, u, rlen, shift, &lost);
    }
    m_free(u);
    return rlen != 0;
}

void mpz_divmod_inpl(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs) {
    KS_ASSERT(rhs->len != 0);
    bool lneg = lhs->neg, rneg = rhs->neg;
    mpz_t q, r;
    mpz_init_zero(&q);
    mpz_init_zero(&r);
    bool inexact = divmod_mag(quo != nullptr ? &q : nullptr, rem != nullptr ? &r : nullptr, lhs, rhs);
    // Floor semantics: when the signs differ and something remains, the quotient moves one
    // further from zero and the remainder becomes |rhs| - r, taking the divisor's sign.
    if (lneg != rneg && inexact) {
        if (quo != nullptr) {
            need_dig(&q, q.len + 1);
            q.len = mag_increment(q.dig, q.len);
        }
        if (rem != nullptr) {
            need_dig(&r, rhs->len);
            r.len = mag_sub(r.dig, rhs->dig, rhs->len, r.dig, r.len);
        }
    }
    q.neg = lneg != rneg && q.len != 0;
    r.neg = rneg && r.len != 0;
    if (quo != nullptr) {
        take(quo, &q);
    }
    if (rem != nullptr) {
        take(rem, &r);
    }
}

// Square-and-multiply over the exponent's bits, least significant first: a copy of the
// base is squared at each bit and multiplied into the result where the bit is set.
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_t result, x;
    mpz_init_from_int(&result, 1);
    mpz_init_zero(&x);
    mpz_set(&x, lhs);
    size_t nbits = mpz_bit_length(rhs);
    for (size_t i = 0; i < nbits; i++) {
        if ((rhs->dig[i / MPZ_DIG_SIZE] >> (i % MPZ_DIG_SIZE)) & 1) {
            mpz_mul_inpl(&result, &result, &x);
        }
        if (i + 1 < nbits) {
            mpz_mul_inpl(&x, &x, &x);
        }
        mpz_check_point();
    }
    mpz_deinit(&x);
    take(dest, &result);
}

void mpz_pow3_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, const mpz_t *mod) {
    mpz_t result, x;
    mpz_init_from_int(&result, 1);
    mpz_init_zero(&x);
    mpz_divmod_inpl(nullptr, &x, lhs, mod);
    mpz_divmod_inpl(nullptr, &result, &result, mod);  // 1 % mod: 0 for |mod| = 1
    size_t nbits = mpz_bit_length(rhs);
    for (size_t i = 0; i < nbits; i++) {
        if ((rhs->dig[i / MPZ_DIG_SIZE] >> (i % MPZ_DIG_SIZE)) & 1) {
            mpz_mul_inpl(&result, &result, &x);
            mpz_divmod_inpl(nullptr, &result, &result, mod);
        }
        if (i + 1 < nbits) {
            mpz_mul_inpl(&x, &x, &x);
            mpz_divmod_inpl(nullptr, &x, &x, mod);
        }
        mpz_check_point();
    }
    mpz_deinit(&x);
    take(dest, &result);
}

// ---- text ----------------------------------------------------------------------------------------

static unsigned floor_log2(unsigned base) { return unsigned(31 - std::countl_zero(base)); }

size_t mpz_as_str_size(const mpz_t *z, unsigned base, const char *prefix, char comma) {
    size_t digits = (z->len * MPZ_DIG_SIZE) / floor_log2(base) + 1;
    size_t groups = comma ? digits / (base == 10 ? 3 : 4) : 0;
    return digits + groups + strlen(prefix) + 3;
}

// Digits are produced least significant first by dividing a copy of the magnitude by the
// largest power of the base that fits one digit, so that each pass over the copy yields
// several characters; then prefix and sign go on and the text is reversed.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str) {
    KS_ASSERT(base >= 2 && base <= 36);
    mpz_dbl_dig_t chunk = base;
    unsigned per_chunk = 1;
    while (chunk * base <= MPZ_DIG_MASK) {
        chunk *= base;
        per_chunk++;
    }
    unsigned group = base == 10 ? 3 : 4;
    mpz_dig_t local[16];
    mpz_t t;
    mpz_init_zero(&t);
    if (z->len <= KS_ARRAY_SIZE(local)) {
        t.fixed_dig = 1;  // written here only, never grown
        t.dig = local;
        t.alloc = KS_ARRAY_SIZE(local);
    }
    need_dig(&t, z->len);
    if (z->len > 0) {
        memcpy(t.dig, z->dig, z->len * sizeof(mpz_dig_t));
    }
    t.len = z->len;
    char *s = str;
    size_t ndigits = 0;
    do {
        mpz_dbl_dig_t r = mag_div_digit(t.dig, &t.len, chunk);
        for (unsigned k = 0; k < per_chunk && (t.len != 0 || r != 0 || ndigits == 0); k++) {
            if (comma && ndigits != 0 && ndigits % group == 0) {
                *s++ = comma;
            }
            unsigned d = unsigned(r % base);
            r /= base;
            *s++ = char(d < 10 ? '0' + d : base_char + (d - 10));
            ndigits++;
        }
        if (t.len > 64) {
            mpz_check_point();
        }
    } while (t.len != 0);
    if (!t.fixed_dig) {
        mpz_deinit(&t);
    }
    for (size_t i = strlen(prefix); i-- > 0;) {
        *s++ = prefix[i];
    }
    if (z->neg) {
        *s++ = '-';
    }
    size_t len = size_t(s - str);
    for (size_t i = 0; i < len / 2; i++) {
        char c = str[i];
        str[i] = str[len - 1 - i];
        str[len - 1 - i] = c;
    }
    str[len] = 0;
    return len;
}
