// Dotted-decimal IPv4 text: exactly four fields of 1 to 3 digits, each 0-255, separated by
// single dots, nothing before or after.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The address in network order in `out`; false for anything else (out is then undefined).
bool ipaddress_parse_ipv4address(const char *text, size_t len, uint8_t out[4]);
