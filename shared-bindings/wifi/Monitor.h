// wifi.Monitor: the packet monitor. This board has none to drive, so a monitor always reads
// as deinitialised; at most one exists per program run.
#pragma once

#include "py/obj.h"

struct wifi_monitor_obj_t {
    ks_obj_base_t base;
    uint8_t channel;
    size_t queue;
    size_t lost;
};

extern const ks_obj_type_t wifi_monitor_type;

// Forgets the run's monitor (end of a program run).
void wifi_monitor_reset(void);
// Marks the run's monitor for the collector.
void wifi_monitor_gc_collect(void);
