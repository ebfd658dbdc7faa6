// wifi.radio over the RTOS's interfaces and Wi-Fi management: enabling, the host name, scans,
// joins (through the connect request, whose result event is awaited), the access point,
// addresses and ping.
#include "shared-bindings/wifi/Radio.h"

#include "py/objstr.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "shared-bindings/ipaddress/IPv4Address.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/ScannedNetworks.h"
#include "supervisor/shared/tick.h"
#include "wifi_internal.h"

#include <string.h>

// The initialiser goes by position, so adding or moving a field in the type shifts these values.
wifi_radio_obj_t common_hal_wifi_radio_obj = {{&wifi_radio_type}, nullptr, nullptr, nullptr, false, false, false, 0, 0, 0};

constexpr uint32_t DEFAULT_JOIN_TIMEOUT_MS = 8000;  // when the program gives none

// Raises for a failure but accepts "already done", so asking for a state that the interface is
// already in is no error.
static void ignore_already(int rc) {
    if (rc != -RTOS_EALREADY) raise_zephyr_error(rc);
}

bool common_hal_wifi_radio_get_enabled(wifi_radio_obj_t *self) { return self->started; }

void common_hal_wifi_radio_set_enabled(wifi_radio_obj_t *self, bool enabled) {
    if (enabled == self->started) return;
    if (enabled) {
        // `started` changes after the interface call, because ignore_already may raise; a failed
        // switch then leaves the old state standing and can be tried again.
        ignore_already(net_if_up(self->sta_netif));
        self->started = true;
        self->current_scan = nullptr;
    } else {
        // The scan is ended while its interface is still up.
        wifi_stop_current_scan(self);
        ignore_already(net_if_down(self->sta_netif));
        self->started = false;
    }
}

ks_obj_t common_hal_wifi_radio_get_hostname(wifi_radio_obj_t *) {
    const char *name = net_hostname_get();
    return ks_obj_new_str(name, strlen(name));
}

void common_hal_wifi_radio_set_hostname(wifi_radio_obj_t *, const char *hostname, size_t len) {
    if (net_hostname_set(hostname, len) != 0) ks_raise_RuntimeError(KS_ERROR_TEXT("Failed to set hostname"));
}

static ks_obj_t link_address(net_if *iface) {
    const uint8_t *mac;
    size_t len = net_if_get_link_addr(iface, &mac);
    // Passes on at most 6 bytes, the length of a MAC address, even if the interface reports a
    // longer link address.
    return ks_obj_new_bytes(mac, len > 6 ? 6 : len);
}

ks_obj_t common_hal_wifi_radio_get_mac_address(wifi_radio_obj_t *self) { return link_address(self->sta_netif); }
ks_obj_t common_hal_wifi_radio_get_mac_address_ap(wifi_radio_obj_t *self) { return link_address(self->ap_netif); }

// ---- scanning ------------------------------------------------------------------------------------

ks_obj_t common_hal_wifi_radio_start_scanning_networks(wifi_radio_obj_t *self, uint8_t start_channel,
                                                       uint8_t stop_channel) {
    if (self->current_scan) ks_raise_RuntimeError(KS_ERROR_TEXT("Already scanning for wifi networks"));
    if (!self->started) ks_raise_RuntimeError(KS_ERROR_TEXT("WiFi is not enabled"));
    wifi_scannednetworks_obj_t *scan = ks_obj_malloc<wifi_scannednetworks_obj_t>(&wifi_scannednetworks_type);
    // Clears everything after the base, which already holds the type set by the allocation and
    // must survive.
    memset(reinterpret_cast<uint8_t *>(scan) + sizeof(scan->base), 0, sizeof(*scan) - sizeof(scan->base));
    scan->start_channel = start_channel;
    scan->end_channel = stop_channel;
    scan->netif = self->sta_netif;
    // The scan is published under the lock before it is started, so current_scan is already set
    // when the first result can come in. The lock is released before the start call.
    k_mutex_lock(&wifi_scan_lock, K_FOREVER);
    self->current_scan = scan;
    k_mutex_unlock(&wifi_scan_lock);
    wifi_scannednetworks_start(scan);
    return KS_OBJ_FROM_PTR(scan);
}

void common_hal_wifi_radio_stop_scanning_networks(wifi_radio_obj_t *self) { wifi_stop_current_scan(self); }

// ---- the access point -------------------------------------------------------------------------------

static uint8_t security_of(uint32_t authmode) {
    // authmode is a bit mask and the tests run from the strongest mode down: WPA and WPA2 together
    // give PSK, the WPA2 type. With none of these bits set the network is open.
    if (authmode & AUTHMODE_WPA3) return WIFI_SECURITY_TYPE_SAE;
    if (authmode & AUTHMODE_WPA2) return WIFI_SECURITY_TYPE_PSK;
    if (authmode & AUTHMODE_WPA) return WIFI_SECURITY_TYPE_WPA_PSK;
    if (authmode & AUTHMODE_WEP) return WIFI_SECURITY_TYPE_WEP;
    return WIFI_SECURITY_TYPE_NONE;
}

void common_hal_wifi_radio_start_ap(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                    const uint8_t *password, size_t password_len, uint8_t channel, uint32_t authmode,
                                    uint8_t) {
    wifi_connect_req_params params;
    // Zeroed first so that the fields not set below hold 0 and not stack contents. The name and
    // password are passed as pointers into the caller's buffers, not copied here.
    memset(&params, 0, sizeof(params));
    params.ssid = ssid;
    params.ssid_length = uint8_t(ssid_len);
    params.psk = password_len ? password : nullptr;
    params.psk_length = uint8_t(password_len);
    params.channel = channel;
    params.security = security_of(authmode);
    // Raises on failure, so ap_mode is set only once the request was accepted.
    raise_zephyr_error(net_mgmt(NET_REQUEST_WIFI_AP_ENABLE, self->ap_netif, &params, sizeof(params)));
    self->ap_mode = true;
}

void common_hal_wifi_radio_stop_ap(wifi_radio_obj_t *self) {
    ignore_already(net_mgmt(NET_REQUEST_WIFI_AP_DISABLE, self->ap_netif, nullptr, 0));
    self->ap_mode = false;
}

// Reads the state of the interface itself, not ap_mode, which just records the last successful
// request.
bool common_hal_wifi_radio_get_ap_active(wifi_radio_obj_t *self) { return net_if_is_carrier_ok(self->ap_netif); }

// ---- joining ------------------------------------------------------------------------------------------

static wifi_radio_error_t error_of_status(int status) {
    switch (status) {
        case WIFI_STATUS_CONN_SUCCESS: return WIFI_RADIO_ERROR_NONE;
        case WIFI_STATUS_CONN_WRONG_PASSWORD: return WIFI_RADIO_ERROR_AUTH_FAIL;
        case WIFI_STATUS_CONN_AP_NOT_FOUND: return WIFI_RADIO_ERROR_NO_AP_FOUND;
        case WIFI_STATUS_CONN_TIMEOUT: return WIFI_RADIO_ERROR_HANDSHAKE_TIMEOUT;
        default: return WIFI_RADIO_ERROR_CONNECTION_FAIL;
    }
}

// Reports the outcome of a join as a return value. It raises when the radio is off, or when an
// exception such as Ctrl-C is pending at the end of the wait. The result arrives through
// wifi_connect_signal while the loop keeps background work running.
wifi_radio_error_t common_hal_wifi_radio_connect(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                                 const uint8_t *password, size_t password_len, uint8_t channel,
                                                 ks_float_t timeout, const uint8_t *bssid, size_t) {
    if (!self->started) ks_raise_RuntimeError(KS_ERROR_TEXT("WiFi is not enabled"));
    wifi_connect_req_params params;
    memset(&params, 0, sizeof(params));
    params.ssid = ssid;
    params.ssid_length = uint8_t(ssid_len);
    params.psk = password_len ? password : nullptr;
    params.psk_length = uint8_t(password_len);
    params.channel = channel;
    params.bssid = bssid;
    // Security follows from the password alone: none means an open network, any other is requested
    // as PSK.
    params.security = password_len ? WIFI_SECURITY_TYPE_PSK : WIFI_SECURITY_TYPE_NONE;
    // 2.5 s becomes 2500 ms; zero or a negative value selects the default of 8000 ms. The same
    // limit goes into the request and bounds the loop below.
    uint32_t limit_ms = timeout > 0 ? uint32_t(timeout * 1000.0f) : DEFAULT_JOIN_TIMEOUT_MS;
    params.timeout_ms = int32_t(limit_ms);
    // Must come before the request: a result left from an earlier join would otherwise be taken
    // for this one, and a reset after the request could wipe out a quick answer.
    k_poll_signal_reset(&wifi_connect_signal);
    int rc = net_mgmt(NET_REQUEST_WIFI_CONNECT, self->sta_netif, &params, sizeof(params));
    if (rc != 0) {
        printk("wifi: connect request failed %d\n", rc);
        return WIFI_RADIO_ERROR_CONNECTION_FAIL;
    }
    uint64_t start = supervisor_ticks_ms64();
    for (;;) {
        unsigned int signaled;
        int status;
        k_poll_signal_check(&wifi_connect_signal, &signaled, &status);
        // Tested before the limit, so a result that came in during the last sleep still counts.
        if (signaled) return error_of_status(status);
        background_callback_run_all();
        // Both ways out lead to the disconnect below, so that an abandoned attempt does not go on
        // to join later.
        if (ks_exception_pending() || supervisor_ticks_ms64() - start >= limit_ms) break;
        // Sleeps for up to 10 ms but wakes at once on the signal. The return value isn't needed,
        // as the next pass checks the signal itself.
        k_poll_signal *sig = &wifi_connect_signal;
        (void)k_poll(&sig, 1, K_MSEC(10));
    }
    (void)net_mgmt(NET_REQUEST_WIFI_DISCONNECT, self->sta_netif, nullptr, 0);
    ks_handle_pending(true);  // Ctrl-C ends the wait with KeyboardInterrupt
    // Reached when the limit ran out with no exception pending.
    return WIFI_RADIO_ERROR_HANDSHAKE_TIMEOUT;
}

bool common_hal_wifi_radio_get_connected(wifi_radio_obj_t *self) {
    return self->started && net_if_is_carrier_ok(self->sta_netif);
}

ks_obj_t common_hal_wifi_radio_get_ap_info(wifi_radio_obj_t *self) {
    wifi_iface_status status;
    // The short circuit avoids querying a radio that is off. A failed query or an unfinished join
    // gives None.
    if (!self->started || net_mgmt(NET_REQUEST_WIFI_IFACE_STATUS, self->sta_netif, &status, sizeof(status)) != 0 ||
        status.state != WIFI_STATE_COMPLETED) {
        return ks_const_none;
    }
    // Recasts the interface status as a scan record, so the joined access point is returned as the
    // same kind of object that wifi_network_new builds from a record. The name copy uses the size
    // of the record's field, so status.ssid must be at least that long.
    wifi_scan_result record;
    memset(&record, 0, sizeof(record));
    memcpy(record.ssid, status.ssid, sizeof(record.ssid));
    record.ssid_length = status.ssid_length;
    memcpy(record.mac, status.bssid, WIFI_MAC_ADDR_LEN);
    record.mac_length = WIFI_MAC_ADDR_LEN;
    record.rssi = status.rssi;
    record.channel = status.channel;
    record.security = status.security;
    return wifi_network_new(record);
}

// ---- addresses and ping --------------------------------------------------------------------------------

ks_obj_t common_hal_wifi_radio_get_ipv4(wifi_radio_obj_t *self, bool ap, int which) {
    net_if_ipv4_config config;
    if (net_if_ipv4_config_get(ap ? self->ap_netif : self->sta_netif, &config) != 0) return ks_const_none;
    static const uint8_t none[4] = {0, 0, 0, 0};
    if (memcmp(config.address, none, 4) == 0) return ks_const_none;
    // `which` indexes this array and must be 0 to 3: address, netmask, gateway, DNS.
    const uint8_t *fields[4] = {config.address, config.netmask, config.gateway, config.dns};
    if (memcmp(fields[which], none, 4) == 0) return ks_const_none;
    return common_hal_ipaddress_new_ipv4address(fields[which]);
}

ks_float_t common_hal_wifi_radio_ping(wifi_radio_obj_t *self, ks_obj_t ip, ks_float_t timeout) {
    const uint8_t *address;
    size_t len;
    // Anything but an exact IPv4Address object is first converted through ipaddress_ip_address,
    // whose result is read as an IPv4Address.
    if (ks_obj_is_exact_type(ip, &ipaddress_ipv4address_type)) {
        address = ks_obj_str_get_data(KS_OBJ_TO_PTR<ipaddress_ipv4address_obj_t>(ip)->ip_bytes, &len);
    } else {
        address = ks_obj_str_get_data(KS_OBJ_TO_PTR<ipaddress_ipv4address_obj_t>(ipaddress_ip_address(ip))->ip_bytes, &len);
    }
    // Seconds to milliseconds: 1.5 becomes 1500, and zero or a negative value selects 500.
    int32_t timeout_ms = timeout > 0 ? int32_t(timeout * 1000.0f) : 500;
    int rtt = net_icmp_ping(self->sta_netif, address, timeout_ms);
    // Converts back to seconds, so 23 ms returns 0.023. A failed ping returns -1.0 instead of
    // raising.
    return rtt < 0 ? -1.0f : ks_float_t(rtt) / 1000.0f;
}
