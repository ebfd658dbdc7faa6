// ipaddress.IPv4Address: four bytes in network order (first octet first).
#pragma once

#include "py/obj.h"

struct ipaddress_ipv4address_obj_t {
    ks_obj_base_t base;
    ks_obj_t ip_bytes;  // a bytes object of length 4
};

extern const ks_obj_type_t ipaddress_ipv4address_type;

ks_obj_t common_hal_ipaddress_new_ipv4address(const uint8_t bytes[4]);
// An address from an int (its four bytes, least significant first) or a dotted string;
// ValueError otherwise.
ks_obj_t ipaddress_ip_address(ks_obj_t obj);
