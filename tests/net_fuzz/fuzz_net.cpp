// Fuzz target: the network code's readers of outside bytes. The first byte picks one:
//   0  dotted-decimal IPv4 text (ipaddress, the wiring file's addresses): an accepted text must
//      print back as itself once leading zeros are dropped;
//   1  a host name for the radio: accepted exactly when a plain model of the rules accepts it;
//   2  a certificate bundle image (the simulator's --crt-bundle file): a built index must hold
//      entries whose headers lie inside the image, in order.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shared-module/ipaddress/parse.h"
#include "shared-module/ssl/crt_bundle.h"
#include "shared-module/wifi/hostname.h"

namespace {

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "fuzz_net: %s\n", what);
    abort();
}

void check_address(const char *text, size_t len) {
    uint8_t a[4];
    if (!ipaddress_parse_ipv4address(text, len, a)) return;
    char printed[16], stripped[16];
    snprintf(printed, sizeof(printed), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    if (len >= sizeof(stripped)) fail("an address of more than 15 characters was accepted");
    memcpy(stripped, text, len);
    stripped[len] = '\0';
    // Leading zeros of a field go, one at a time, until each field is as printed.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; stripped[i]; i++) {
            if (stripped[i] == '0' && (i == 0 || stripped[i - 1] == '.') && stripped[i + 1] && stripped[i + 1] != '.') {
                memmove(stripped + i, stripped + i + 1, strlen(stripped + i));
                changed = true;
            }
        }
    }
    if (strcmp(printed, stripped) != 0) fail("an accepted address does not print back as its text");
}

bool hostname_model(const uint8_t *p, size_t len) {
    if (len == 0) return true;  // the length is the binding's check
    size_t start = 0;
    for (size_t i = 0; i <= len; i++) {
        if (i < len && p[i] != '.') continue;
        size_t label = i - start;
        if (i == len && label == 0 && len > 0) return true;  // the trailing dot
        if (label == 0 || label > 63 || p[start] == '-') return false;
        for (size_t j = start; j < i; j++) {
            uint8_t c = p[j];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
        }
        start = i + 1;
    }
    return true;
}

void check_bundle(const uint8_t *data, size_t size) {
    if (crt_bundle_init(data, size) != 0) return;
    // Walk the image as the index must have: each entry's header inside, the last entry's end
    // no further than the image's.
    size_t n = size_t(data[0] << 8 | data[1]), pos = 2;
    for (size_t i = 0; i < n; i++) {
        if (pos + 4 > size) fail("an entry's header outside the bundle was accepted");
        pos += 4 + size_t(data[pos] << 8 | data[pos + 1]) + size_t(data[pos + 2] << 8 | data[pos + 3]);
    }
    if (pos > size) fail("an entry past the bundle's end was accepted");
    crt_bundle_detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t *rest = data + 1;
    size_t len = size - 1;
    switch (data[0] % 3) {
        case 0: check_address(reinterpret_cast<const char *>(rest), len); break;
        case 1:
            if (len <= 253 && wifi_hostname_valid(rest, len) != hostname_model(rest, len)) {
                fail("the host-name check and its model disagree");
            }
            break;
        default: check_bundle(rest, len); break;
    }
    return 0;
}
