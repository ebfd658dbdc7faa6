// wifi.Network: one network a scan heard (or the one the station is joined to).
#pragma once

#include "py/obj.h"
#include "rtos.h"

struct wifi_network_obj_t {
    ks_obj_base_t base;
    wifi_scan_result scan_result;
};

extern const ks_obj_type_t wifi_network_type;

ks_obj_t wifi_network_new(const wifi_scan_result &result);
