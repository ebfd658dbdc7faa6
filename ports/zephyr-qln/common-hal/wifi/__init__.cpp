// The radio's set-up, its event handler and the end of a program run.
//
// Events arrive in the RTOS's management thread. Only the scan queue and signals are touched
// there, under the scan lock, and only while a scan is current: clearing `current_scan` under the
// lock (after cancelling the RTOS scan) guarantees the handler never feeds a scan that is gone. Joins wait on the connect signal, which the handler raises with the
// result.
#include "shared-bindings/wifi/Radio.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "shared-bindings/wifi/Monitor.h"
#include "shared-bindings/wifi/ScannedNetworks.h"
#include "supervisor/shared/network.h"
#include "supervisor/shared/workflow.h"
#include "wifi_internal.h"

#include <stdio.h>
#include <string.h>

static bool wifi_inited;
static bool wifi_user_initiated;

k_mutex wifi_scan_lock;
k_poll_signal wifi_connect_signal;

static net_mgmt_event_callback wifi_events_cb, ipv4_events_cb;

static void wifi_event_handler(net_mgmt_event_callback *cb, uint32_t event, net_if *) {
    wifi_radio_obj_t *self = &common_hal_wifi_radio_obj;
    switch (event) {
        case NET_EVENT_WIFI_SCAN_RESULT:
        case NET_EVENT_WIFI_SCAN_DONE:
            k_mutex_lock(&wifi_scan_lock, K_FOREVER);
            if (self->current_scan) {
                if (event == NET_EVENT_WIFI_SCAN_RESULT) {
                    wifi_scannednetworks_scan_result(static_cast<const wifi_scan_result *>(cb->info));
                } else {
                    wifi_scannednetworks_channel_done();
                }
            }
            k_mutex_unlock(&wifi_scan_lock);
            break;
        case NET_EVENT_WIFI_CONNECT_RESULT: {
            int status = cb->info ? static_cast<const wifi_status *>(cb->info)->status : WIFI_STATUS_CONN_FAIL;
            printk("wifi: connect result %d\n", status);
            k_poll_signal_raise(&wifi_connect_signal, status);
            port_wake_main_task_from_isr();
            break;
        }
        case NET_EVENT_WIFI_DISCONNECT_RESULT: {
            int reason = cb->info ? static_cast<const wifi_status *>(cb->info)->status : 0;
            self->last_disconnect_reason = uint8_t(reason);
            printk("wifi: disconnected (%d)\n", reason);
            supervisor_workflow_request_background();
            break;
        }
        default:
            printk("wifi: event 0x%08x\n", unsigned(event));
            break;
    }
}

static void ipv4_event_handler(net_mgmt_event_callback *, uint32_t event, net_if *) {
    printk("wifi: ipv4 %s\n", event == NET_EVENT_IPV4_ADDR_ADD ? "address added" : "address removed");
    supervisor_workflow_request_background();
}

static void log_status(const char *name, net_if *iface) {
    printk("wifi: %s %s, carrier %s, %s\n", name, net_if_is_up(iface) ? "up" : "down",
           net_if_is_carrier_ok(iface) ? "on" : "off", net_if_is_dormant(iface) ? "dormant" : "active");
}

static void set_default_hostname(wifi_radio_obj_t *self) {
    const uint8_t *mac;
    size_t len = net_if_get_link_addr(self->sta_netif, &mac);
    if (len < 6) {
        printk("MAC address too short\n");
        return;
    }
    char name[47];
    snprintf(name, sizeof(name), "qln-%s-%02x%02x%02x%02x%02x%02x", "raspberrypi_rpi_pico_w_zephyr", mac[0], mac[1],
             mac[2], mac[3], mac[4], mac[5]);
    raise_zephyr_error(net_hostname_set(name, strlen(name)));
}

void common_hal_wifi_init(bool user_initiated) {
    wifi_radio_obj_t *self = &common_hal_wifi_radio_obj;
    if (wifi_inited) {
        if (user_initiated && !wifi_user_initiated) {
            wifi_user_initiated = true;
            common_hal_wifi_radio_set_enabled(self, true);
        }
        return;
    }
    wifi_inited = true;
    wifi_user_initiated = user_initiated;
    k_mutex_init(&wifi_scan_lock);
    k_poll_signal_init(&wifi_connect_signal);
    self->base.type = &wifi_radio_type;
    self->sta_netif = net_if_get_wifi_sta();
    self->ap_netif = net_if_get_wifi_sap();
    wifi_iface_status status;
    raise_zephyr_error(net_mgmt(NET_REQUEST_WIFI_IFACE_STATUS, self->sta_netif, &status, sizeof(status)));
    log_status("station", self->sta_netif);
    log_status("access point", self->ap_netif);
    net_mgmt_init_event_callback(&wifi_events_cb, wifi_event_handler,
                                 NET_EVENT_WIFI_SCAN_RESULT | NET_EVENT_WIFI_SCAN_DONE | NET_EVENT_WIFI_CONNECT_RESULT |
                                     NET_EVENT_WIFI_DISCONNECT_RESULT | NET_EVENT_WIFI_AP_ENABLE_RESULT |
                                     NET_EVENT_WIFI_AP_STA_CONNECTED);
    net_mgmt_add_event_callback(&wifi_events_cb);
    net_mgmt_init_event_callback(&ipv4_events_cb, ipv4_event_handler, NET_EVENT_IPV4_ADDR_ADD | NET_EVENT_IPV4_ADDR_DEL);
    net_mgmt_add_event_callback(&ipv4_events_cb);
    set_default_hostname(self);
    common_hal_wifi_radio_set_enabled(self, true);
}

void wifi_stop_current_scan(wifi_radio_obj_t *self) {
    if (!wifi_inited) return;
    k_mutex_lock(&wifi_scan_lock, K_FOREVER);
    wifi_scannednetworks_obj_t *scan = self->current_scan;
    if (scan) {
        (void)net_mgmt(NET_REQUEST_WIFI_SCAN_CANCEL, self->sta_netif, nullptr, 0);
        self->current_scan = nullptr;
    }
    k_mutex_unlock(&wifi_scan_lock);
    if (scan) wifi_scannednetworks_done(scan);
}

void wifi_reset(void) {
    wifi_monitor_reset();
    common_hal_wifi_radio_set_enabled(&common_hal_wifi_radio_obj, false);
    supervisor_workflow_request_background();
}

// A scan belongs to its program whoever started the radio: its object lives on the heap that
// is about to go.
void wifi_user_reset(void) {
    wifi_stop_current_scan(&common_hal_wifi_radio_obj);
    wifi_monitor_reset();
    if (wifi_user_initiated) {
        wifi_reset();
        wifi_user_initiated = false;
    }
}

void common_hal_wifi_gc_collect(void) {
    if (common_hal_wifi_radio_obj.current_scan) {
        gc_collect_root(reinterpret_cast<void **>(&common_hal_wifi_radio_obj.current_scan), 1);
    }
    wifi_monitor_gc_collect();
}

void wifi_gc_collect(void) { common_hal_wifi_gc_collect(); }

void socketpool_user_reset(void) {}
