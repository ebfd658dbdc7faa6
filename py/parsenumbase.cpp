// Base detection for integer text, shared by literals and int(text, base).
#include "py/parsenumbase.h"

// Settles the base from at most the first two characters; a nonzero given base is never changed to
// another.
size_t ks_parse_num_base(const char *str, size_t len, int *base) {
    int given = *base;
    if (len >= 2 && str[0] == '0') {
        int prefixed = 0;
        switch (str[1] | 0x20) {
            case 'x': prefixed = 16; break;
            case 'o': prefixed = 8; break;
            case 'b': prefixed = 2; break;
            default: break;
        }
        // With 16 given, "0b1" fails this test, so nothing is skipped and its b stays a digit.
        if (prefixed != 0 && (given == 0 || given == prefixed)) {
            *base = prefixed;
            return 2;
        }
        if (prefixed == 0 && given == 0) {
            *base = 1;
            return 0;
        }
    }
    if (given == 0) {
        *base = 10;
    }
    return 0;
}
