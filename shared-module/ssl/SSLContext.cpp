// The trust settings of a context, and wrapping a socket in a TLS connection state.
//
// Every context verifies: against the bundle until a CA text is given, with the server's name
// checked. Verification stops only by the explicit CERT_NONE, which needs check_hostname off.
// The context keeps the Python objects of its texts (not pointers into them), so the collector
// keeps their data for as long as the context lives.
#include "shared-bindings/ssl/SSLContext.h"

#include "mbedtls/error.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLSocket.h"
#include "shared-bindings/socketpool/SocketPool.h"
#include "shared-module/ssl/crt_bundle.h"

#include <string.h>

void common_hal_ssl_sslcontext_construct(ssl_sslcontext_obj_t *self) {
    self->check_name = true;
    self->use_global_ca_store = true;
    self->verify_mode = SSL_CERT_REQUIRED;
    self->cadata = KS_OBJ_NULL;
    self->cert = KS_OBJ_NULL;
    self->key = KS_OBJ_NULL;
}

void common_hal_ssl_sslcontext_load_verify_locations(ssl_sslcontext_obj_t *self, ks_obj_t cadata) {
    size_t len;
    const char *text = reinterpret_cast<const char *>(ks_obj_str_get_data(cadata, &len));
    // An empty or certificate-less text would otherwise mean "trust anything".
    static const char begin[] = "-----BEGIN CERTIFICATE-----";
    bool found = false;
    for (size_t i = 0; i + sizeof(begin) - 1 <= len && !found; i++) {
        found = memcmp(text + i, begin, sizeof(begin) - 1) == 0;
    }
    if (!found) ks_raise_ValueError(KS_ERROR_TEXT("no certificate found in cadata"));
    self->cadata = cadata;
    self->use_global_ca_store = false;
}

void common_hal_ssl_sslcontext_set_default_verify_paths(ssl_sslcontext_obj_t *self) {
    self->cadata = KS_OBJ_NULL;
    self->use_global_ca_store = true;
}

void common_hal_ssl_sslcontext_load_cert_chain(ssl_sslcontext_obj_t *self, ks_obj_t cert, ks_obj_t key) {
    self->cert = cert;
    self->key = key;
}

bool common_hal_ssl_sslcontext_get_check_hostname(ssl_sslcontext_obj_t *self) { return self->check_name; }

void common_hal_ssl_sslcontext_set_check_hostname(ssl_sslcontext_obj_t *self, bool value) {
    self->check_name = value;
    if (value && self->verify_mode == SSL_CERT_NONE) self->verify_mode = SSL_CERT_REQUIRED;
}

int common_hal_ssl_sslcontext_get_verify_mode(ssl_sslcontext_obj_t *self) { return self->verify_mode; }

void common_hal_ssl_sslcontext_set_verify_mode(ssl_sslcontext_obj_t *self, int mode) {
    if (mode == SSL_CERT_NONE && self->check_name) {
        ks_raise_ValueError(KS_ERROR_TEXT("Cannot set verify_mode to CERT_NONE when check_hostname is enabled."));
    }
    self->verify_mode = uint8_t(mode);
}

// ---- wrapping -----------------------------------------------------------------------------------

// Frees what the Mbed TLS records hold; safe to call twice.
void ssl_sslsocket_free_tls_state(ssl_sslsocket_obj_t *self) {
    if (!self->tls_state) return;
    self->tls_state = false;
    mbedtls_pk_free(&self->pkey);
    mbedtls_x509_crt_free(&self->cert);
    mbedtls_x509_crt_free(&self->cacert);
    mbedtls_ssl_free(&self->ssl);
    mbedtls_ssl_config_free(&self->conf);
}

// The error table of wrapping and handshakes: memory, unusable keys and certificates by
// meaning, the rest through mbedtls_raise_error.
[[noreturn]] static void raise_wrap_error(ssl_sslsocket_obj_t *self, int rc, bool parsing_key, bool parsing_cert) {
    ssl_sslsocket_free_tls_state(self);
    self->closed = true;
    switch (rc) {
        case MBEDTLS_ERR_SSL_ALLOC_FAILED:
        case MBEDTLS_ERR_X509_ALLOC_FAILED:
        case MBEDTLS_ERR_PK_ALLOC_FAILED:
        case MBEDTLS_ERR_MPI_ALLOC_FAILED:
        case MBEDTLS_ERR_ECP_ALLOC_FAILED:
            ks_raise_o(ks_obj_new_exception(&ks_type_MemoryError));
        default:
            break;
    }
    if (parsing_key) ks_raise_ValueError(KS_ERROR_TEXT("invalid key"));
    if (parsing_cert) ks_raise_ValueError(KS_ERROR_TEXT("invalid cert"));
    mbedtls_raise_error(rc);
}

// How a chain is judged: the bundle decides about an untrusted top, and a program that turned
// check_hostname off does not see a name mismatch.
static int ssl_verify(void *data, mbedtls_x509_crt *crt, int depth, uint32_t *flags) {
    ssl_sslsocket_obj_t *self = static_cast<ssl_sslsocket_obj_t *>(data);
    if (!self->ssl_context->check_name) *flags &= ~uint32_t(MBEDTLS_X509_BADCERT_CN_MISMATCH);
    if (self->ssl_context->use_global_ca_store) return crt_verify_callback(nullptr, crt, depth, flags);
    return 0;
}

int ssl_mbedtls_send(void *ctx, const unsigned char *buf, size_t len);
int ssl_mbedtls_recv(void *ctx, unsigned char *buf, size_t len);

static void load_method(ks_obj_t sock, qstr name, ks_obj_t *dest) { ks_load_method(sock, name, dest); }

// A text's bytes with the terminating NUL that PEM parsing wants (str and bytes objects carry it).
static const uint8_t *pem_of(ks_obj_t text, size_t *len_with_nul) {
    size_t len;
    const uint8_t *data = ks_obj_str_get_data(text, &len);
    *len_with_nul = len + 1;
    return data;
}

ks_obj_t common_hal_ssl_sslcontext_wrap_socket(ssl_sslcontext_obj_t *context, ks_obj_t sock, bool server_side,
                                               const char *server_hostname) {
    ks_obj_t type = ks_load_attr(sock, KS_QSTR_type);
    if (!ks_obj_is_small_int(type) || KS_OBJ_SMALL_INT_VALUE(type) != SOCKETPOOL_SOCK_STREAM) {
        ks_raise_RuntimeError(KS_ERROR_TEXT("Invalid socket for TLS"));
    }
    bool verify = context->verify_mode != SSL_CERT_NONE;
    if (!server_side && verify && context->check_name && !server_hostname) {
        ks_raise_ValueError(KS_ERROR_TEXT("check_hostname requires server_hostname"));
    }
    ssl_sslsocket_obj_t *self = static_cast<ssl_sslsocket_obj_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(ssl_sslsocket_obj_t), &ssl_sslsocket_type));
    self->sock_obj = sock;
    self->ssl_context = context;
    self->poll_mask = 0;
    self->closed = true;  // until the TLS state exists
    self->tls_state = false;
    load_method(sock, KS_QSTR_accept, self->accept_args);
    load_method(sock, KS_QSTR_bind, self->bind_args);
    load_method(sock, KS_QSTR_close, self->close_args);
    load_method(sock, KS_QSTR_connect, self->connect_args);
    load_method(sock, KS_QSTR_listen, self->listen_args);
    load_method(sock, KS_QSTR_recv_into, self->recv_into_args);
    load_method(sock, KS_QSTR_send, self->send_args);
    load_method(sock, KS_QSTR_settimeout, self->settimeout_args);
    load_method(sock, KS_QSTR_setsockopt, self->setsockopt_args);

    mbedtls_ssl_init(&self->ssl);
    mbedtls_ssl_config_init(&self->conf);
    mbedtls_x509_crt_init(&self->cacert);
    mbedtls_x509_crt_init(&self->cert);
    mbedtls_pk_init(&self->pkey);
    self->tls_state = true;
    self->closed = false;

    int rc = mbedtls_ssl_config_defaults(&self->conf, server_side ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                         MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (rc != 0) raise_wrap_error(self, rc, false, false);
    mbedtls_ssl_conf_rng(&self->conf, qln_mbedtls_random, nullptr);
    if (!verify) {
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_NONE);
    } else if (context->use_global_ca_store) {
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
        (void)crt_bundle_attach(&self->conf);  // without an index every chain fails verification
    } else if (context->cadata != KS_OBJ_NULL) {
        size_t len;
        const uint8_t *pem = pem_of(context->cadata, &len);
        rc = mbedtls_x509_crt_parse(&self->cacert, pem, len);
        if (rc != 0) raise_wrap_error(self, rc < 0 ? rc : MBEDTLS_ERR_X509_INVALID_FORMAT, false, true);
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
        mbedtls_ssl_conf_ca_chain(&self->conf, &self->cacert, nullptr);
    }
    if (server_side) {
        mbedtls_ssl_conf_authmode(&self->conf, MBEDTLS_SSL_VERIFY_NONE);  // clients are not asked for certificates
    }
    mbedtls_ssl_conf_verify(&self->conf, ssl_verify, self);
    rc = mbedtls_ssl_setup(&self->ssl, &self->conf);
    if (rc != 0) raise_wrap_error(self, rc, false, false);
    if (server_hostname) {
        rc = mbedtls_ssl_set_hostname(&self->ssl, server_hostname);
        if (rc != 0) raise_wrap_error(self, rc, false, false);
    }
    mbedtls_ssl_set_bio(&self->ssl, self, ssl_mbedtls_send, ssl_mbedtls_recv, nullptr);
    if (context->cert != KS_OBJ_NULL) {
        size_t key_len, cert_len;
        const uint8_t *key = pem_of(context->key != KS_OBJ_NULL ? context->key : context->cert, &key_len);
        rc = mbedtls_pk_parse_key(&self->pkey, key, key_len, nullptr, 0);
        if (rc != 0) raise_wrap_error(self, rc, true, false);
        const uint8_t *cert = pem_of(context->cert, &cert_len);
        rc = mbedtls_x509_crt_parse(&self->cert, cert, cert_len);
        if (rc != 0) raise_wrap_error(self, rc < 0 ? rc : MBEDTLS_ERR_X509_INVALID_FORMAT, false, true);
        rc = mbedtls_ssl_conf_own_cert(&self->conf, &self->cert, &self->pkey);
        if (rc != 0) raise_wrap_error(self, rc, true, false);
    }
    return KS_OBJ_FROM_PTR(self);
}
