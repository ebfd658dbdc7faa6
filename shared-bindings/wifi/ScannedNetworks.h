// wifi.ScannedNetworks: the iterator of a scan, channel by channel in the radio's order, fed
// by the RTOS's scan events through a queue of raw records. One scan runs at a time, so the
// queue and the two signals are static RTOS objects of the scan code, not parts of the scan
// object: the collector frees scan objects, and RTOS objects must not go with them while the
// event thread may touch them.
#pragma once

#include "py/obj.h"
#include "rtos.h"

constexpr size_t WIFI_SCAN_QUEUE = 10;    // raw records the event handler may queue
constexpr size_t WIFI_SCAN_PENDING = 2 * WIFI_SCAN_QUEUE;  // Network objects made, not yet returned

struct wifi_scannednetworks_obj_t {
    ks_obj_base_t base;
    uint8_t current_channel_index;
    ks_obj_t fifo[WIFI_SCAN_PENDING];
    uint8_t fifo_head, fifo_count;
    uint8_t start_channel, end_channel;
    net_if *netif;
    bool done;
    bool channel_scan_in_progress;
};

extern const ks_obj_type_t wifi_scannednetworks_type;

// Starts the first channel's scan (raises the RTOS's error).
void wifi_scannednetworks_start(wifi_scannednetworks_obj_t *self);
// The next Network, or KS_OBJ_STOP_ITERATION at the end (also after Ctrl-C).
ks_obj_t common_hal_wifi_scannednetworks_next(wifi_scannednetworks_obj_t *self);
void wifi_scannednetworks_done(wifi_scannednetworks_obj_t *self);
// From the RTOS's event thread, for the current scan.
void wifi_scannednetworks_scan_result(const wifi_scan_result *result);
void wifi_scannednetworks_channel_done(void);
