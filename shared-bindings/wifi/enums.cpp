// wifi.AuthMode, wifi.PowerManagement and wifi.Packet: members with numbers, printed with the
// module's name.
#include "shared-bindings/wifi/enums.h"

#include "py/objtype.h"

static void wifi_enum_print(const ks_print_t *print, ks_obj_t o, ks_print_kind_t kind) {
    qln_enum_obj_print_helper(KS_QSTR_wifi, print, o, kind);
}


static const qln_enum_obj_t authmode_OPEN = QLN_ENUM_MEMBER(wifi_authmode_type, 1, KS_QSTR_OPEN);
static const qln_enum_obj_t authmode_WEP = QLN_ENUM_MEMBER(wifi_authmode_type, 2, KS_QSTR_WEP);
static const qln_enum_obj_t authmode_WPA = QLN_ENUM_MEMBER(wifi_authmode_type, 4, KS_QSTR_WPA);
static const qln_enum_obj_t authmode_WPA2 = QLN_ENUM_MEMBER(wifi_authmode_type, 8, KS_QSTR_WPA2);
static const qln_enum_obj_t authmode_WPA3 = QLN_ENUM_MEMBER(wifi_authmode_type, 16, KS_QSTR_WPA3);
static const qln_enum_obj_t authmode_PSK = QLN_ENUM_MEMBER(wifi_authmode_type, 32, KS_QSTR_PSK);
static const qln_enum_obj_t authmode_ENTERPRISE = QLN_ENUM_MEMBER(wifi_authmode_type, 64, KS_QSTR_ENTERPRISE);
static const ks_rom_map_elem_t authmode_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_OPEN), KS_ROM_PTR(&authmode_OPEN)},
    {KS_ROM_QSTR(KS_QSTR_WEP), KS_ROM_PTR(&authmode_WEP)},
    {KS_ROM_QSTR(KS_QSTR_WPA), KS_ROM_PTR(&authmode_WPA)},
    {KS_ROM_QSTR(KS_QSTR_WPA2), KS_ROM_PTR(&authmode_WPA2)},
    {KS_ROM_QSTR(KS_QSTR_WPA3), KS_ROM_PTR(&authmode_WPA3)},
    {KS_ROM_QSTR(KS_QSTR_PSK), KS_ROM_PTR(&authmode_PSK)},
    {KS_ROM_QSTR(KS_QSTR_ENTERPRISE), KS_ROM_PTR(&authmode_ENTERPRISE)},
};
static KS_DEFINE_CONST_DICT(authmode_locals_dict, authmode_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wifi_authmode_type, KS_QSTR_AuthMode, KS_TYPE_FLAG_NONE, ks_slot::print(wifi_enum_print),
                         ks_slot::locals_dict(&authmode_locals_dict));

static const qln_enum_obj_t power_NONE = QLN_ENUM_MEMBER(wifi_power_management_type, 0, KS_QSTR_NONE);
static const qln_enum_obj_t power_MIN = QLN_ENUM_MEMBER(wifi_power_management_type, 1, KS_QSTR_MIN);
static const qln_enum_obj_t power_MAX = QLN_ENUM_MEMBER(wifi_power_management_type, 2, KS_QSTR_MAX);
static const qln_enum_obj_t power_UNKNOWN = QLN_ENUM_MEMBER(wifi_power_management_type, 3, KS_QSTR_UNKNOWN);
static const ks_rom_map_elem_t power_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_NONE), KS_ROM_PTR(&power_NONE)},
    {KS_ROM_QSTR(KS_QSTR_MIN), KS_ROM_PTR(&power_MIN)},
    {KS_ROM_QSTR(KS_QSTR_MAX), KS_ROM_PTR(&power_MAX)},
    {KS_ROM_QSTR(KS_QSTR_UNKNOWN), KS_ROM_PTR(&power_UNKNOWN)},
};
static KS_DEFINE_CONST_DICT(power_locals_dict, power_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wifi_power_management_type, KS_QSTR_PowerManagement, KS_TYPE_FLAG_NONE, ks_slot::print(wifi_enum_print),
                         ks_slot::locals_dict(&power_locals_dict));

static const qln_enum_obj_t packet_CH = QLN_ENUM_MEMBER(wifi_packet_type, 0, KS_QSTR_CH);
static const qln_enum_obj_t packet_LEN = QLN_ENUM_MEMBER(wifi_packet_type, 1, KS_QSTR_LEN);
static const qln_enum_obj_t packet_RAW = QLN_ENUM_MEMBER(wifi_packet_type, 2, KS_QSTR_RAW);
static const qln_enum_obj_t packet_RSSI = QLN_ENUM_MEMBER(wifi_packet_type, 3, KS_QSTR_RSSI);
static const ks_rom_map_elem_t packet_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_CH), KS_ROM_PTR(&packet_CH)},
    {KS_ROM_QSTR(KS_QSTR_LEN), KS_ROM_PTR(&packet_LEN)},
    {KS_ROM_QSTR(KS_QSTR_RAW), KS_ROM_PTR(&packet_RAW)},
    {KS_ROM_QSTR(KS_QSTR_RSSI), KS_ROM_PTR(&packet_RSSI)},
};
static KS_DEFINE_CONST_DICT(packet_locals_dict, packet_locals_table);
KS_DEFINE_CONST_OBJ_TYPE(wifi_packet_type, KS_QSTR_Packet, KS_TYPE_FLAG_NONE, ks_slot::print(wifi_enum_print),
                         ks_slot::locals_dict(&packet_locals_dict));
