// The socketpool module: sockets over the radio's network stack.
#include "py/modules.h"
#include "shared-bindings/socketpool/Socket.h"
#include "shared-bindings/socketpool/SocketPool.h"

// Publishes the two types as module globals: SocketPool is called to make a pool, while Socket has
// no constructor and serves for checks such as isinstance.
static const ks_rom_map_elem_t socketpool_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_socketpool)},
    {KS_ROM_QSTR(KS_QSTR_SocketPool), KS_ROM_PTR(&socketpool_socketpool_type)},
    {KS_ROM_QSTR(KS_QSTR_Socket), KS_ROM_PTR(&socketpool_socket_type)},
};
static KS_DEFINE_CONST_DICT(socketpool_globals, socketpool_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_socketpool, socketpool_globals);
