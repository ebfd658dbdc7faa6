// The ssl module: TLS contexts and sockets over Mbed TLS.
#include "py/modules.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLContext.h"

// Exports the certificate modes, the context type and a factory that allocates a context and runs
// its constructor before handing it out.
static ks_obj_t ssl_create_default_context(void) {
    ssl_sslcontext_obj_t *self = ks_obj_malloc<ssl_sslcontext_obj_t>(&ssl_sslcontext_type);
    common_hal_ssl_sslcontext_construct(self);
    return KS_OBJ_FROM_PTR(self);
}
static KS_DEFINE_CONST_FUN_OBJ_0(ssl_create_default_context_obj, ssl_create_default_context);

// SSLSocket has no entry here, so scripts do not get its type from the module by name and meet
// sockets only as objects returned by other calls.
static const ks_rom_map_elem_t ssl_globals_table[] = {
    {KS_ROM_QSTR(KS_QSTR___name__), KS_ROM_QSTR(KS_QSTR_ssl)},
    {KS_ROM_QSTR(KS_QSTR_create_default_context), KS_ROM_PTR(&ssl_create_default_context_obj)},
    {KS_ROM_QSTR(KS_QSTR_SSLContext), KS_ROM_PTR(&ssl_sslcontext_type)},
    {KS_ROM_QSTR(KS_QSTR_CERT_NONE), KS_ROM_INT(SSL_CERT_NONE)},
    {KS_ROM_QSTR(KS_QSTR_CERT_OPTIONAL), KS_ROM_INT(SSL_CERT_OPTIONAL)},
    {KS_ROM_QSTR(KS_QSTR_CERT_REQUIRED), KS_ROM_INT(SSL_CERT_REQUIRED)},
};
static KS_DEFINE_CONST_DICT(ssl_globals, ssl_globals_table);
KS_DEFINE_CONST_MODULE(ks_module_ssl, ssl_globals);
