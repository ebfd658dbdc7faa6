// wifi.Radio: the bindings, which validate every argument before the radio sees it.
#include "shared-bindings/wifi/Radio.h"

#include "py/argcheck.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/ipaddress/IPv4Address.h"
#include "shared-bindings/wifi/enums.h"
#include "shared-module/wifi/hostname.h"

#include <stdio.h>
#include <string.h>

// Connects the Python radio object to the common_hal_wifi_radio functions. Each method unpacks its
// arguments into lengths, pointers and small integers, raises on whatever is out of range, and
// only then calls the radio. Macros generate the simple getters and the methods that do nothing,
// while scanning, the access point, joining and ping are written out. Several settings are
// accepted but have no effect, so that programs which use them still run.
static wifi_radio_obj_t *self_of(ks_obj_t o) { return KS_OBJ_TO_PTR<wifi_radio_obj_t>(o); }

// The expression is pasted in after self has been set up, so it can use that name for the native
// radio. The cast to void keeps the compiler quiet for expressions that don't use it, such as the
// constant tx_power. The last line has no semicolon, so each use has to supply one.
#define RADIO_GETTER(name, expr)                                          \
    static ks_obj_t radio_get_##name(ks_obj_t self_in) {                  \
        wifi_radio_obj_t *self = self_of(self_in);                        \
        (void)self;                                                       \
        return (expr);                                                    \
    }                                                                     \
    static KS_DEFINE_CONST_FUN_OBJ_1(radio_get_##name##_obj, radio_get_##name)
// Adds a property with a getter alone, which leaves the attribute without a way to be assigned.
#define RADIO_READONLY(name, expr) \
    RADIO_GETTER(name, expr);      \
    static KS_DEFINE_CONST_PROPERTY_GETTER(radio_##name##_obj, &radio_get_##name##_obj)
// For calls that programs may make but that need no work here: the method takes just self and
// returns None.
#define RADIO_METHOD_NOTHING(name)                                 \
    static ks_obj_t radio_##name(ks_obj_t) { return ks_const_none; } \
    static KS_DEFINE_CONST_FUN_OBJ_1(radio_##name##_obj, radio_##name)

// ---- enabled, host name, addresses of the link ------------------------------------------------------

RADIO_GETTER(enabled, ks_obj_new_bool(common_hal_wifi_radio_get_enabled(self)));
// Goes by truth value, so 1 or a non-empty string enables the radio just as True does.
static ks_obj_t radio_set_enabled(ks_obj_t self, ks_obj_t value) {
    common_hal_wifi_radio_set_enabled(self_of(self), ks_obj_is_true(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_enabled_obj, radio_set_enabled);
static KS_DEFINE_CONST_PROPERTY_GETSET(radio_enabled_obj, &radio_get_enabled_obj, &radio_set_enabled_obj);

RADIO_GETTER(hostname, common_hal_wifi_radio_get_hostname(self));
static ks_obj_t radio_set_hostname(ks_obj_t self, ks_obj_t value) {
    ks_buffer_info_t buf;
    // Reads the name through the buffer interface, so bytes serve as well as a string.
    ks_get_buffer_raise(value, &buf, KS_BUFFER_READ);
    // The length is settled first, so the character check never sees an empty name or one beyond
    // 253 bytes.
    ks_arg_validate_length_range(buf.len, 1, 253, KS_QSTR_hostname);
    if (!wifi_hostname_valid(static_cast<const uint8_t *>(buf.buf), buf.len)) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid hostname"));
    }
    // Passed on with its length, because a buffer need not end in a zero byte.
    common_hal_wifi_radio_set_hostname(self_of(self), static_cast<const char *>(buf.buf), buf.len);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_hostname_obj, radio_set_hostname);
static KS_DEFINE_CONST_PROPERTY_GETSET(radio_hostname_obj, &radio_get_hostname_obj, &radio_set_hostname_obj);

RADIO_READONLY(mac_address, common_hal_wifi_radio_get_mac_address(self));
RADIO_READONLY(mac_address_ap, common_hal_wifi_radio_get_mac_address_ap(self));

// A fixed 0.0, whatever was assigned before.
RADIO_GETTER(tx_power, ks_obj_new_float(0.0f));
static ks_obj_t radio_set_tx_power(ks_obj_t, ks_obj_t value) {
    (void)ks_obj_get_float(value);  // a number is accepted, and the radio keeps its own power
    // The conversion above is kept for its check alone: something that isn't a number raises, and
    // a valid number is then dropped.
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_tx_power_obj, radio_set_tx_power);
static KS_DEFINE_CONST_PROPERTY_GETSET(radio_tx_power_obj, &radio_get_tx_power_obj, &radio_set_tx_power_obj);

// ---- scanning ---------------------------------------------------------------------------------------------

static ks_obj_t radio_start_scanning_networks(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_start_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_stop_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 11}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    // The first positional argument is the radio itself, so the parser starts one further on with
    // a count one lower. The other methods that parse positional arguments do the same.
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_int_t start = ks_arg_validate_int_range(vals[0].u_int, 1, 14, KS_QSTR_start_channel);
    ks_int_t stop = ks_arg_validate_int_range(vals[1].u_int, 1, 14, KS_QSTR_stop_channel);
    // The limits may come in either order: start 11 and stop 1 are swapped to scan 1 to 11. After
    // this, start is never above stop, and both fit in eight bits because they were checked
    // against 1 to 14.
    if (start > stop) {
        ks_int_t t = start;
        start = stop;
        stop = t;
    }
    // The object the radio returns goes straight back to Python; stop_scanning_networks is the
    // call that ends the scan.
    return common_hal_wifi_radio_start_scanning_networks(self_of(pos_args[0]), uint8_t(start), uint8_t(stop));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_start_scanning_networks_obj, 1, radio_start_scanning_networks);

static ks_obj_t radio_stop_scanning_networks(ks_obj_t self) {
    common_hal_wifi_radio_stop_scanning_networks(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_stop_scanning_networks_obj, radio_stop_scanning_networks);

// Starting and stopping the station succeed without touching the radio; enabled and connect are
// the calls here that reach it.
RADIO_METHOD_NOTHING(start_station);
RADIO_METHOD_NOTHING(stop_station);

// ---- the access point ---------------------------------------------------------------------------------------

// A password for a protected network: 8 to 64 bytes, and 64 only as hexadecimal digits.
static void validate_password(const ks_buffer_info_t &password) {
    ks_arg_validate_length_range(password.len, 8, 64, KS_QSTR_password);
    // In WPA a passphrase has at most 63 characters, and 64 hexadecimal digits stand for the
    // 256-bit key itself. A 64-byte password with any other character is therefore neither of the
    // two. Upper and lower case digits are both accepted.
    if (password.len == 64) {
        const uint8_t *p = static_cast<const uint8_t *>(password.buf);
        for (size_t i = 0; i < 64; i++) {
            bool hex = (p[i] >= '0' && p[i] <= '9') || (p[i] >= 'a' && p[i] <= 'f') || (p[i] >= 'A' && p[i] <= 'F');
            if (!hex) ks_raise_ValueError(KS_ERROR_TEXT("Invalid hex password"));
        }
    }
}

// The security mode is worked out before the password is judged, because the mode decides whether
// a password is required or forbidden. Everything has been checked by the time the radio is
// called, so a bad argument leaves a running access point as it was.
static ks_obj_t radio_start_ap(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_ssid, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_password, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 1}},
        {KS_QSTR_authmode, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_max_connections, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 4}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // Zero means that no mode has been named yet; it is replaced by a default further down.
    uint32_t authmode = 0;
    // Takes an iterable of AuthMode members, not a single member.
    if (vals[3].u_obj != KS_OBJ_NULL) {
        ks_obj_iter_buf_t iter_buf;
        ks_obj_t iter = ks_getiter(vals[3].u_obj, &iter_buf);
        for (ks_obj_t item; (item = ks_iternext(iter)) != KS_OBJ_STOP_ITERATION;) {
            // The members are combined as bits, so their order does not matter and naming one
            // twice changes nothing. An item of another type raises.
            authmode |= uint32_t(qln_enum_value(&wifi_authmode_type, item, KS_QSTR_authmode));
        }
    }
    ks_buffer_info_t ssid;
    ks_get_buffer_raise(vals[0].u_obj, &ssid, KS_BUFFER_READ);
    ks_arg_validate_length_range(ssid.len, 1, 32, KS_QSTR_ssid);
    // Without a password the pointer stays null and the length 0, and the checks below go by the
    // length alone.
    ks_buffer_info_t password = {nullptr, 0, 'B'};
    if (vals[1].u_obj != KS_OBJ_NULL) ks_get_buffer_raise(vals[1].u_obj, &password, KS_BUFFER_READ);
    // Also reached for an empty list of modes, which counts the same as leaving authmode out. The
    // default then follows the password: with one, WPA and WPA2 with a pre-shared key; without
    // one, an open network.
    if (authmode == 0) authmode = password.len > 0 ? (AUTHMODE_WPA | AUTHMODE_WPA2 | AUTHMODE_PSK) : AUTHMODE_OPEN;
    // An access point may use 1 to 13, though a scan above may go up to 14.
    ks_int_t channel = ks_arg_validate_int_range(vals[2].u_int, 1, 13, KS_QSTR_channel);
    // A protected mode needs a password, and a missing one fails here because its length 0 is
    // below 8. An open network must not have one, so authmode=[OPEN] together with a password
    // raises instead of quietly dropping the protection the caller asked for.
    if (authmode != AUTHMODE_OPEN) {
        validate_password(password);
    } else if (password.len > 0) {
        ks_raise_ValueError(KS_ERROR_TEXT("AuthMode.OPEN is not used with password"));
    }
    ks_int_t max_connections = ks_arg_validate_int_range(vals[4].u_int, 0, 10, KS_QSTR_max_connections);
    // Name and password go with their lengths, since neither is sure to end in a zero byte. The
    // narrowing casts lose nothing after the range checks.
    common_hal_wifi_radio_start_ap(self_of(pos_args[0]), static_cast<const uint8_t *>(ssid.buf), ssid.len,
                                   static_cast<const uint8_t *>(password.buf), password.len, uint8_t(channel), authmode,
                                   uint8_t(max_connections));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_start_ap_obj, 1, radio_start_ap);

static ks_obj_t radio_stop_ap(ks_obj_t self) {
    common_hal_wifi_radio_stop_ap(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(radio_stop_ap_obj, radio_stop_ap);

RADIO_READONLY(ap_active, ks_obj_new_bool(common_hal_wifi_radio_get_ap_active(self)));
// A new empty list on each read; the radio is not asked.
RADIO_READONLY(stations_ap, ks_obj_new_list(0, nullptr));

static ks_obj_t radio_start_dhcp(size_t, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_ipv4, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = true}},
        {KS_QSTR_ipv6, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    // Parsed only so that a misspelt keyword raises as it should; neither value is used
    // afterwards.
    ks_arg_parse_all(0, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_start_dhcp_obj, 1, radio_start_dhcp);
// Together with the two below, accepted without effect.
RADIO_METHOD_NOTHING(stop_dhcp);
RADIO_METHOD_NOTHING(start_dhcp_ap);
RADIO_METHOD_NOTHING(stop_dhcp_ap);

// ---- joining -------------------------------------------------------------------------------------------------

static ks_obj_t radio_connect(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // The parsed order is ssid, password, channel, bssid, timeout. Leaving channel out gives 0,
    // which the range check further down lets through.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_ssid, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_password, KS_ARG_OBJ, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_channel, KS_ARG_INT | KS_ARG_KW_ONLY, {.u_int = 0}},
        {KS_QSTR_bssid, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_timeout, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    ks_buffer_info_t ssid;
    ks_get_buffer_raise(vals[0].u_obj, &ssid, KS_BUFFER_READ);
    ks_arg_validate_length_range(ssid.len, 1, 32, KS_QSTR_ssid);
    ks_buffer_info_t password = {nullptr, 0, 'B'};
    if (vals[1].u_obj != KS_OBJ_NULL) {
        ks_get_buffer_raise(vals[1].u_obj, &password, KS_BUFFER_READ);
        // An empty password is treated as none, which is how an open network is joined. Anything
        // longer must meet the same rules as for the access point.
        if (password.len > 0) validate_password(password);
    }
    ks_buffer_info_t bssid = {nullptr, 0, 'B'};
    ks_obj_t bssid_obj = vals[3].u_obj;
    // Left out or None, the address stays null with length 0, so the radio gets no particular
    // access point to look for. Otherwise it must be exactly the six raw bytes, as Network.bssid
    // supplies them; text with colons is longer and is refused.
    if (bssid_obj != KS_OBJ_NULL && bssid_obj != ks_const_none) {
        ks_get_buffer_raise(bssid_obj, &bssid, KS_BUFFER_READ);
        if (bssid.len != 6) ks_raise_ValueError(KS_ERROR_TEXT("Invalid BSSID"));
    }
    // Stays 0 when the timeout is left out or None, so the radio receives those two cases as the
    // same value.
    ks_float_t timeout = 0.0f;
    if (vals[4].u_obj != KS_OBJ_NULL && vals[4].u_obj != ks_const_none) timeout = ks_obj_get_float(vals[4].u_obj);
    ks_int_t channel = vals[2].u_int;
    // Checked before the cast to eight bits, as 256 would otherwise turn into 0 and look like a
    // channel left out.
    if (channel < 0 || channel > 14) ks_raise_ValueError_varg(KS_ERROR_TEXT("%q must be %d-%d"), unsigned(KS_QSTR_channel), 0, 14);
    wifi_radio_error_t error = common_hal_wifi_radio_connect(
        self_of(pos_args[0]), static_cast<const uint8_t *>(ssid.buf), ssid.len, static_cast<const uint8_t *>(password.buf),
        password.len, uint8_t(channel), timeout, static_cast<const uint8_t *>(bssid.buf), bssid.len);
    // Success is the only way to return; every other result becomes a ConnectionError. The raising
    // calls do not come back, which is why no case needs a break. A code without its own message
    // is reported by number.
    switch (error) {
        case WIFI_RADIO_ERROR_NONE: return ks_const_none;
        case WIFI_RADIO_ERROR_NO_AP_FOUND: ks_raise_ConnectionError(KS_ERROR_TEXT("No network with that ssid"));
        case WIFI_RADIO_ERROR_AUTH_FAIL: ks_raise_ConnectionError(KS_ERROR_TEXT("Authentication failure"));
        default: ks_raise_msg_varg(&ks_type_ConnectionError, KS_ERROR_TEXT("Unknown failure %d"), int(error));
    }
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_connect_obj, 1, radio_connect);

RADIO_READONLY(connected, ks_obj_new_bool(common_hal_wifi_radio_get_connected(self)));
RADIO_READONLY(ap_info, common_hal_wifi_radio_get_ap_info(self));

// ---- addresses ---------------------------------------------------------------------------------------------------

RADIO_READONLY(ipv4_address, common_hal_wifi_radio_get_ipv4(self, false, 0));
// One function serves all the address properties. The flag chooses the station (false) or the
// access point (true), and the number chooses the field: 0 address, 1 subnet, 2 gateway, 3 DNS
// server.
RADIO_READONLY(ipv4_subnet, common_hal_wifi_radio_get_ipv4(self, false, 1));
RADIO_READONLY(ipv4_gateway, common_hal_wifi_radio_get_ipv4(self, false, 2));
RADIO_READONLY(ipv4_address_ap, common_hal_wifi_radio_get_ipv4(self, true, 0));
RADIO_READONLY(ipv4_subnet_ap, common_hal_wifi_radio_get_ipv4(self, true, 1));
RADIO_READONLY(ipv4_gateway_ap, common_hal_wifi_radio_get_ipv4(self, true, 2));

RADIO_GETTER(ipv4_dns, common_hal_wifi_radio_get_ipv4(self, false, 3));
// Assignment is accepted and ignored, so the getter goes on reporting what the radio says.
static ks_obj_t radio_set_ipv4_dns(ks_obj_t, ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_ipv4_dns_obj, radio_set_ipv4_dns);
static KS_DEFINE_CONST_PROPERTY_GETSET(radio_ipv4_dns_obj, &radio_get_ipv4_dns_obj, &radio_set_ipv4_dns_obj);

// The address as a one-string tuple, or None without one.
static ks_obj_t addresses_of(ks_obj_t address) {
    // Passes None through, so the property tells "no address" apart from a tuple with an address
    // in it.
    if (address == ks_const_none) return ks_const_none;
    size_t len;
    // The address object keeps its bytes in another Python object, from which the raw data is
    // fetched. Four bytes must be there, as b[0] to b[3] are read without looking at len.
    const uint8_t *b = ks_obj_str_get_data(KS_OBJ_TO_PTR<ipaddress_ipv4address_obj_t>(address)->ip_bytes, &len);
    // Four numbers of up to three digits and three dots make 15 characters, and the closing zero
    // fills the 16.
    char dotted[16];
    snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    ks_obj_t text = ks_obj_new_str(dotted, strlen(dotted));
    return ks_obj_new_tuple(1, &text);
}
RADIO_READONLY(addresses, addresses_of(common_hal_wifi_radio_get_ipv4(self, false, 0)));
RADIO_READONLY(addresses_ap, addresses_of(common_hal_wifi_radio_get_ipv4(self, true, 0)));

// Always an empty tuple, unlike ipv4_dns, which asks the radio.
RADIO_GETTER(dns, ks_obj_new_tuple(0, nullptr));
static ks_obj_t radio_set_dns(ks_obj_t, ks_obj_t) { return ks_const_none; }
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_dns_obj, radio_set_dns);
static KS_DEFINE_CONST_PROPERTY_GETSET(radio_dns_obj, &radio_get_dns_obj, &radio_set_dns_obj);

// The mode reads as unknown at all times, since nothing in the setter is stored.
RADIO_GETTER(power_management, qln_enum_find(&wifi_power_management_type, POWER_MANAGEMENT_UNKNOWN));
static ks_obj_t radio_set_power_management(ks_obj_t, ks_obj_t value) {
    int mode = qln_enum_value(&wifi_power_management_type, value, KS_QSTR_power_management);
    // UNKNOWN is a proper member of the enum but only describes a state, so it cannot be asked
    // for. Any other member is accepted and has no effect.
    if (mode == POWER_MANAGEMENT_UNKNOWN) ks_arg_error_invalid(KS_QSTR_power_management);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(radio_set_power_management_obj, radio_set_power_management);
static KS_DEFINE_CONST_PROPERTY_GETSET(radio_power_management_obj, &radio_get_power_management_obj,
                                       &radio_set_power_management_obj);

// Checks that the required keywords are present and that no unknown one is given, and then
// returns; the addresses themselves are neither examined nor applied.
static ks_obj_t radio_set_ipv4_address(size_t, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_ipv4, KS_ARG_OBJ | KS_ARG_REQUIRED | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_netmask, KS_ARG_OBJ | KS_ARG_REQUIRED | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_gateway, KS_ARG_OBJ | KS_ARG_REQUIRED | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_ipv4_dns, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(0, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_set_ipv4_address_obj, 1, radio_set_ipv4_address);

// The access point's counterpart, which has no ipv4_dns keyword, so passing one raises.
static ks_obj_t radio_set_ipv4_address_ap(size_t, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_ipv4, KS_ARG_OBJ | KS_ARG_REQUIRED | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_netmask, KS_ARG_OBJ | KS_ARG_REQUIRED | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_gateway, KS_ARG_OBJ | KS_ARG_REQUIRED | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(0, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_set_ipv4_address_ap_obj, 1, radio_set_ipv4_address_ap);

static ks_obj_t radio_ping(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_ip, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_timeout, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = KS_OBJ_NULL}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // Half a second when the timeout is left out or None, where connect uses 0.
    ks_float_t timeout = 0.5f;
    if (vals[1].u_obj != KS_OBJ_NULL && vals[1].u_obj != ks_const_none) timeout = ks_obj_get_float(vals[1].u_obj);
    ks_float_t rtt = common_hal_wifi_radio_ping(self_of(pos_args[0]), vals[0].u_obj, timeout);
    // A negative time is the radio's sign that there was no answer, and Python gets None for it.
    // Zero counts as a real reply, so callers should compare with None and not test for truth.
    return rtt < 0 ? ks_const_none : ks_obj_new_float(rtt);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(radio_ping_obj, 1, radio_ping);

// Every attribute Python can see is listed here; a getter or method generated by the macros stays
// out of reach until it has an entry.
static const ks_rom_map_elem_t radio_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_enabled), KS_ROM_PTR(&radio_enabled_obj)},
    {KS_ROM_QSTR(KS_QSTR_hostname), KS_ROM_PTR(&radio_hostname_obj)},
    {KS_ROM_QSTR(KS_QSTR_mac_address), KS_ROM_PTR(&radio_mac_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_mac_address_ap), KS_ROM_PTR(&radio_mac_address_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_tx_power), KS_ROM_PTR(&radio_tx_power_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_scanning_networks), KS_ROM_PTR(&radio_start_scanning_networks_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_scanning_networks), KS_ROM_PTR(&radio_stop_scanning_networks_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_station), KS_ROM_PTR(&radio_start_station_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_station), KS_ROM_PTR(&radio_stop_station_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_ap), KS_ROM_PTR(&radio_start_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_ap), KS_ROM_PTR(&radio_stop_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_ap_active), KS_ROM_PTR(&radio_ap_active_obj)},
    {KS_ROM_QSTR(KS_QSTR_stations_ap), KS_ROM_PTR(&radio_stations_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_dhcp), KS_ROM_PTR(&radio_start_dhcp_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_dhcp), KS_ROM_PTR(&radio_stop_dhcp_obj)},
    {KS_ROM_QSTR(KS_QSTR_start_dhcp_ap), KS_ROM_PTR(&radio_start_dhcp_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_stop_dhcp_ap), KS_ROM_PTR(&radio_stop_dhcp_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_connect), KS_ROM_PTR(&radio_connect_obj)},
    {KS_ROM_QSTR(KS_QSTR_connected), KS_ROM_PTR(&radio_connected_obj)},
    {KS_ROM_QSTR(KS_QSTR_ap_info), KS_ROM_PTR(&radio_ap_info_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_dns), KS_ROM_PTR(&radio_ipv4_dns_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_gateway), KS_ROM_PTR(&radio_ipv4_gateway_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_gateway_ap), KS_ROM_PTR(&radio_ipv4_gateway_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_subnet), KS_ROM_PTR(&radio_ipv4_subnet_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_subnet_ap), KS_ROM_PTR(&radio_ipv4_subnet_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_address), KS_ROM_PTR(&radio_ipv4_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_ipv4_address_ap), KS_ROM_PTR(&radio_ipv4_address_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_power_management), KS_ROM_PTR(&radio_power_management_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_ipv4_address), KS_ROM_PTR(&radio_set_ipv4_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_ipv4_address_ap), KS_ROM_PTR(&radio_set_ipv4_address_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_addresses), KS_ROM_PTR(&radio_addresses_obj)},
    {KS_ROM_QSTR(KS_QSTR_addresses_ap), KS_ROM_PTR(&radio_addresses_ap_obj)},
    {KS_ROM_QSTR(KS_QSTR_dns), KS_ROM_PTR(&radio_dns_obj)},
    {KS_ROM_QSTR(KS_QSTR_ping), KS_ROM_PTR(&radio_ping_obj)},
};
static KS_DEFINE_CONST_DICT(radio_locals_dict, radio_locals_table);

// Without a make_new slot, programs cannot build a Radio of their own and have to use one the
// firmware provides.
KS_DEFINE_CONST_OBJ_TYPE(wifi_radio_type, KS_QSTR_Radio, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::locals_dict(&radio_locals_dict));
