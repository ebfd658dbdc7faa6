// The dotted-decimal reader of ipaddress and the network code.
#include "shared-module/ipaddress/parse.h"

// Walks the text with one index and stores fields as they are read, so a late failure leaves
// earlier bytes written.
bool ipaddress_parse_ipv4address(const char *text, size_t len, uint8_t out[4]) {
    size_t i = 0;
    for (int field = 0; field < 4; field++) {
        if (field > 0) {
            if (i >= len || text[i] != '.') return false;
            i++;
        }
        unsigned value = 0;
        size_t digits = 0;
        // A fourth digit is still consumed so the length check can refuse it; value then stays
        // within 9999.
        while (i < len && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + unsigned(text[i] - '0');
            i++;
            digits++;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        out[field] = uint8_t(value);
    }
    return i == len;
}
