// wifi.Network: read-only properties over the radio's scan record.
#include "shared-bindings/wifi/Network.h"

#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Wraps one scan record in a Python object and exposes it through read-only properties. The record
// is copied into the object, so the caller may reuse its own as soon as this returns. Each getter
// then reads from that copy and makes a fresh Python value, which means the properties show the
// network as it was when the object was made.
ks_obj_t wifi_network_new(const wifi_scan_result &result) {
    wifi_network_obj_t *self = ks_obj_malloc<wifi_network_obj_t>(&wifi_network_type);
    self->scan_result = result;
    return KS_OBJ_FROM_PTR(self);
}

// Returns a reference into the object and not a copy, so it holds only as long as the object
// itself does.
static const wifi_scan_result &record(ks_obj_t self) { return KS_OBJ_TO_PTR<wifi_network_obj_t>(self)->scan_result; }

static ks_obj_t network_get_ssid(ks_obj_t self) {
    const wifi_scan_result &r = record(self);
    // The length comes from the record, so it is capped at the most an SSID can have; a larger
    // number would read past the name. The string is built from this length and not from a
    // terminating zero.
    size_t len = r.ssid_length > WIFI_SSID_MAX_LEN ? WIFI_SSID_MAX_LEN : r.ssid_length;
    return ks_obj_new_str(reinterpret_cast<const char *>(r.ssid), len);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_ssid_obj, network_get_ssid);
static KS_DEFINE_CONST_PROPERTY_GETTER(network_ssid_obj, &network_get_ssid_obj);

static ks_obj_t network_get_bssid(ks_obj_t self) {
    const wifi_scan_result &r = record(self);
    // Capped in the same way as the SSID, and returned as raw bytes, not as text with colons.
    return ks_obj_new_bytes(r.mac, r.mac_length > WIFI_MAC_ADDR_LEN ? WIFI_MAC_ADDR_LEN : r.mac_length);
}
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_bssid_obj, network_get_bssid);
static KS_DEFINE_CONST_PROPERTY_GETTER(network_bssid_obj, &network_get_bssid_obj);

static ks_obj_t network_get_rssi(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(record(self).rssi); }
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_rssi_obj, network_get_rssi);
static KS_DEFINE_CONST_PROPERTY_GETTER(network_rssi_obj, &network_get_rssi_obj);

static ks_obj_t network_get_channel(ks_obj_t self) { return KS_OBJ_NEW_SMALL_INT(record(self).channel); }
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_channel_obj, network_get_channel);
static KS_DEFINE_CONST_PROPERTY_GETTER(network_channel_obj, &network_get_channel_obj);

// The record is not consulted: the country is None for every network.
static ks_obj_t network_get_country(ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_country_obj, network_get_country);
static KS_DEFINE_CONST_PROPERTY_GETTER(network_country_obj, &network_get_country_obj);

// Always an empty list, and a new one each time, so a caller that changes it affects no one else.
static ks_obj_t network_get_authmode(ks_obj_t) { return ks_obj_new_list(0, nullptr); }
static KS_DEFINE_CONST_FUN_OBJ_1(network_get_authmode_obj, network_get_authmode);
static KS_DEFINE_CONST_PROPERTY_GETTER(network_authmode_obj, &network_get_authmode_obj);

static const ks_rom_map_elem_t network_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_ssid), KS_ROM_PTR(&network_ssid_obj)},
    {KS_ROM_QSTR(KS_QSTR_bssid), KS_ROM_PTR(&network_bssid_obj)},
    {KS_ROM_QSTR(KS_QSTR_rssi), KS_ROM_PTR(&network_rssi_obj)},
    {KS_ROM_QSTR(KS_QSTR_channel), KS_ROM_PTR(&network_channel_obj)},
    {KS_ROM_QSTR(KS_QSTR_country), KS_ROM_PTR(&network_country_obj)},
    {KS_ROM_QSTR(KS_QSTR_authmode), KS_ROM_PTR(&network_authmode_obj)},
};
static KS_DEFINE_CONST_DICT(network_locals_dict, network_locals_table);

// There is no make_new slot, so Python code cannot create a Network itself; objects come from
// wifi_network_new.
KS_DEFINE_CONST_OBJ_TYPE(wifi_network_type, KS_QSTR_Network, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&network_locals_dict));
