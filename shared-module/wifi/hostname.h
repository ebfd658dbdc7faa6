// Host names the radio accepts: dot-separated labels of 1 to 63 ASCII letters, digits and
// hyphens, no label starting with a hyphen; a trailing dot is allowed. (The length of the
// whole name, 1 to 253 bytes, is the binding's check.)
#pragma once

#include <stddef.h>
#include <stdint.h>

bool wifi_hostname_valid(const uint8_t *name, size_t len);
