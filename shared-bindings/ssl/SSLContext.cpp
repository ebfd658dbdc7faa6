// ssl.SSLContext: the bindings.
#include "shared-bindings/ssl/SSLContext.h"

#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/seam.h"
#include "shared-bindings/ssl/SSLSocket.h"

// Lets Python configure a TLS context and wrap sockets with it. The methods check and convert
// their arguments, read certificate files where names are given, and leave storage and TLS work to
// the common_hal functions. Trust, name checking and the own certificate are state of the context,
// so a program normally sets them before it calls wrap_socket(), which returns the TLS socket.
static ssl_sslcontext_obj_t *self_of(ks_obj_t o) { return KS_OBJ_TO_PTR<ssl_sslcontext_obj_t>(o); }

static ks_obj_t sslcontext_make_new(const ks_obj_type_t *type, size_t n_args, size_t n_kw, const ks_obj_t *) {
    // One positional argument is accepted but its value is not used; keywords are refused.
    ks_arg_check_num(n_args, n_kw, 0, 1, false);
    ssl_sslcontext_obj_t *self = ks_obj_malloc<ssl_sslcontext_obj_t>(type);
    common_hal_ssl_sslcontext_construct(self);
    return KS_OBJ_FROM_PTR(self);
}

// A file's whole contents as bytes, through the board's own open().
static ks_obj_t read_file(ks_obj_t name) {
    // Binary mode makes read() return bytes, with no text decoding of the certificate or key.
    ks_obj_t args[2] = {name, KS_OBJ_NEW_QSTR(KS_QSTR_rb)};
    ks_obj_t file = ks_call_function_n_kw(KS_OBJ_FROM_PTR(&ks_vfs_open_obj), 2, 0, args);
    // Holds the method and the object it is bound to, as the call functions expect. It is filled
    // again for close once read has finished.
    ks_obj_t method[2];
    ks_load_method(file, KS_QSTR_read, method);
    // The whole file is held in memory as one object, which stays valid after the file is closed.
    ks_obj_t data = ks_call_method_n_kw(0, 0, method);
    ks_load_method(file, KS_QSTR_close, method);
    ks_call_method_n_kw(0, 0, method);
    return data;
}

static ks_obj_t sslcontext_load_cert_chain(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_certfile, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_keyfile, KS_ARG_OBJ, {.u_obj = ks_const_none}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // Both files are read before the context is touched, so a name that cannot be opened leaves
    // the earlier certificate and key in place.
    ks_obj_t cert = read_file(vals[0].u_obj);
    // Without a keyfile the certfile must contain the private key as well. It is read once, and
    // the same object is passed for both.
    ks_obj_t key = vals[1].u_obj == ks_const_none ? cert : read_file(vals[1].u_obj);
    common_hal_ssl_sslcontext_load_cert_chain(self_of(pos_args[0]), cert, key);
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_KW(sslcontext_load_cert_chain_obj, 2, sslcontext_load_cert_chain);

static ks_obj_t sslcontext_load_verify_locations(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_cafile, KS_ARG_OBJ, {.u_obj = ks_const_none}},
        {KS_QSTR_capath, KS_ARG_OBJ, {.u_obj = ks_const_none}},
        {KS_QSTR_cadata, KS_ARG_OBJ, {.u_obj = ks_const_none}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // cafile and capath are known names only so that they can be refused clearly: any value but
    // None raises NotImplementedError carrying the argument's name.
    if (vals[0].u_obj != ks_const_none) ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q"), unsigned(KS_QSTR_cafile));
    if (vals[1].u_obj != ks_const_none) ks_raise_NotImplementedError_varg(KS_ERROR_TEXT("%q"), unsigned(KS_QSTR_capath));
    // The default None is not a string either, so a call without cadata ends here with TypeError,
    // as does one that passes bytes.
    if (!ks_obj_is_str(vals[2].u_obj)) ks_raise_TypeError(KS_ERROR_TEXT("cadata must be a str of PEM certificates"));
    common_hal_ssl_sslcontext_load_verify_locations(self_of(pos_args[0]), vals[2].u_obj);
    return ks_const_none;
}
// Only the context itself is required at this level, which leaves a missing cadata to the check
// inside the method.
static KS_DEFINE_CONST_FUN_OBJ_KW(sslcontext_load_verify_locations_obj, 1, sslcontext_load_verify_locations);

static ks_obj_t sslcontext_set_default_verify_paths(ks_obj_t self) {
    common_hal_ssl_sslcontext_set_default_verify_paths(self_of(self));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslcontext_set_default_verify_paths_obj, sslcontext_set_default_verify_paths);

static ks_obj_t sslcontext_get_check_hostname(ks_obj_t self) {
    return ks_obj_new_bool(common_hal_ssl_sslcontext_get_check_hostname(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslcontext_get_check_hostname_obj, sslcontext_get_check_hostname);
static ks_obj_t sslcontext_set_check_hostname(ks_obj_t self, ks_obj_t value) {
    // Any Python value is accepted and reduced to its truth, so 1 and True have the same effect.
    common_hal_ssl_sslcontext_set_check_hostname(self_of(self), ks_obj_is_true(value));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslcontext_set_check_hostname_obj, sslcontext_set_check_hostname);
// Pairing the two functions makes check_hostname a plain attribute for Python: reading it calls
// the getter and assigning it calls the setter.
static KS_DEFINE_CONST_PROPERTY_GETSET(sslcontext_check_hostname_obj, &sslcontext_get_check_hostname_obj,
                                       &sslcontext_set_check_hostname_obj);

static ks_obj_t sslcontext_get_verify_mode(ks_obj_t self) {
    return KS_OBJ_NEW_SMALL_INT(common_hal_ssl_sslcontext_get_verify_mode(self_of(self)));
}
static KS_DEFINE_CONST_FUN_OBJ_1(sslcontext_get_verify_mode_obj, sslcontext_get_verify_mode);
static ks_obj_t sslcontext_set_verify_mode(ks_obj_t self, ks_obj_t value) {
    ks_int_t mode = ks_obj_get_int(value);
    // Compared at full width before the value is narrowed to int, so a large number cannot wrap
    // into the range. 0, 1 and 2 pass; 3 or -1 raises ValueError and leaves the mode as it was.
    if (mode != SSL_CERT_NONE && mode != SSL_CERT_OPTIONAL && mode != SSL_CERT_REQUIRED) {
        ks_raise_ValueError(KS_ERROR_TEXT("invalid value for verify_mode"));
    }
    common_hal_ssl_sslcontext_set_verify_mode(self_of(self), int(mode));
    return ks_const_none;
}
static KS_DEFINE_CONST_FUN_OBJ_2(sslcontext_set_verify_mode_obj, sslcontext_set_verify_mode);
static KS_DEFINE_CONST_PROPERTY_GETSET(sslcontext_verify_mode_obj, &sslcontext_get_verify_mode_obj,
                                       &sslcontext_set_verify_mode_obj);

// The socket may be given by position, but server_side and server_hostname must be named. The
// defaults describe a client without a server name.
static ks_obj_t sslcontext_wrap_socket(size_t n_args, const ks_obj_t *pos_args, ks_map_t *kw_args) {
    static const ks_arg_t allowed[] = {
        {KS_QSTR_sock, KS_ARG_OBJ | KS_ARG_REQUIRED, {.u_obj = KS_OBJ_NULL}},
        {KS_QSTR_server_side, KS_ARG_BOOL | KS_ARG_KW_ONLY, {.u_bool = false}},
        {KS_QSTR_server_hostname, KS_ARG_OBJ | KS_ARG_KW_ONLY, {.u_obj = ks_const_none}},
    };
    ks_arg_val_t vals[KS_ARRAY_SIZE(allowed)];
    ks_arg_parse_all(n_args - 1, pos_args + 1, kw_args, KS_ARRAY_SIZE(allowed), allowed, vals);
    // Null stands for no name given, which is how the check below and the wrapping call tell the
    // two cases apart.
    const char *hostname = nullptr;
    // Borrowed from the Python string, which the caller's arguments keep alive during this call;
    // code that needs the name later must keep its own copy or a reference.
    if (vals[2].u_obj != ks_const_none) hostname = ks_obj_str_get_str(vals[2].u_obj);
    bool server_side = vals[1].u_bool;
    // The name is the one a client expects of its server, so it has no meaning on the server side.
    // The combination is refused before the socket is wrapped.
    if (server_side && hostname) ks_raise_ValueError(KS_ERROR_TEXT("Server side context cannot have hostname"));
    return common_hal_ssl_sslcontext_wrap_socket(self_of(pos_args[0]), vals[0].u_obj, server_side, hostname);
}
static KS_DEFINE_CONST_FUN_OBJ_KW(sslcontext_wrap_socket_obj, 2, sslcontext_wrap_socket);

static const ks_rom_map_elem_t sslcontext_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_load_cert_chain), KS_ROM_PTR(&sslcontext_load_cert_chain_obj)},
    {KS_ROM_QSTR(KS_QSTR_load_verify_locations), KS_ROM_PTR(&sslcontext_load_verify_locations_obj)},
    {KS_ROM_QSTR(KS_QSTR_set_default_verify_paths), KS_ROM_PTR(&sslcontext_set_default_verify_paths_obj)},
    {KS_ROM_QSTR(KS_QSTR_check_hostname), KS_ROM_PTR(&sslcontext_check_hostname_obj)},
    {KS_ROM_QSTR(KS_QSTR_verify_mode), KS_ROM_PTR(&sslcontext_verify_mode_obj)},
    {KS_ROM_QSTR(KS_QSTR_wrap_socket), KS_ROM_PTR(&sslcontext_wrap_socket_obj)},
};
static KS_DEFINE_CONST_DICT(sslcontext_locals_dict, sslcontext_locals_table);

// The accessor flag is needed for check_hostname and verify_mode, the two properties in the table;
// the other entries are ordinary methods.
KS_DEFINE_CONST_OBJ_TYPE(ssl_sslcontext_type, KS_QSTR_SSLContext, KS_TYPE_FLAG_SPECIAL_ACCESSORS,
                         ks_slot::make_new(sslcontext_make_new), ks_slot::locals_dict(&sslcontext_locals_dict));
