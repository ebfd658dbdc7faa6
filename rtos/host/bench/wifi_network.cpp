// [[wifi_network]]: a Wi-Fi network in the air around the board, and what it gives a station
// that joins it. Scans hear it on its channel; a join needs its password (none for "open").
//
//     [[wifi_network]]
//     ssid = "workshop"
//     bssid = "02:00:00:00:00:01"   # optional: made from the section's place otherwise
//     channel = 6
//     rssi = -50                   # signal strength in dBm
//     security = "wpa2"            # open, wep, wpa, wpa2, wpa3, enterprise
//     password = "correct horse"
//     address = "192.168.4.2"      # the station's address, netmask, gateway and DNS server
//     netmask = "255.255.255.0"
//     gateway = "192.168.4.1"
//     dns = "192.168.4.1"
//     answers = true               # false: joins are never answered and time out
//
// Control: `off workshop` takes the network off the air (a joined station loses it, scans no
// longer hear it), `on workshop` brings it back.
#include "rtos/host/bench/bench.h"
#include "rtos/host/host.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace bench {
namespace {

struct WifiNetwork {
    Device base;
    host_access_point ap;
};

struct SecurityName {
    const char *name;
    uint8_t security;
};
constexpr SecurityName securities[] = {
    {"open", WIFI_SECURITY_TYPE_NONE}, {"wep", WIFI_SECURITY_TYPE_WEP}, {"wpa", WIFI_SECURITY_TYPE_WPA_PSK},
    {"wpa2", WIFI_SECURITY_TYPE_PSK},  {"wpa3", WIFI_SECURITY_TYPE_SAE}, {"enterprise", WIFI_SECURITY_TYPE_EAP},
};

void get_address(const Section &s, const char *key, const char *fallback, uint8_t out[4]) {
    const char *text = get_string(s, key, fallback, false);
    if (inet_pton(AF_INET, text, out) != 1) fail(s, "%s: \"%s\" is not an IPv4 address", key, text);
}

Device *create(const Section &s) {
    static int count;
    WifiNetwork *w = static_cast<WifiNetwork *>(calloc(1, sizeof(WifiNetwork)));
    host_access_point &ap = w->ap;
    const char *ssid = get_string(s, "ssid", "", true);
    size_t len = strlen(ssid);
    if (len < 1 || len > sizeof(ap.ssid)) fail(s, "ssid: 1 to 32 bytes");
    ap.ssid_length = uint8_t(len > sizeof(ap.ssid) ? sizeof(ap.ssid) : len);
    memcpy(ap.ssid, ssid, ap.ssid_length);
    snprintf(w->base.name, sizeof(w->base.name), "%s", get_string(s, "name", ssid, false));
    snprintf(ap.name, sizeof(ap.name), "%s", w->base.name);
    count++;
    const char *bssid = get_string(s, "bssid", nullptr, false);
    unsigned b[6] = {2, 0, 0, 0, 0, unsigned(count)};
    if (bssid && sscanf(bssid, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) {
        fail(s, "bssid: six hexadecimal bytes separated by ':'");
    }
    for (int i = 0; i < 6; i++) ap.bssid[i] = uint8_t(b[i]);
    int64_t channel = get_int(s, "channel", 6, false);
    if (channel < 1 || channel > 14) fail(s, "channel: 1 to 14");
    ap.channel = uint8_t(channel);
    int64_t rssi = get_int(s, "rssi", -50, false);
    if (rssi < -127 || rssi > 0) fail(s, "rssi: -127 to 0 dBm");
    ap.rssi = int8_t(rssi);
    const char *security = get_string(s, "security", "wpa2", false);
    bool known = false;
    for (const SecurityName &n : securities) {
        if (strcmp(n.name, security) == 0) {
            ap.security = n.security;
            known = true;
        }
    }
    if (!known) fail(s, "security: open, wep, wpa, wpa2, wpa3 or enterprise");
    const char *password = get_string(s, "password", "", ap.security != WIFI_SECURITY_TYPE_NONE);
    if (strlen(password) >= sizeof(ap.password)) fail(s, "password: at most 64 bytes");
    snprintf(ap.password, sizeof(ap.password), "%s", password);
    get_address(s, "address", "192.168.4.2", ap.address);
    get_address(s, "netmask", "255.255.255.0", ap.netmask);
    get_address(s, "gateway", "192.168.4.1", ap.gateway);
    get_address(s, "dns", "192.168.4.1", ap.dns);
    ap.answers = get_bool(s, "answers", true);
    ap.in_air = true;
    host_access_point_add(&ap);
    return &w->base;
}

bool command(Device *d, int, char **argv, Reply &r) {
    host_access_point &ap = reinterpret_cast<WifiNetwork *>(d)->ap;
    bool on = strcmp(argv[0], "on") == 0;
    if (!on && strcmp(argv[0], "off") != 0) return false;
    ap.in_air = on;
    if (!on) host_radio_network_lost(&ap);
    r.printf("%s", on ? "on the air" : "off the air");
    return true;
}

void describe(Device *d, Reply &r) {
    host_access_point &ap = reinterpret_cast<WifiNetwork *>(d)->ap;
    r.printf("%s channel=%u rssi=%d", ap.in_air ? "on" : "off", ap.channel, ap.rssi);
}

}  // namespace

extern const DeviceKind wifi_network_kind = {
    "wifi_network", create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, command, describe, nullptr,
};

}  // namespace bench
