// socketpool.SocketPool: socket(), getaddrinfo(), gaierror and the constants.
#include "shared-bindings/socketpool/SocketPool.h"

#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/socketpool/Socket.h"

// Creates the pool object and, through it, sockets and address lookups. Each method unpacks its
// Python arguments into plain integers and strings and passes them to the port's socket layer,
// which does the network work and raises on failure. The constants and the gaierror type sit in
// the same table as the methods, so a program reaches them all through the pool, without a
// separate import.
static ks_obj_t socketpool_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *args) {
    ks_arg_check_num(n_args, n_kw, 1, 1, false);
    socketpool_socketpool_obj_t *self = ks_obj_malloc<socketpool_socketpool_obj_t>(type);
    // Raises ValueError if the argument is not wifi.radio. The new object is then simply left to
    // the collector, as nothing refers to it yet.
    common_hal_socketpool_socketpool_construct(self, args[0]);
    return KS_OBJ_FROM_PTR(self);
}

static ks_obj_t socketpool_socket(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_family, KS_ARG_INT, {.u_int = SOCKETPOOL_AF_INET}},
        {KS_QSTR_type, KS_ARG_INT, {.u_int = SOCKETPOOL_SOCK_STREAM}},
        {KS_QSTR_proto, KS_ARG_INT, {.u_int = SOCKETPOOL_IPPROTO_IP}},
    };
    // Sized from the table so the two stay in step; the indexes below follow the table's order and
    // must be changed with it.
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    // The first positional argument is the pool itself, so it is skipped here and picked up
    // separately below.
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    socketpool_socketpool_obj_t *self = KS_OBJ_TO_PTR<socketpool_socketpool_obj_t>(pos_args[0]);
    // Called without arguments this gives an IPv4 stream socket. A family other than AF_INET
    // raises NotImplementedError, although AF_INET6 is offered as a constant.
    return KS_OBJ_FROM_PTR(
        common_hal_socketpool_socket(self, int(vals[0].u_int), int(vals[1].u_int), int(vals[2].u_int)));
}
static KS_DEFINE_CONST_FUN_OBJ_KW(socketpool_socket_obj, 1, socketpool_socket);

static ks_obj_t socketpool_getaddrinfo(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    // The optional values default to 0, unlike in socket(). No AF_ or SOCK_ constant of the pool
    // is 0, so an omitted family or type stays distinct from a chosen one.
    static const ks_arg_t allowed[] = {
        {KS_QSTR_host, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_port, KS_ARG_INT | KS_ARG_REQUIRED, {.u_int = 0}},
        {KS_QSTR_family, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_type, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_proto, KS_ARG_INT, {.u_int = 0}},
        {KS_QSTR_flags, KS_ARG_INT, {.u_int = 0}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    const char *host = ks_obj_str_get_str(vals[0].u_obj);
    // Checked before the lookup starts, so -1 or 65536 raises ValueError without any name being
    // resolved.
    int port = socketpool_validate_port(vals[1].u_int);
    return common_hal_socketpool_getaddrinfo_raise(KS_OBJ_TO_PTR<socketpool_socketpool_obj_t>(pos_args[0]), host, port,
                                                   int(vals[2].u_int), int(vals[3].u_int), int(vals[4].u_int),
                                                   int(vals[5].u_int));
}
// The minimum of three counts the pool, the host and the port; the other four arguments may be
// left out.
static KS_DEFINE_CONST_FUN_OBJ_KW(socketpool_getaddrinfo_obj, 3, socketpool_getaddrinfo);

// Having gaierror here lets a program write an except clause with pool.gaierror around a lookup.
static const ks_rom_map_elem_t socketpool_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_socket), KS_ROM_PTR(&socketpool_socket_obj)},
    {KS_ROM_QSTR(KS_QSTR_getaddrinfo), KS_ROM_PTR(&socketpool_getaddrinfo_obj)},
    {KS_ROM_QSTR(KS_QSTR_gaierror), KS_ROM_PTR(&ks_type_gaierror)},
    {KS_ROM_QSTR(KS_QSTR_AF_INET), KS_ROM_INT(SOCKETPOOL_AF_INET)},
    {KS_ROM_QSTR(KS_QSTR_AF_INET6), KS_ROM_INT(SOCKETPOOL_AF_INET6)},
    {KS_ROM_QSTR(KS_QSTR_SOCK_STREAM), KS_ROM_INT(SOCKETPOOL_SOCK_STREAM)},
    {KS_ROM_QSTR(KS_QSTR_SOCK_DGRAM), KS_ROM_INT(SOCKETPOOL_SOCK_DGRAM)},
    {KS_ROM_QSTR(KS_QSTR_SOCK_RAW), KS_ROM_INT(SOCKETPOOL_SOCK_RAW)},
    {KS_ROM_QSTR(KS_QSTR_SOL_SOCKET), KS_ROM_INT(SOCKETPOOL_SOL_SOCKET)},
    {KS_ROM_QSTR(KS_QSTR_SO_REUSEADDR), KS_ROM_INT(SOCKETPOOL_SO_REUSEADDR)},
    {KS_ROM_QSTR(KS_QSTR_TCP_NODELAY), KS_ROM_INT(SOCKETPOOL_TCP_NODELAY)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_IP), KS_ROM_INT(SOCKETPOOL_IPPROTO_IP)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_ICMP), KS_ROM_INT(SOCKETPOOL_IPPROTO_ICMP)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_TCP), KS_ROM_INT(SOCKETPOOL_IPPROTO_TCP)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_UDP), KS_ROM_INT(SOCKETPOOL_IPPROTO_UDP)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_IPV6), KS_ROM_INT(SOCKETPOOL_IPPROTO_IPV6)},
    {KS_ROM_QSTR(KS_QSTR_IPPROTO_RAW), KS_ROM_INT(SOCKETPOOL_IPPROTO_RAW)},
    {KS_ROM_QSTR(KS_QSTR_IP_MULTICAST_TTL), KS_ROM_INT(SOCKETPOOL_IP_MULTICAST_TTL)},
    {KS_ROM_QSTR(KS_QSTR_EAI_NONAME), KS_ROM_INT(SOCKETPOOL_EAI_NONAME)},
};
static KS_DEFINE_CONST_DICT(socketpool_locals_dict, socketpool_locals_table);

KS_DEFINE_CONST_OBJ_TYPE(socketpool_socketpool_type, KS_QSTR_SocketPool, KS_TYPE_FLAG_NONE,
                         ks_slot::make_new(socketpool_make_new), ks_slot::locals_dict(&socketpool_locals_dict));
