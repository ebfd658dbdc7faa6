// wifi.Radio: the board's one radio, wifi.radio, over the RTOS's station and access-point
// interfaces. The bindings validate every argument before anything reaches the RTOS.
#pragma once

#include "py/obj.h"
#include "rtos.h"

struct wifi_scannednetworks_obj_t;

struct wifi_radio_obj_t {
    ks_obj_base_t base;
    wifi_scannednetworks_obj_t *current_scan;  // guarded by the scan lock: the event thread reads it
    net_if *sta_netif, *ap_netif;
    bool started;  // the station interface is up
    bool ap_mode, sta_mode;
    uint8_t retries_left, starting_retries, last_disconnect_reason;
};

extern wifi_radio_obj_t common_hal_wifi_radio_obj;
extern const ks_obj_type_t wifi_radio_type;

// Results of a join: 0, the 802.11 reason codes (2-24, 53) and the radio's own (200-212).
enum wifi_radio_error_t : int {
    WIFI_RADIO_ERROR_NONE = 0,
    WIFI_RADIO_ERROR_UNSPECIFIED = 1,
    WIFI_RADIO_ERROR_AUTH_EXPIRE = 2,
    WIFI_RADIO_ERROR_AUTH_LEAVE = 3,
    WIFI_RADIO_ERROR_ASSOC_EXPIRE = 4,
    WIFI_RADIO_ERROR_ASSOC_TOOMANY = 5,
    WIFI_RADIO_ERROR_NOT_AUTHED = 6,
    WIFI_RADIO_ERROR_NOT_ASSOCED = 7,
    WIFI_RADIO_ERROR_ASSOC_LEAVE = 8,
    WIFI_RADIO_ERROR_ASSOC_NOT_AUTHED = 9,
    WIFI_RADIO_ERROR_DISASSOC_PWRCAP_BAD = 10,
    WIFI_RADIO_ERROR_DISASSOC_SUPCHAN_BAD = 11,
    WIFI_RADIO_ERROR_IE_INVALID = 13,
    WIFI_RADIO_ERROR_MIC_FAILURE = 14,
    WIFI_RADIO_ERROR_4WAY_HANDSHAKE_TIMEOUT = 15,
    WIFI_RADIO_ERROR_GROUP_KEY_UPDATE_TIMEOUT = 16,
    WIFI_RADIO_ERROR_IE_IN_4WAY_DIFFERS = 17,
    WIFI_RADIO_ERROR_GROUP_CIPHER_INVALID = 18,
    WIFI_RADIO_ERROR_PAIRWISE_CIPHER_INVALID = 19,
    WIFI_RADIO_ERROR_AKMP_INVALID = 20,
    WIFI_RADIO_ERROR_UNSUPP_RSN_IE_VERSION = 21,
    WIFI_RADIO_ERROR_INVALID_RSN_IE_CAP = 22,
    WIFI_RADIO_ERROR_802_1X_AUTH_FAILED = 23,
    WIFI_RADIO_ERROR_CIPHER_SUITE_REJECTED = 24,
    WIFI_RADIO_ERROR_INVALID_PMKID = 53,
    WIFI_RADIO_ERROR_BEACON_TIMEOUT = 200,
    WIFI_RADIO_ERROR_NO_AP_FOUND = 201,
    WIFI_RADIO_ERROR_AUTH_FAIL = 202,
    WIFI_RADIO_ERROR_ASSOC_FAIL = 203,
    WIFI_RADIO_ERROR_HANDSHAKE_TIMEOUT = 204,
    WIFI_RADIO_ERROR_CONNECTION_FAIL = 205,
    WIFI_RADIO_ERROR_AP_TSF_RESET = 206,
    WIFI_RADIO_ERROR_ROAMING = 207,
    WIFI_RADIO_ERROR_ASSOC_COMEBACK_TIME_TOO_LONG = 208,
    WIFI_RADIO_ERROR_SA_QUERY_TIMEOUT = 209,
    WIFI_RADIO_ERROR_NO_AP_FOUND_W_COMPATIBLE_SECURITY = 210,
    WIFI_RADIO_ERROR_NO_AP_FOUND_IN_AUTHMODE_THRESHOLD = 211,
    WIFI_RADIO_ERROR_NO_AP_FOUND_IN_RSSI_THRESHOLD = 212,
};

// AuthMode bits.
enum : uint32_t {
    AUTHMODE_OPEN = 1,
    AUTHMODE_WEP = 2,
    AUTHMODE_WPA = 4,
    AUTHMODE_WPA2 = 8,
    AUTHMODE_WPA3 = 16,
    AUTHMODE_PSK = 32,
    AUTHMODE_ENTERPRISE = 64,
};

// Set-up (once since boot; a later user call enables a radio the supervisor started) and the
// end of a program run.
void common_hal_wifi_init(bool user_initiated);
void wifi_reset(void);
void common_hal_wifi_gc_collect(void);

bool common_hal_wifi_radio_get_enabled(wifi_radio_obj_t *self);
void common_hal_wifi_radio_set_enabled(wifi_radio_obj_t *self, bool enabled);
ks_obj_t common_hal_wifi_radio_get_hostname(wifi_radio_obj_t *self);
void common_hal_wifi_radio_set_hostname(wifi_radio_obj_t *self, const char *hostname, size_t len);
ks_obj_t common_hal_wifi_radio_get_mac_address(wifi_radio_obj_t *self);
ks_obj_t common_hal_wifi_radio_get_mac_address_ap(wifi_radio_obj_t *self);
ks_obj_t common_hal_wifi_radio_start_scanning_networks(wifi_radio_obj_t *self, uint8_t start_channel,
                                                       uint8_t stop_channel);
void common_hal_wifi_radio_stop_scanning_networks(wifi_radio_obj_t *self);
void common_hal_wifi_radio_start_ap(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                    const uint8_t *password, size_t password_len, uint8_t channel, uint32_t authmode,
                                    uint8_t max_connections);
void common_hal_wifi_radio_stop_ap(wifi_radio_obj_t *self);
bool common_hal_wifi_radio_get_ap_active(wifi_radio_obj_t *self);
// `timeout` in seconds, 0 for the radio's own limit.
wifi_radio_error_t common_hal_wifi_radio_connect(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                                 const uint8_t *password, size_t password_len, uint8_t channel,
                                                 ks_float_t timeout, const uint8_t *bssid, size_t bssid_len);
bool common_hal_wifi_radio_get_connected(wifi_radio_obj_t *self);
ks_obj_t common_hal_wifi_radio_get_ap_info(wifi_radio_obj_t *self);
// Addresses as IPv4Address objects, or None while the interface has none. `which`: 0 address,
// 1 netmask, 2 gateway, 3 DNS.
ks_obj_t common_hal_wifi_radio_get_ipv4(wifi_radio_obj_t *self, bool ap, int which);
inline ks_obj_t common_hal_wifi_radio_get_ipv4_address(wifi_radio_obj_t *self) {
    return common_hal_wifi_radio_get_ipv4(self, false, 0);
}
// Round trip in seconds, or -1 when nothing came back.
ks_float_t common_hal_wifi_radio_ping(wifi_radio_obj_t *self, ks_obj_t ip, ks_float_t timeout);
