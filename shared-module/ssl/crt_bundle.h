// Verification of a server's chain against the certificate bundle (lib/crt_bundle): the top
// certificate's issuer is looked up by name, and its signature checked with that authority's
// key. Messages go to the console, as the board's TLS layer reports a refused chain there.
#pragma once

#include "lib/crt_bundle/crt_bundle.h"
#include "mbedtls/ssl.h"
#include "mbedtls/x509_crt.h"

constexpr size_t CRT_BUNDLE_MAX_ENTRIES = 200;

// Builds the index of `bundle`: 0, -22 for a malformed bundle (with a console message), -7 for
// more than 200 entries, -12 without memory. The index lives on the RTOS allocator, so it stays
// valid across program runs, whose heaps come and go; a new one replaces the old.
int crt_bundle_init(const uint8_t *bundle, size_t size);
// Forgets the index (and frees it).
void crt_bundle_detach(void);
// Makes the bundle the trust source of `conf`: an empty CA chain, so that every presented chain
// ends untrusted and crt_verify_callback decides. Builds the index on first use.
int crt_bundle_attach(mbedtls_ssl_config *conf);
// Decides about one certificate of a presented chain (mbedtls_ssl_conf_verify's form).
int crt_verify_callback(void *data, mbedtls_x509_crt *crt, int depth, uint32_t *flags);
// 0 when `child`'s signature verifies with the DER public key; else the library's error.
int crt_check_signature(const mbedtls_x509_crt *child, const uint8_t *key, size_t key_len);
