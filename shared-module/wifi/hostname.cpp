// Host-name validation for wifi.radio.hostname.
#include "shared-module/wifi/hostname.h"

// Scans once, carrying only the current label's length, which a dot resets; a dot with no label
// before it fails, while an empty name passes.
bool wifi_hostname_valid(const uint8_t *name, size_t len) {
    size_t label = 0;
    for (size_t i = 0; i < len; i++) {
        uint8_t c = name[i];
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !(c == '-' && label > 0)) return false;
        if (++label > 63) return false;
    }
    return true;
}
