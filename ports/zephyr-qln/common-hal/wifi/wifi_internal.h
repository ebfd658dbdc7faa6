// What the radio's implementation files share.
#pragma once

#include "rtos.h"
#include "shared-bindings/wifi/Radio.h"

// Guards common_hal_wifi_radio_obj.current_scan against the event thread.
extern k_mutex wifi_scan_lock;
// Raised by the event thread with the result of a join (a wifi_conn_status).
extern k_poll_signal wifi_connect_signal;

// Cancels the RTOS scan and forgets the current scan object, under the scan lock.
void wifi_stop_current_scan(wifi_radio_obj_t *self);
