// Base prefixes of integer text: "0x", "0o", "0b" in either case.
#pragma once

#include <stddef.h>

// Looks at the start of str[0..len) for a base prefix. *base is the given base (0 for
// automatic) and becomes the base to parse in: 16, 8 or 2 for a prefix (skipped only when
// the given base was 0 or the same), 1 for a leading '0' with base 0 (only zeros can then
// follow, so "012" is rejected while "0" and "00" are not), 10 for any other automatic base.
// Returns the number of characters of the prefix to skip.
size_t ks_parse_num_base(const char *str, size_t len, int *base);
