// A scan, one channel at a time through the RTOS's scan request; the event thread queues the
// results and signals each finished channel, the interpreter thread turns records into Network
// objects. Waits sleep on the two signals in short slices, running background work and ending
// the scan on Ctrl-C.
#include "shared-bindings/wifi/ScannedNetworks.h"

#include "py/runtime.h"
#include "py/seam.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/Radio.h"

#include <string.h>

// Channels in the order the radio visits them; 0 ends the scan.
static constexpr uint8_t scan_pattern[] = {6, 1, 11, 3, 9, 13, 2, 4, 8, 12, 5, 7, 10, 14, 0};

// The current scan's queue and signals (see ScannedNetworks.h).
static char scan_buffer[WIFI_SCAN_QUEUE * sizeof(wifi_scan_result)];
static k_msgq scan_queue;
static k_poll_signal scan_channel_done;  // the RTOS finished the channel
static k_poll_signal scan_results;       // a record was queued
static bool scan_objects_ready;

static void scan_next_channel(wifi_scannednetworks_obj_t *self) {
    uint8_t channel;
    do {
        channel = scan_pattern[self->current_channel_index];
        if (channel != 0) self->current_channel_index++;
    } while (channel != 0 && (channel < self->start_channel || channel > self->end_channel));
    if (channel == 0) {
        self->done = true;
        self->channel_scan_in_progress = false;
        return;
    }
    k_poll_signal_reset(&scan_channel_done);
    wifi_scan_params params;
    memset(&params, 0, sizeof(params));
    params.channel = channel;
    int rc = net_mgmt(NET_REQUEST_WIFI_SCAN, self->netif, &params, sizeof(params));
    if (rc != 0) {
        printk("Failed to start wifi scan %d\n", rc);
        self->done = true;
        raise_zephyr_error(rc);
    }
    self->channel_scan_in_progress = true;
}

void wifi_scannednetworks_start(wifi_scannednetworks_obj_t *self) {
    if (!scan_objects_ready) {
        k_poll_signal_init(&scan_channel_done);
        k_poll_signal_init(&scan_results);
        k_msgq_init(&scan_queue, scan_buffer, sizeof(wifi_scan_result), WIFI_SCAN_QUEUE);
        scan_objects_ready = true;
    }
    k_msgq_purge(&scan_queue);  // what an earlier scan left
    k_poll_signal_reset(&scan_results);
    scan_next_channel(self);
}

void wifi_scannednetworks_scan_result(const wifi_scan_result *result) {
    if (k_msgq_put(&scan_queue, result, K_NO_WAIT) != 0) {
        printk("Dropping scan result!\n");
        return;
    }
    k_poll_signal_raise(&scan_results, 0);
    port_wake_main_task_from_isr();
}

void wifi_scannednetworks_channel_done(void) {
    k_poll_signal_raise(&scan_channel_done, 0);
    port_wake_main_task_from_isr();
}

void wifi_scannednetworks_done(wifi_scannednetworks_obj_t *self) {
    for (size_t i = 0; i < WIFI_SCAN_PENDING; i++) self->fifo[i] = KS_OBJ_NULL;
    self->fifo_count = 0;
    self->done = true;
    self->channel_scan_in_progress = false;
}

ks_obj_t common_hal_wifi_scannednetworks_next(wifi_scannednetworks_obj_t *self) {
    // Only the current scan reads the queue; a stopped one returns what it holds, then ends.
    bool current = common_hal_wifi_radio_obj.current_scan == self;
    if (!current) self->done = true;
    for (;;) {
        if (self->fifo_count > 0 || (current && k_msgq_num_used_get(&scan_queue) > 0)) break;
        if (self->done) return KS_OBJ_STOP_ITERATION;
        background_callback_run_all();
        k_poll_signal *signals[2] = {&scan_results, &scan_channel_done};
        (void)k_poll(signals, 2, K_MSEC(10));
        if (ks_exception_pending()) {
            (void)net_mgmt(NET_REQUEST_WIFI_SCAN_CANCEL, self->netif, nullptr, 0);
            wifi_scannednetworks_done(self);
            k_msgq_purge(&scan_queue);
            return KS_OBJ_STOP_ITERATION;
        }
        k_poll_signal_reset(&scan_results);
        unsigned int signaled;
        int result;
        k_poll_signal_check(&scan_channel_done, &signaled, &result);
        if (signaled && k_msgq_num_used_get(&scan_queue) == 0) scan_next_channel(self);
    }
    wifi_scan_result record;
    while (current && self->fifo_count < WIFI_SCAN_PENDING && k_msgq_get(&scan_queue, &record, K_NO_WAIT) == 0) {
        ks_obj_t network = wifi_network_new(record);
        self->fifo[(self->fifo_head + self->fifo_count) % WIFI_SCAN_PENDING] = network;
        self->fifo_count++;
    }
    ks_obj_t oldest = self->fifo[self->fifo_head];
    self->fifo[self->fifo_head] = KS_OBJ_NULL;
    self->fifo_head = uint8_t((self->fifo_head + 1) % WIFI_SCAN_PENDING);
    self->fifo_count--;
    return oldest;
}
