// The wifi module: the radio, its networks, the packet monitor and the enumerations. Importing
// it starts the radio for the program.
#include "py/modules.h"
#include "py/objnamedtuple.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Monitor.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/enums.h"

static ks_obj_t wifi___init__(void) {
    common_hal_wifi_init(true);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_0(wifi___init___obj, wifi___init__);

static KS_DEFINE_CONST_NAMEDTUPLE_TYPE(wifi_station_type, KS_QSTR_WifiRadioStation, 3, KS_QSTR_mac_address,
                                       KS_QSTR_rssi, KS_QSTR_ipv4_address);

static const ks_rom_map_elem_t wifi_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_wifi)},
    {KS_ROM_QSTR(KS_QSTR___init__), KS_ROM_PTR(&wifi___init___obj)},
    {KS_ROM_QSTR(KS_QSTR_AuthMode), KS_ROM_PTR(&wifi_authmode_type)},
    {KS_ROM_QSTR(KS_QSTR_Monitor), KS_ROM_PTR(&wifi_monitor_type)},
    {KS_ROM_QSTR(KS_QSTR_Network), KS_ROM_PTR(&wifi_network_type)},
    {KS_ROM_QSTR(KS_QSTR_Packet), KS_ROM_PTR(&wifi_packet_type)},
    {KS_ROM_QSTR(KS_QSTR_PowerManagement), KS_ROM_PTR(&wifi_power_management_type)},
    {KS_ROM_QSTR(KS_QSTR_Radio), KS_ROM_PTR(&wifi_radio_type)},
    {KS_ROM_QSTR(KS_QSTR_Station), KS_ROM_PTR(&wifi_station_type)},
    {KS_ROM_QSTR(KS_QSTR_radio), KS_ROM_PTR(&common_hal_wifi_radio_obj)},
};
static KS_DEFINE_CONST_DICT(wifi_globals, wifi_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_wifi, wifi_globals);
