// The ipaddress module: IPv4 addresses.
#include "py/modules.h"
#include "py/objfun.h"
#include "shared-bindings/ipaddress/IPv4Address.h"

// Publishes the ipaddress module as a constant table holding the IPv4Address type and
// ip_address(), a thin wrapper over the conversion the type's constructor also uses, so both read
// ints and strings alike.
static ks_obj_t ipaddress_ip_address_fun(ks_obj_t obj) { return ipaddress_ip_address(obj); }
static KS_DEFINE_CONST_FUN_OBJ_1(ipaddress_ip_address_obj, ipaddress_ip_address_fun);

static const ks_rom_map_elem_t ipaddress_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_ipaddress)},
    {KS_ROM_QSTR(KS_QSTR_ip_address), KS_ROM_PTR(&ipaddress_ip_address_obj)},
    {KS_ROM_QSTR(KS_QSTR_IPv4Address), KS_ROM_PTR(&ipaddress_ipv4address_type)},
};
static KS_DEFINE_CONST_DICT(ipaddress_globals, ipaddress_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_ipaddress, ipaddress_globals);
