// The wifi module's enumerations: AuthMode (bit flags), PowerManagement and Packet.
#pragma once

#include "py/argcheck.h"

extern const ks_obj_type_t wifi_authmode_type;
extern const ks_obj_type_t wifi_power_management_type;
extern const ks_obj_type_t wifi_packet_type;

enum : int { POWER_MANAGEMENT_NONE = 0, POWER_MANAGEMENT_MIN = 1, POWER_MANAGEMENT_MAX = 2, POWER_MANAGEMENT_UNKNOWN = 3 };
