// ssl.SSLContext: what a TLS connection trusts (the built-in bundle, a CA text, or nothing when
// verification is explicitly off), whether it checks the server's name, and an own
// certificate chain and key.
#pragma once

#include "py/obj.h"

enum : int { SSL_CERT_NONE = 0, SSL_CERT_OPTIONAL = 1, SSL_CERT_REQUIRED = 2 };

struct ssl_sslcontext_obj_t {
    ks_obj_base_t base;
    bool check_name;          // check the server's certificate against server_hostname
    bool use_global_ca_store; // the bundle is the trust source
    uint8_t verify_mode;      // SSL_CERT_*
    ks_obj_t cadata;          // the CA text (str) from load_verify_locations, or null
    ks_obj_t cert;            // the own certificate chain file's contents (bytes), or null
    ks_obj_t key;             // the private key file's contents (bytes), or null
};

extern const ks_obj_type_t ssl_sslcontext_type;

void common_hal_ssl_sslcontext_construct(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_load_verify_locations(ssl_sslcontext_obj_t *self, ks_obj_t cadata);
void common_hal_ssl_sslcontext_set_default_verify_paths(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_load_cert_chain(ssl_sslcontext_obj_t *self, ks_obj_t cert, ks_obj_t key);
bool common_hal_ssl_sslcontext_get_check_hostname(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_set_check_hostname(ssl_sslcontext_obj_t *self, bool value);
int common_hal_ssl_sslcontext_get_verify_mode(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_set_verify_mode(ssl_sslcontext_obj_t *self, int mode);
// A new SSLSocket over `sock` (the handshake comes with connect or accept).
ks_obj_t common_hal_ssl_sslcontext_wrap_socket(ssl_sslcontext_obj_t *self, ks_obj_t sock, bool server_side,
                                               const char *server_hostname);
