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
// Whether two buffers of `len` bytes are equal, reading every byte whatever differs.
bool web_equal_constant_time(const uint8_t *a, const uint8_t *b, size_t len);
