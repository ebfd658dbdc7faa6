// The API password: the credential of HTTP Basic authentication with an empty user name,
// Base64(":" + password), compared in constant time through SHA-256 digests.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Sets the password (null or "" forgets it: nothing authenticates).
void web_auth_set_password(const char *password);
bool web_auth_has_password(void);
// Whether `credential` (the text after "Basic ") is the stored one.
bool web_auth_check(const char *credential);
// Standard Base64 (RFC 4648) of `len` bytes into `out` (4 * ceil(len / 3) + 1 bytes).
void web_base64_encode(const uint8_t *data, size_t len, char *out);
// Whether two sequences of `len` bytes are equal, reading every byte whatever differs; `at`
// reads byte i of either (a template so a test can watch the reads).
template <class Read>
bool web_equal_all(Read at_a, Read at_b, size_t len) {
    uint8_t diff = 0;
    for (size_t i = 0; i < len; i++) {
        diff |= uint8_t(at_a(i) ^ at_b(i));
    }
    return diff == 0;
}
