// ssl.SSLSocket: one TLS connection of Mbed TLS over any stream socket object, which it reaches
// only through that object's methods (loaded once, at wrapping) with memoryviews, so socket
// errors keep their numbers through the TLS layer.
#pragma once

#include "mbedtls/pk.h"
#include "mbedtls/ssl.h"
#include "mbedtls/x509_crt.h"
#include "py/obj.h"
#include "shared-bindings/ssl/SSLContext.h"

struct ssl_sslsocket_obj_t {
    ks_obj_base_t base;
    ks_obj_t sock_obj;
    ssl_sslcontext_obj_t *ssl_context;
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config conf;
    mbedtls_x509_crt cacert;
    mbedtls_x509_crt cert;
    mbedtls_pk_context pkey;
    uintptr_t poll_mask;  // after a transfer that needed the other direction: 1 readable, 4 writable
    bool closed;          // the TLS state is torn down
    bool tls_state;       // the Mbed TLS records hold allocations to free
    // Bound methods of the underlying socket (method, self), then room for the arguments.
    ks_obj_t accept_args[2], bind_args[3], close_args[2], connect_args[3], listen_args[3], recv_into_args[3],
        send_args[3], settimeout_args[3], setsockopt_args[5];
};

extern const ks_obj_type_t ssl_sslsocket_type;

ks_obj_t common_hal_ssl_sslsocket_accept(ssl_sslsocket_obj_t *self);
void common_hal_ssl_sslsocket_bind(ssl_sslsocket_obj_t *self, ks_obj_t address);
void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self);
void common_hal_ssl_sslsocket_connect(ssl_sslsocket_obj_t *self, ks_obj_t address);
void common_hal_ssl_sslsocket_listen(ssl_sslsocket_obj_t *self, int backlog);
ks_int_t common_hal_ssl_sslsocket_recv_into(ssl_sslsocket_obj_t *self, uint8_t *buf, size_t len);
ks_int_t common_hal_ssl_sslsocket_send(ssl_sslsocket_obj_t *self, const uint8_t *buf, size_t len);
void common_hal_ssl_sslsocket_settimeout(ssl_sslsocket_obj_t *self, ks_obj_t timeout);
void common_hal_ssl_sslsocket_setsockopt(ssl_sslsocket_obj_t *self, ks_obj_t level, ks_obj_t optname, ks_obj_t value);
bool common_hal_ssl_sslsocket_readable(ssl_sslsocket_obj_t *self);
bool common_hal_ssl_sslsocket_writable(ssl_sslsocket_obj_t *self);
// An Mbed TLS or socket error as an exception.
[[noreturn]] void mbedtls_raise_error(int code);
